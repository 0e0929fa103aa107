/*
 * Runs a converted title in process and drives its PICA work one refresh at a time. The
 * constructor wires the front end, composition marker, tracker and submission queue to the
 * session, then runs the guest to its first wait. Each Refresh sets the marker from guest memory,
 * steps the services and hands the drain references to this object's own state, so pending draws,
 * counters and flags carry over between refreshes. Fills and transfers reach the scheduler, if
 * there is one, before their completion is signalled to the guest.
 */
#include "title_draw_run.h"

#include <stdexcept>
#include <utility>

#include "tavro_native/guest/process/native_a32_run_until_wait.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"
#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace tavro_test {
namespace {

using namespace TavroNativeGame;

// Where the PICA sees the linear heap and video memory, and the word whose value below 2 makes the
// session mark command lists as the scene's.
constexpr std::uint32_t kLinearHeapPhysicalBase = 0x20000000;
constexpr std::uint32_t kVramPhysicalBase = 0x18000000;
constexpr std::uint32_t kGameplayGateWord = 0x588E3C;

// The linear heap is always listed. Video memory is added only if the manifest names a ctr_vram
// region, and the first match wins.
std::vector<TavroPicaPhysicalMemoryRegion> PhysicalRegions(const NativeA32ProcessImageManifest& manifest) {
    std::vector<TavroPicaPhysicalMemoryRegion> regions{
        {kLinearHeapPhysicalBase, manifest.linear_heap_base_address, manifest.linear_heap_size}};
    for (const NativeA32ProcessSystemRegion& region : manifest.system_regions) {
        if (region.name == "ctr_vram") {
            regions.push_back({kVramPhysicalBase, region.address, region.mapped_size});
            break;
        }
    }
    return regions;
}

}  // namespace

TitleDrawRun::TitleDrawRun(const std::filesystem::path& manifest, const std::filesystem::path& save_root,
                           DrawObserver observer)
    : observer_(std::move(observer)) {
    // The config gets the addresses of members, not copies, so what Refresh later writes to
    // marker_ is visible through the same pointer.
    session_ = std::make_unique<ElfTitleSession>(manifest, save_root, [this](NativeA32CtrHostConfig& config) {
        config.pica_frontend = &frontend_;
        config.composition_domain = &marker_;
        config.gsp_command_observer = &tracker_;
    });
    NativeA32Process& process = session_->Process();
    // The queue needs the process memory and the manifest, so it comes after the session. Sink and
    // callback must be set before the first run, or the guest's start-up would go unseen.
    queue_ = std::make_unique<TavroNativePicaSubmissionQueue>(
        TavroPicaPhysicalMemoryView(process.Memory(), PhysicalRegions(session_->Manifest())), true);
    frontend_.SetPacketSink(queue_.get());
    process.SetBlockEntryCallback(&TitleDrawRun::ObserveBlockEntry, this, TavroNativePicaCompositionHookPcs());
    RequireRunnableGuest(session_->RunUntilWait());
}

// queue_ is declared after session_ and frontend_ and so is destroyed before them; the sink is
// cleared first so that the front end never points to a dead queue.
TitleDrawRun::~TitleDrawRun() {
    // The services hold the front end; the front end holds the queue.
    frontend_.SetPacketSink(nullptr);
}

void TitleDrawRun::ObserveBlockEntry(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                     tavro::recomp::a32::MemoryBus& bus, void* user) {
    static_cast<TitleDrawRun*>(user)->tracker_.ObserveBlockEntry(pc, state, bus);
}

