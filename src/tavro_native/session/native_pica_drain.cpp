/*
 * Takes what the guest queued for the PICA and works through it pass by pass, merging draws,
 * fills, transfers and completions by draw submission id. Each draw gets a plan, a trace record
 * and then either capture or suppression, and its completions are signalled after that. The canvas
 * functions feed the suppression choice: the canvases of a whole pass are collected first, then
 * each draw is matched against them. Pass flags are shared with the handlers, and the last draw id
 * carries over from pass to pass.
 */
#include "tavro_native/session/native_pica_drain.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"

namespace TavroA32Window {

using TavroNativeGame::TavroPicaCompletionSubmission;
using TavroNativeGame::TavroPicaDecodedDrawState;
using TavroNativeGame::TavroPicaDisplayTransferSubmission;
using TavroNativeGame::TavroPicaDrawSubmission;
using TavroNativeGame::TavroPicaInterruptId;
using TavroNativeGame::TavroPicaMemoryFillSubmission;
using TavroNativeGame::TavroPicaVulkanDrawPlan;
using TavroNativeGame::TopScreenFrontendCanvas;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr std::uint16_t kRegColorOutput = 0x100;
constexpr std::uint16_t kRegBlendFunction = 0x101;
constexpr std::uint16_t kRegLogicOperation = 0x102;
constexpr std::uint16_t kRegDepthColorMask = 0x107;
constexpr std::uint16_t kRegColorBufferWrite = 0x113;
constexpr std::uint16_t kRegDepthBufferWrite = 0x115;

// Takes `count` bits from bit `first` upward: Bits(0x1F00, 8, 4) shifts to 0x1F and masks to 0xF.
// `count` must stay below 32, since a 32-bit shift by 32 is undefined.
constexpr std::uint32_t Bits(std::uint32_t value, unsigned first, unsigned count) {
    return (value >> first) & ((1u << count) - 1u);
}

bool AnyTextureUnitEnabled(const TavroPicaDecodedDrawState& state) {
    return std::any_of(state.textures.begin(), state.textures.end(), [](const auto& unit) { return unit.enabled; });
}

// Looks at the four lists without taking them, so that the drain can tell a chain that ended on
// its last permitted pass from one that still has work.
bool QueueHasPendingWork(const TavroNativeGame::TavroNativePicaSubmissionQueue& queue) {
    return !queue.PendingDraws().empty() || !queue.PendingCompletions().empty() ||
           !queue.PendingDisplayTransfers().empty() || !queue.PendingMemoryFills().empty();
}

// A pass's submissions are each over 11 kB and cold by the time the pass reads them (the guest wrote a
// whole list of them first); asking for the next one while this one is planned hides part of the misses.
void PrefetchSubmission(const TavroPicaDrawSubmission& draw) {
    const char* const bytes = reinterpret_cast<const char*>(&draw);
    // One request for each 64 bytes, a common cache-line size. A prefetch is only a hint and
    // changes no result.
    for (std::size_t offset = 0; offset < sizeof(TavroPicaDrawSubmission); offset += 64) {
        __builtin_prefetch(bytes + offset);
    }
}

// The plan a draw is built into: a capture opened in place when the services offer one, else a local
// plan handed to capturePlan. An open capture not kept is taken back, also when the pass throws.
class DrawPlanSlot {
public:
    explicit DrawPlanSlot(const NativePicaDrainServices& services) : services_(services) {
        if (services_.openCapture) {
            plan_ = &services_.openCapture();
            open_ = true;
        } else {
            plan_ = &local_.emplace();
        }
    }
    // A copy would close the same capture twice, or point at the local plan of another slot.
    DrawPlanSlot(const DrawPlanSlot&) = delete;
    DrawPlanSlot& operator=(const DrawPlanSlot&) = delete;
    ~DrawPlanSlot() {
        if (open_) services_.closeCapture(false);
    }

    TavroPicaVulkanDrawPlan& Plan() { return *plan_; }
    void Capture() {
        if (open_) {
            // Cleared before the call, so that a throwing closeCapture is not followed by a second
            // close from the destructor.
            open_ = false;
            services_.closeCapture(true);
        } else {
            // The local plan is moved from here, so nothing may read Plan() afterwards.
            services_.capturePlan(std::move(*plan_));
        }
    }

private:
    const NativePicaDrainServices& services_;
    std::optional<TavroPicaVulkanDrawPlan> local_;
    TavroPicaVulkanDrawPlan* plan_ = nullptr;
    bool open_ = false;
};

}  // namespace