void TitleDrawRun::Refresh() {
    ElfTitleSession& session = *session_;
    // Gate values 0 and 1 give Scene; 2 and above, or a failed read, give Unknown. The marker is
    // set before the services and the guest run, so both see this refresh's value.
    std::uint32_t gate = 0xFFFFFFFFu;
    marker_ = session.Process().Memory().Read32(kGameplayGateWord, &gate) && gate < 2
                  ? TavroPicaCompositionDomain::Scene
                  : TavroPicaCompositionDomain::Unknown;
    session.UpdateGuestServicesForRefresh();

    NativeA32CtrHostServices& host = session.Host();
    NativeA32Memory& memory = session.Process().Memory();
    // The counters move only once the relay queue has accepted the interrupt, so a throw leaves
    // them unchanged. An interrupt other than PPF or P3D raises recorded_ alone.
    const auto signal = [this, &host, &memory](TavroPicaInterruptId interrupt, const char* what) {
        if (!host.SignalPicaInterrupt(memory, interrupt)) {
            throw std::runtime_error(std::string(what) + " completion could not enter the GSP relay queue");
        }
        if (interrupt == TavroPicaInterruptId::PPF) ++ppf_;
        if (interrupt == TavroPicaInterruptId::P3D) ++p3d_;
        ++recorded_;
        flags_.signalled = true;
    };
    // The callbacks refer to locals such as signal and host, so this bundle must not be used after
    // Refresh returns.
    const TavroA32Window::NativePicaDrainServices services{
        .queue = *queue_,
        .pendingDraws = pending_draws_,
        .counters = counters_,
        .lastDrawSubmissionId = last_draw_submission_id_,
        .p3dCompletions = p3d_,
        .ppfCompletions = ppf_,
        .completionsRecorded = recorded_,
        .phaseTimes = phase_times_,
        .hostFrameNumber = session.Refreshes(),
        .refreshCount = static_cast<std::uint32_t>(session.Refreshes()),
        .trace = trace_,
        .rawDraws = raw_draws_,
        .flags = flags_,
        .errorText = error_text_,
        .runGuest = [&session] { RequireRunnableGuest(session.RunUntilWait()); },
        .flushDependencies = [] { return false; },
        .publishSceneView = [] {},
        .backdrops = [] { return TavroA32Window::FrontendBackdropTextures{}; },
        .buildPlan =
            [this](TavroPicaDrawSubmission& draw, TavroPicaVulkanDrawPlan& plan, std::string* error) {
                // The observer goes first because the builder takes the draw by mutable reference
                // and may change it. The count also includes draws whose plan then fails.
                if (observer_) observer_(draw);
                ++draws_planned_;
                return BuildTavroPicaVulkanDrawPlanAndConsumeResources(draw, plan, error, nullptr);
            },
        .capturePlan =
            [this](TavroPicaVulkanDrawPlan&& plan) {
                if (scheduler_ != nullptr) scheduler_->Capture(std::move(plan));
            },
        .openCapture = nullptr,
        .closeCapture = nullptr,
        .reservePlans = nullptr,
        .handleFill =
            [this, &signal](const TavroPicaMemoryFillSubmission& fill) {
                if (scheduler_ != nullptr) scheduler_->Capture(fill);
                // A fill with completion id 0 is captured but raises no interrupt; any other id
                // must come with one.
                if (fill.completion_id == 0) return;
                if (!fill.interrupt.has_value()) throw std::runtime_error("memory fill completion has no interrupt");
                signal(*fill.interrupt, "memory fill");
            },
        .handleTransfer =
            [this, &signal](const TavroPicaDisplayTransferSubmission& transfer) {
                if (scheduler_ != nullptr) scheduler_->Capture(transfer);
                last_transfer_ = transfer;
                // With a non-zero texture_copy_bytes the transfer is still captured and
                // remembered, but this handler signals nothing.
                if (transfer.signal_interrupt && transfer.texture_copy_bytes == 0) {
                    signal(TavroPicaInterruptId::PPF, "display transfer");
                }
            },
        .signalInterrupt = [&host, &memory](TavroPicaInterruptId interrupt) {
            // Unlike signal, this leaves the counters alone and returns a failure to the drain
            // instead of throwing.
            return host.SignalPicaInterrupt(memory, interrupt);
        },
        .recordDrawDocument = nullptr,
    };
    TavroA32Window::RunNativePicaDrain(services);
}

// Emptied by the exchange, so a second call before another transfer gives nullopt. Of several
// transfers only the latest is kept.
std::optional<TavroPicaDisplayTransferSubmission> TitleDrawRun::TakeLastTransfer() {
    return std::exchange(last_transfer_, std::nullopt);
}

}  // namespace tavro_test