// Collecting and matching both build their canvas here, so the two sides of a comparison take
// their fields from the draw state in the same way.
TopScreenFrontendCanvas FrontendCanvasOf(const TavroPicaDecodedDrawState& state) {
    TopScreenFrontendCanvas canvas;
    canvas.colorAddress = state.color_physical_address;
    canvas.halfWidth = state.half_width;
    canvas.halfHeight = state.half_height;
    canvas.depthRange = state.depth_range;
    canvas.nearPlane = state.near_plane;
    canvas.cornerX = state.corner_x;
    canvas.cornerY = state.corner_y;
    canvas.zBuffering = state.z_buffering ? 1 : 0;
    return canvas;
}

// Does not look at `suppress`; the callers test it first. A disabled unit is skipped even if a
// backdrop address is still set in it.
bool SamplesFrontendBackdrop(const TavroPicaDecodedDrawState& state, const FrontendBackdropTextures& backdrops) {
    for (const auto& unit : state.textures) {
        if (!unit.enabled) continue;
        for (const std::optional<std::uint32_t>& address : backdrops.physical) {
            if (address.has_value() && *address == unit.physical_address) return true;
        }
    }
    return false;
}

void CollectFrontendCanvases(std::span<const TavroPicaDrawSubmission> draws, const FrontendBackdropTextures& backdrops,
                             std::vector<TopScreenFrontendCanvas>& canvases) {
    // Cleared before the early return, so that canvases of an earlier pass cannot survive into one
    // without suppression.
    canvases.clear();
    if (!backdrops.suppress) return;
    for (const TavroPicaDrawSubmission& draw : draws) {
        if (draw.draw_state.color_physical_address == 0 || !SamplesFrontendBackdrop(draw.draw_state, backdrops)) {
            continue;
        }
        const TopScreenFrontendCanvas canvas = FrontendCanvasOf(draw.draw_state);
        // Three backdrop draws on one target and viewport give one entry, which keeps the depth
        // values of the first.
        if (std::find(canvases.begin(), canvases.end(), canvas) == canvases.end()) canvases.push_back(canvas);
    }
}

bool IsFrontendTargetInitDraw(const TavroPicaDrawSubmission& draw) {
    const TavroPicaDecodedDrawState& state = draw.draw_state;
    const auto& r = draw.packet.registers;
    // Example: 0x1F10 has the test off, all four colour bits and the depth write set, so it can
    // qualify. 0x1F41 has the test on with compare 4 and is turned down.
    const std::uint32_t depthColorMask = r[kRegDepthColorMask];
    const std::uint32_t blend = r[kRegBlendFunction];
    // A colour buffer the guest does not let the GPU write masks every channel.
    const std::uint32_t colorMask = Bits(r[kRegColorBufferWrite], 0, 4) == 0 ? 0 : Bits(depthColorMask, 8, 4);
    const bool depthTest = Bits(depthColorMask, 0, 1) != 0;
    const bool depthWrite = Bits(depthColorMask, 12, 1) != 0;
    const bool depthWriteAllowed = Bits(r[kRegDepthBufferWrite], 0, 2) != 0;
    // With the test off every fragment passes, as with "always".
    const std::uint32_t depthCompare = depthTest ? Bits(depthColorMask, 4, 3) : 1;
    // The blend factors must be one for the source and zero for the destination, for colour and
    // alpha alike, so that nothing of the old target shows through. A blend register with 0x0101
    // in its upper half meets this.
    return !AnyTextureUnitEnabled(state) && state.indexed && state.vertex_count == 4 && colorMask == 0xF &&
           Bits(r[kRegLogicOperation], 0, 4) == 3 && Bits(r[kRegColorOutput], 8, 1) != 0 &&
           Bits(blend, 16, 4) == 1 && Bits(blend, 20, 4) == 0 && Bits(blend, 24, 4) == 1 && Bits(blend, 28, 4) == 0 &&
           (depthTest || depthWrite) && depthWrite && depthWriteAllowed && depthCompare == 1;
}

// Example of the order within a pass: with draws 5 and 6, a transfer after 5, a fill before 6 and
// a completion after 6, the calls are draw 5, transfer, fill, draw 6, interrupt.
void RunNativePicaDrain(const NativePicaDrainServices& s) {
    TavroNativeGame::TavroNativePicaSubmissionQueue& queue = s.queue;
    NativePicaDrainCounters& counters = s.counters;

    // The result is not needed here, because the guest runs next in either case.
    s.flushDependencies();
    s.runGuest();
    // Started after the first guest run, so PicaSubmit leaves that run out. Planning and nested
    // guest runs fall inside the span and are also added to their own phases.
    const Clock::time_point drainStart = Clock::now();

    std::vector<TopScreenFrontendCanvas> canvases;
    std::uint32_t pass = 0;
    bool hadDraws = false;
    while (pass < kMaxPicaDrainPasses) {
        s.publishSceneView();
        std::vector<TavroPicaDrawSubmission>& draws = s.pendingDraws;
        queue.TakePendingDraws(draws);
        const std::vector<TavroPicaCompletionSubmission> completions = queue.TakePendingCompletions();
        const std::vector<TavroPicaDisplayTransferSubmission> transfers = queue.TakePendingDisplayTransfers();
        const std::vector<TavroPicaMemoryFillSubmission> fills = queue.TakePendingMemoryFills();
        // Leaves before the counters move, so an empty take is not counted as a pass.
        if (draws.empty() && completions.empty() && transfers.empty() && fills.empty()) break;
        ++counters.drainPasses;

        // Read once and used for the whole pass, so that suppression cannot change between two of
        // its draws.
        const FrontendBackdropTextures backdrops = s.backdrops ? s.backdrops() : FrontendBackdropTextures{};
        s.flags.suppress = backdrops.suppress;
        // Must see the whole pass before the first draw is judged: a target initialisation usually
        // precedes the backdrop draw that marks its canvas.
        CollectFrontendCanvases(draws, backdrops, canvases);

        ++pass;
        hadDraws = hadDraws || !draws.empty();
        // Cleared before any handler runs, since a transfer or fill may set it as well as the
        // completions below.
        s.flags.signalled = false;

        if (s.reservePlans && !draws.empty()) s.reservePlans(draws.size());

        // The lists are walked by index and not sorted here, so each must arrive in ascending draw
        // order; an entry out of place holds back those behind it.
        std::size_t nextCompletion = 0;
        std::size_t nextTransfer = 0;
        std::size_t nextFill = 0;
        // Transfers the guest queued after the last draw of an earlier pass.
        while (nextTransfer < transfers.size() &&
               transfers[nextTransfer].after_draw_submission_id <= s.lastDrawSubmissionId) {
            s.handleTransfer(transfers[nextTransfer++]);
        }

        for (std::size_t index = 0; index < draws.size(); ++index) {
            TavroPicaDrawSubmission& draw = draws[index];
            if (index + 1 < draws.size()) PrefetchSubmission(draws[index + 1]);
            const std::uint64_t id = draw.submission_id;
            // With "at most" instead of equality, a fill meant for a draw that is not in this list
            // still runs before the next later one.
            while (nextFill < fills.size() && fills[nextFill].before_draw_submission_id <= id) {
                s.handleFill(fills[nextFill++]);
            }
            // The draw is classified before buildPlan, which receives it as mutable.
            const bool backdropTexture = backdrops.suppress && SamplesFrontendBackdrop(draw.draw_state, backdrops);
            const bool targetInit = IsFrontendTargetInitDraw(draw);
            const bool onCanvas =
                std::find(canvases.begin(), canvases.end(), FrontendCanvasOf(draw.draw_state)) != canvases.end();

            // Scoped to one draw: an uncaptured slot is closed before the next draw opens its own.
            DrawPlanSlot slot(s);
            TavroPicaVulkanDrawPlan& plan = slot.Plan();
            const Clock::time_point planStart = Clock::now();
            const bool built = s.buildPlan(draw, plan, &s.errorText);
            s.phaseTimes[HostFramePhase::PicaPlan] += SecondsSince(planStart);
            if (!built) throw std::runtime_error("native PICA Vulkan plan failed: " + s.errorText);

            if (s.rawDraws.Enabled()) {
                // One draw per pipeline: the raw record keys on the pipeline identity alone.
                const std::uint64_t key = plan.identity.pipeline;
                if (!s.rawDraws.Recorded(key)) {
                    TavroNativeGame::TavroPicaRawDrawWitness witness;
                    witness.vertex_key = plan.vertex_shader.key;
                    witness.fragment_key = plan.fragment_shader.state_key;
                    witness.vertex_source_hash_a = plan.vertex_shader.source_identity.hash_a;
                    witness.vertex_source_hash_b = plan.vertex_shader.source_identity.hash_b;
                    witness.vertex_source_length = plan.vertex_shader.source_identity.source_length;
                    witness.fragment_source_hash_a = plan.fragment_shader.source_identity.hash_a;
                    witness.fragment_source_hash_b = plan.fragment_shader.source_identity.hash_b;
                    witness.fragment_source_length = plan.fragment_shader.source_identity.source_length;
                    s.rawDraws.Observe(key, draw.packet, witness);
                }
            }

            // A target initialisation on a canvas without a backdrop draw in this pass is kept. So
            // is a backdrop draw without a colour target, as it never enters the canvas list.
            const bool suppressed = backdrops.suppress && onCanvas && (backdropTexture || targetInit);
            // Traced before Capture, which may move the plan away.
            s.trace.RecordDraw(s.hostFrameNumber, s.refreshCount, draw, plan, suppressed, backdropTexture, targetInit);
            if (s.recordDrawDocument) s.recordDrawDocument(draw, plan, suppressed, backdropTexture, targetInit);
            if (suppressed) {
                // Just one of the two counters rises: a backdrop draw needs an enabled texture
                // unit, a target initialisation has none.
                counters.suppressedBackdropDraws += backdropTexture ? 1 : 0;
                counters.suppressedTargetInitDraws += targetInit ? 1 : 0;
            } else {
                slot.Capture();
            }

            // Only after its draw was planned and captured does the guest hear of a completion.
            while (nextCompletion < completions.size() &&
                   completions[nextCompletion].after_draw_submission_id == id) {
                const TavroPicaInterruptId interrupt = completions[nextCompletion++].interrupt;
                if (!s.signalInterrupt(interrupt)) {
                    throw std::runtime_error("native PICA draw completion could not enter the GSP relay queue");
                }
                if (interrupt == TavroPicaInterruptId::PPF) ++s.ppfCompletions;
                if (interrupt == TavroPicaInterruptId::P3D) ++s.p3dCompletions;
                ++s.completionsRecorded;
                s.flags.signalled = true;
            }
            // Outlives the pass: the next one uses it to release transfers that were queued late
            // for this draw.
            s.lastDrawSubmissionId = id;
            while (nextTransfer < transfers.size() && transfers[nextTransfer].after_draw_submission_id == id) {
                s.handleTransfer(transfers[nextTransfer++]);
            }
            // Suppressed draws count too.
            ++counters.drawsSubmitted;
        }

        // Completions match by equality, so one naming draw 9 in a pass of draws 10 to 12 ends up
        // here, as does any completion in a pass without draws.
        if (nextCompletion < completions.size()) {
            throw std::runtime_error("native PICA completion did not match a submitted draw");
        }
        while (nextFill < fills.size()) s.handleFill(fills[nextFill++]);
        if (nextTransfer < transfers.size()) {
            throw std::runtime_error("native PICA display transfer did not match a submitted draw");
        }

        // Flushed even when an interrupt was already delivered; the flag is read afterwards.
        const bool flushed = s.flushDependencies();
        const bool signalled = s.flags.signalled;
        if (flushed || signalled) {
            const Clock::time_point nestedStart = Clock::now();
            s.runGuest();
            s.phaseTimes[HostFramePhase::NestedGuest] += SecondsSince(nestedStart);
        }
        canvases.clear();
        if (!flushed && !signalled) break;
    }

    // Reaching the limit is no failure in itself: a chain that ends on pass 64 with an empty queue
    // is accepted.
    if (pass == kMaxPicaDrainPasses && QueueHasPendingWork(queue)) {
        throw std::runtime_error("native PICA completion chain exceeded the per-refresh drain limit");
    }
    counters.maxDrainPasses = std::max<std::uint64_t>(counters.maxDrainPasses, pass);
    // Counted once per refresh, however many passes had draws.
    if (hadDraws) ++counters.refreshesWithDraws;
    s.phaseTimes[HostFramePhase::PicaSubmit] += SecondsSince(drainStart);
}

}  // namespace TavroA32Window
