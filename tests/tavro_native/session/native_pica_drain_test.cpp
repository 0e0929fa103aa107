// The PICA drain of a refresh over the real frontend and submission queue: hand-assembled command
// lists reach the queue between guest runs, and a recording scheduler, handler set and interrupt
// relay show what the drain captured and signalled, in order.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../pica/queue/queue_test_fixture.h"
#include "tavro_native/pica/pica_command_list.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/session/native_pica_drain.h"
#include "tavro_native/trace/tavro_pica_raw_draw_reader.h"
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroA32Window;
using tavro_queue_test::kLinear;
using tavro_queue_test::kPhysical;
using tavro_queue_test::kSize;
using TavroNativeGame::TavroGspCommandPacket;
using TavroNativeGame::TavroPicaDrawSubmission;
using TavroNativeGame::TavroPicaInterruptId;
using TavroNativeGame::TavroPicaVulkanDrawPlan;

// The fill and transfer packets name the same memory by its linear address, kLinear + 0x8000,
// since the fixture maps kPhysical onto kLinear.
constexpr std::uint32_t kColor = kPhysical + 0x8000;       // the draws' colour buffer
constexpr std::uint32_t kOtherColor = kPhysical + 0xA000;  // a second render target
constexpr std::uint32_t kBackdrop = kPhysical + 0x1000;    // the texture the backdrop draws sample
// A request whose bytes meet register 0x020's reset value: the list asks for its P3D interrupt.
constexpr std::uint32_t kRaiseP3d = 0x12345678;

// A three-vertex draw into `color`; with `complete` the list then asks for its P3D interrupt.
std::vector<std::uint32_t> DrawList(bool complete, std::uint32_t color = kColor) {
    tavro_test::PicaCommandList list;
    // The address registers hold addresses divided by eight, hence the shifts; a colour buffer
    // must therefore be aligned to eight bytes. Register 0x228 carries the vertex count.
    list.Write(0x200, kPhysical >> 3).Write(0x205, (1u << 28) | (8u << 16)).Write(0x228, 3).Write(0x11D, color >> 3);
    list.Draw();
    // The request has to follow the draw: in a list that has not drawn, it would stay in the
    // frontend and no completion would reach the queue.
    if (complete) list.Write(0x010, kRaiseP3d);
    return list.words;
}

TavroGspCommandPacket FillPacket() {
    TavroGspCommandPacket packet;
    // Fills 0x1000 bytes from the start of the draws' colour buffer; the words for a second fill
    // stay zero, so one packet gives one fill.
    packet.words = {2u, kLinear + 0x8000, 0x11223344u, kLinear + 0x9000, 0, 0, 0, 1u};
    return packet;
}

// A display transfer out of the draws' colour buffer.
TavroGspCommandPacket TransferPacket() {
    TavroGspCommandPacket packet;
    packet.words = {3u, kLinear + 0x8000, kLinear + 0xC000, 0x00F00140u, 0x00F00140u, 0u, 0, 0};
    return packet;
}

// Connects the real frontend to the real queue and replaces the rest of the session with callbacks
// that write to one log. Since the guest runs, captures, fills, transfers and interrupts share
// that log, a single comparison checks their order. The members are public because the step
// functions and the interleaving table work on a Drain from outside.
class Drain : public testing::Test {
public:
    Drain() {
        guest.ranges[kLinear] = std::vector<std::uint8_t>(kSize, 1);
        // The queue must exist before the frontend gets its address. It is also declared before
        // the frontend, so it is destroyed after it and the sink pointer stays valid throughout.
        queue.emplace(guest.View({{kPhysical, kLinear, kSize}}), true);
        frontend.SetPacketSink(&*queue);
    }

    // One guest run: the next scripted step, if any.
    void Guest(std::function<void()> step) { steps.push_back(std::move(step)); }
    void SubmitList(const std::vector<std::uint32_t>& words) {
        std::string error;
        ASSERT_TRUE(tavro_test::SubmitList(frontend, words, 0x00100000, &error)) << error;
    }
    void Submit(const TavroGspCommandPacket& packet) {
        std::string error;
        ASSERT_TRUE(frontend.SubmitGspCommand(packet, {}, &error)) << error;
    }
    // Goes straight to the queue without a command list, which lets a test choose register values
    // directly.
    void SubmitPacket(const TavroNativeGame::TavroPicaDrawPacket& packet) {
        std::string error;
        ASSERT_TRUE(queue->SubmitDrawPacket(packet, &error)) << error;
    }

    // The services refer back to the fixture, and the callbacks read its members when they are
    // called. A test can therefore change failPlan or add steps after calling this and the drain
    // still sees it.
    NativePicaDrainServices Services() {
        return NativePicaDrainServices{
            .queue = *queue,
            .pendingDraws = pendingDraws,
            .counters = counters,
            .lastDrawSubmissionId = lastDrawSubmissionId,
            .p3dCompletions = p3d,
            .ppfCompletions = ppf,
            .completionsRecorded = recorded,
            .phaseTimes = phaseTimes,
            .hostFrameNumber = 1,
            .refreshCount = 1,
            .trace = trace,
            .rawDraws = rawDraws,
            .flags = flags,
            .errorText = errorText,
            .runGuest =
                [this] {
                    log.push_back("run");
                    ++guestRuns;
                    // A run with no step left is still logged and counted, which is how the tests
                    // see a final guest run that brought no work.
                    if (steps.empty()) return;
                    // The step leaves the queue before it runs, so a step that throws is not run a
                    // second time.
                    const std::function<void()> step = std::move(steps.front());
                    steps.pop_front();
                    step();
                },
            .flushDependencies = [this] { return flushes.empty() ? false : (flushes.pop_front(), true); },
            .publishSceneView = [this] { ++sceneViews; },
            .backdrops = [this] { return backdrops; },
            .buildPlan =
                [this](TavroPicaDrawSubmission& draw, TavroPicaVulkanDrawPlan& plan, std::string* error) {
                    if (failPlan) {
                        *error = "no vertex program";
                        return false;
                    }
                    plan.submission_id = draw.submission_id;
                    // Submission ids start at 1, so draw n takes pipelines[n - 1]; draws past the
                    // end of the list keep the default identity.
                    if (draw.submission_id <= pipelines.size()) {
                        plan.identity.pipeline = pipelines[draw.submission_id - 1];
                        // Every other part of the identity differs from draw to draw.
                        plan.identity.vertex_program = draw.submission_id;
                        plan.vertex_shader.key = 0x100 + draw.submission_id;
                    }
                    return true;
                },
            .capturePlan =
                [this](TavroPicaVulkanDrawPlan&& plan) { log.push_back("draw " + std::to_string(plan.submission_id)); },
            .openCapture = nullptr,  // the moved plan; one test builds in place
            .closeCapture = nullptr,
            .reservePlans =
                [this](std::size_t count) {
                    // Asked before the pass's first capture, never in its middle.
                    reserved.push_back({count, log.size()});
                },
            // As the session's handlers do: a completion of a fill or display transfer signals.
            .handleFill =
                [this](const TavroNativeGame::TavroPicaMemoryFillSubmission& fill) {
                    log.push_back("fill before " + std::to_string(fill.before_draw_submission_id));
                    // The flag tells the drain that the guest has something to react to and must
                    // run again. Without it a fill on its own would end the refresh.
                    if (fill.completion_id != 0) flags.signalled = true;
                },
            .handleTransfer =
                [this](const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer) {
                    log.push_back("transfer after " + std::to_string(transfer.after_draw_submission_id));
                    if (transfer.signal_interrupt) flags.signalled = true;
                },
            .signalInterrupt =
                [this](TavroPicaInterruptId interrupt) {
                    log.push_back("interrupt " + std::to_string(static_cast<int>(interrupt)));
                    // Returning false stands for a full relay queue, which the drain must treat as
                    // fatal.
                    return !refuseInterrupts;
                },
            .recordDrawDocument = recordDrawDocument,
        };
    }

    // Runs one refresh. The counters, the log and the submission ids are kept between calls, so a
    // second Run in the same test continues from the first one's totals.
    void Run() { RunNativePicaDrain(Services()); }

    // Looks at the four kinds of pending work, so an item the drain took no notice of would show
    // up here.
    bool QueueEmpty() const {
        return queue->PendingDraws().empty() && queue->PendingCompletions().empty() &&
               queue->PendingDisplayTransfers().empty() && queue->PendingMemoryFills().empty();
    }

    tavro_test::PicaFakeGuest guest;
    std::optional<TavroNativeGame::TavroNativePicaSubmissionQueue> queue;
    TavroNativeGame::TavroNativePicaFrontend frontend;
    std::vector<TavroPicaDrawSubmission> pendingDraws;
    NativePicaDrainCounters counters;
    std::uint64_t lastDrawSubmissionId = 0;
    std::uint64_t p3d = 0, ppf = 0, recorded = 0;
    HostFramePhaseTimes phaseTimes;
    TavroNativeGame::TavroPicaSemanticTraceWriter trace{std::filesystem::path{}};
    TavroNativeGame::TavroPicaRawDrawRecorder rawDraws;
    NativePicaDrainPassFlags flags;
    std::string errorText;
    FrontendBackdropTextures backdrops;
    std::deque<std::function<void()>> steps;
    // An empty list means that no flush did any work; the value of an entry is not looked at, only
    // its presence.
    std::deque<bool> flushes;  // each entry: one flush that executed work
    std::vector<std::string> log;
    std::vector<std::pair<std::size_t, std::size_t>> reserved;  // (count, log length when asked)
    int guestRuns = 0;
    int sceneViews = 0;
    bool failPlan = false;
    std::vector<std::uint64_t> pipelines;  // the plan's pipeline identity, by submission id
    bool refuseInterrupts = false;
    std::function<void(const TavroPicaDrawSubmission&, const TavroPicaVulkanDrawPlan&, bool, bool, bool)>
        recordDrawDocument;
};

TEST_F(Drain, AnEmptyRefreshRunsTheGuestOnceAndCountsNoPass) {
    Run();
    EXPECT_EQ(log, (std::vector<std::string>{"run"}));
    // The guest run that finds no work is not a pass, and the scene view is published even so.
    EXPECT_EQ(counters.drainPasses, 0u);
    EXPECT_EQ(counters.maxDrainPasses, 0u);
    EXPECT_EQ(counters.refreshesWithDraws, 0u);
    EXPECT_EQ(sceneViews, 1);
}

TEST_F(Drain, EachPassWithDrawsReservesRoomForThemBeforeItsFirstCapture) {
    Guest([this] {
        SubmitList(DrawList(false));
        SubmitList(DrawList(true));
    });
    Guest([this] { Submit(FillPacket()); });  // a pass without draws asks for no room
    Guest([this] { SubmitList(DrawList(false)); });
    Run();
    EXPECT_EQ(log, (std::vector<std::string>{"run", "draw 1", "draw 2", "interrupt 5", "run", "fill before 3", "run",
                                             "draw 3"}));
    using Reservation = std::pair<std::size_t, std::size_t>;
    // The first pass asks for two plans when the log holds only its "run". The second request
    // comes at length 7, after the third "run" and before "draw 3"; the fill's pass in between
    // asks for nothing.
    EXPECT_EQ(reserved, (std::vector<Reservation>{{2, 1}, {1, 7}}));
}

TEST_F(Drain, TheRawDrawRecordKeepsTheFirstDrawOfEachPipelineIdentity) {
    tavro_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(rawDraws.Configure(dir.Path() / "raw.jsonl", false, false, &error)) << error;
    // Draws 1 and 2 share a pipeline, draw 3 has its own. The other parts of the identity differ
    // for all three, so two records show that the pipeline alone decides.
    pipelines = {0xA, 0xA, 0xB};
    Guest([this] {
        SubmitList(DrawList(false));
        SubmitList(DrawList(false));
        SubmitList(DrawList(false, kOtherColor));
    });
    Run();
    TavroNativeGame::TavroPicaRawDrawSession session;
    // The recorder is still open at this point, so the records must already have reached the file
    // when the drain returns.
    ASSERT_TRUE(TavroNativeGame::LoadTavroPicaRawDraws(dir.Path() / "raw.jsonl", session, &error)) << error;
    ASSERT_EQ(session.draws.size(), 2u);
    EXPECT_EQ(session.draws[0].pipeline_identity, 0xAu);
    // The key is 0x100 plus the submission id: 0x101 proves that draw 1 was kept rather than draw
    // 2, and 0x103 below belongs to draw 3.
    EXPECT_EQ(session.draws[0].witness.vertex_key, 0x101u);
    EXPECT_EQ(session.draws[1].pipeline_identity, 0xBu);
    EXPECT_EQ(session.draws[1].witness.vertex_key, 0x103u);
    EXPECT_EQ(session.draws[1].packet.registers[0x11D], kOtherColor >> 3);
}

struct Interleaving {
    const char* name;
    // Each entry is one guest run's submissions; runs past the list submit nothing.
    std::vector<std::function<void(Drain&)>> runs;
    std::vector<std::string> expected;
    // Counts only passes that found work, so it can be lower than the number of "run" entries in
    // the expected log.
    std::uint64_t passes;
};

namespace Steps {
void List(Drain& d, bool complete) { d.SubmitList(DrawList(complete)); }
void Fill(Drain& d) { d.Submit(FillPacket()); }
void Transfer(Drain& d) { d.Submit(TransferPacket()); }
}  // namespace Steps

class DrainOrder : public Drain, public testing::WithParamInterface<Interleaving> {};

TEST_P(DrainOrder, CapturesAndInterruptsFollowTheGuestsOrder) {
    const Interleaving& c = GetParam();
    // The step is copied into the closure and gets the fixture as its argument, because the table
    // is built before any fixture exists.
    for (const auto& run : c.runs) Guest([this, run] { run(*this); });
    Run();
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(counters.drainPasses, c.passes);
    // Only one refresh has run, so the maximum must equal the total.
    EXPECT_EQ(counters.maxDrainPasses, c.passes);
    EXPECT_TRUE(QueueEmpty());
}

const Interleaving kInterleavings[] = {
    {"FillBeforeTheDrawTransferAfterItThenItsCompletion",
     {[](Drain& d) {
         Steps::Fill(d);
         Steps::List(d, true);
         Steps::Transfer(d);
     }},
     // The fill goes first; the completion only after its draw was captured; the transfer after both.
     {"run", "fill before 1", "draw 1", "interrupt 5", "transfer after 1", "run"},
     1},
    {"ATransferAfterAnEarlierPassesLastDrawLeadsTheNextPass",
     {[](Drain& d) { Steps::List(d, true); },
      [](Drain& d) {
          // The transfer arrives a pass later but still names draw 1, the last one submitted
          // before it. That draw is already captured, so the transfer goes ahead of draw 2. It
          // also signals, which causes the last "run".
          Steps::Transfer(d);
          Steps::List(d, false);
      }},
     {"run", "draw 1", "interrupt 5", "run", "transfer after 1", "draw 2", "run"},
     2},
    {"AFillAloneSignalsAndIsFollowedByAnotherPass",
     {[](Drain& d) { Steps::Fill(d); }, [](Drain& d) { Steps::List(d, false); }},
     {"run", "fill before 1", "run", "draw 1"},
     2},
    {"DrawsWithoutCompletionsEndThePassWithoutAGuestRun",
     {[](Drain& d) {
         // Neither list asks for an interrupt, so nothing is signalled and the log ends without a
         // second "run".
         Steps::List(d, false);
         Steps::List(d, false);
     }},
     {"run", "draw 1", "draw 2"},
     1},
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Table, DrainOrder, testing::ValuesIn(kInterleavings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drain, ACompletionFollowingADrawOfAnEarlierPassIsFatal) {
    // Through the frontend a completion always comes in the same take as its draw: a list that drew
    // queues it at once, one that did not keeps it in the frontend. Only a direct submission after
    // the pass that took the draw leaves one behind.
    Guest([this] { SubmitList(DrawList(true)); });
    Guest([this] {
        std::string error;
        // Names draw 1, which the first pass has already taken, so no draw in this take can
        // release the completion.
        ASSERT_TRUE(queue->SubmitInterruptAfterGpuWork(TavroPicaInterruptId::P3D, &error)) << error;
        Submit(TransferPacket());  // a transfer that does match
    });
    try {
        Run();
        // Reached only when the drain does not throw; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA completion did not match a submitted draw");
    }
    // The matching transfer is still handled before the failure, so the leftover completion is
    // detected at the end of the pass, not at its start.
    EXPECT_EQ(log, (std::vector<std::string>{"run", "draw 1", "interrupt 5", "run", "transfer after 1"}));
}

TEST_F(Drain, AListThatDrawsHandsItsCompletionToTheSameTake) {
    // Submits outside a guest run and never drains, so the queue can be looked at just as the
    // frontend left it.
    SubmitList(DrawList(true));
    EXPECT_EQ(queue->PendingDraws().size(), 1u);
    ASSERT_EQ(queue->PendingCompletions().size(), 1u);
    EXPECT_EQ(queue->PendingCompletions()[0].after_draw_submission_id, queue->PendingDraws()[0].submission_id);
    // A list that asks for the interrupt without drawing leaves the queue alone.
    tavro_test::PicaCommandList bare;
    bare.Write(0x010, kRaiseP3d);
    SubmitList(bare.words);
    // Still the one completion from the first list; the bare request has added none.
    EXPECT_EQ(queue->PendingCompletions().size(), 1u);
}

TEST_F(Drain, SixtyFourInterruptingPassesFailOnlyWhenWorkIsLeft) {
    // Every pass raises an interrupt and so asks for another guest run. The 65th run finds no
    // step, which ends the chain just at the limit without an error.
    for (int i = 0; i < 64; ++i) Guest([this] { SubmitList(DrawList(true)); });
    Run();
    EXPECT_EQ(counters.drainPasses, 64u);
    EXPECT_EQ(counters.maxDrainPasses, 64u);
    EXPECT_EQ(guestRuns, 65);
    EXPECT_TRUE(QueueEmpty());

    log.clear();
    // One step more than the limit: after 64 passes the 65th run submits another draw, and the
    // work left over makes the drain throw.
    for (int i = 0; i < 65; ++i) Guest([this] { SubmitList(DrawList(true)); });
    try {
        Run();
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA completion chain exceeded the per-refresh drain limit");
    }
    // 64 passes from the first refresh and 64 from the second: the pass over the limit is not
    // counted.
    EXPECT_EQ(counters.drainPasses, 128u);
}

TEST_F(Drain, ADependencyFlushRunsTheGuestAgainAndItsFirstResultIsIgnored) {
    // The lists raise no interrupts, so only a flush can bring the guest back. The first entry has
    // no such effect; the second one, used up in the first pass, causes the second "run". After
    // that the list is empty and the refresh ends.
    flushes = {true, true};  // the refresh's own flush, then the first pass's
    Guest([this] { SubmitList(DrawList(false)); });
    Guest([this] { SubmitList(DrawList(false)); });
    Run();
    EXPECT_EQ(log, (std::vector<std::string>{"run", "draw 1", "run", "draw 2"}));
    EXPECT_EQ(counters.drainPasses, 2u);
}

TEST_F(Drain, FailuresRaiseTheirMessages) {
    Guest([this] { SubmitList(DrawList(true)); });
    failPlan = true;
    errorText.clear();
    try {
        Run();
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA Vulkan plan failed: no vertex program");
    }
    // The plan fails before the draw is captured, so its completion must not have been counted or
    // signalled.
    EXPECT_EQ(p3d, 0u);

    failPlan = false;
    // Planning works again here, so the drain gets as far as the interrupt and the relay's refusal
    // is what stops it.
    refuseInterrupts = true;
    Guest([this] { SubmitList(DrawList(true)); });
    try {
        Run();
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA draw completion could not enter the GSP relay queue");
    }
}

TEST_F(Drain, CompletionsAndPassesAreCounted) {
    Guest([this] {
        SubmitList(DrawList(true));
        SubmitList(DrawList(true));
    });
    Run();
    EXPECT_EQ(counters.drawsSubmitted, 2u);
    // The two draws are taken in one pass, but their completions are counted one by one, each also
    // in the recorded total; no PPF completion occurs.
    EXPECT_EQ(p3d, 2u);
    EXPECT_EQ(recorded, 2u);
    EXPECT_EQ(ppf, 0u);
    EXPECT_EQ(counters.refreshesWithDraws, 1u);
    EXPECT_EQ(lastDrawSubmissionId, 2u);
    Run();  // an empty refresh keeps the maximum
    EXPECT_EQ(counters.maxDrainPasses, 1u);
    EXPECT_EQ(counters.refreshesWithDraws, 1u);
}

// A backdrop draw and the frontend's target initialisation of the same canvas, then the same
// initialisation on a canvas no backdrop draw used.
class BackdropDrain : public Drain {
protected:
    // Submits four draws, with ids 1 to 4 in a new fixture: a backdrop draw on kColor, an
    // initialisation of kColor, the same on kOtherColor, and a plain draw on kColor. Under
    // suppression only the first two may go: the third has no listed canvas, and the fourth
    // neither samples the backdrop nor initialises the target.
    void SubmitBackdropPass() {
        tavro_queue_test::DrawSpec textured;
        textured.texture = true;
        textured.texture_physical = kBackdrop;
        textured.color_physical = kColor;
        // The packet is destroyed at the end of this statement, so the queue must have taken what
        // it needs from it by the time the call returns.
        SubmitPacket(*tavro_queue_test::MakeDraw(textured));
        SubmitPacket(*TargetInit(kColor));
        SubmitPacket(*TargetInit(kOtherColor));
        tavro_queue_test::DrawSpec plain;
        plain.color_physical = kColor;
        SubmitPacket(*tavro_queue_test::MakeDraw(plain));
    }
    static std::unique_ptr<TavroNativeGame::TavroPicaDrawPacket> TargetInit(std::uint32_t color) {
        tavro_queue_test::DrawSpec spec;
        spec.indexed = true;
        spec.vertex_count = 4;
        spec.color_physical = color;
        auto packet = tavro_queue_test::MakeDraw(spec);
        // Written after MakeDraw, so that these values replace whatever the helper put in the same
        // registers. Together with the four indexed vertices they make the draw pass as a target
        // initialisation.
        auto& r = packet->registers;
        r[0x100] = 0x100;
        r[0x101] = (1u << 16) | (1u << 24);
        r[0x102] = 3;
        r[0x107] = 0x1 | (1u << 4) | (0xFu << 8) | (1u << 12);
        r[0x113] = 0xF;
        r[0x115] = 0x3;
        return packet;
    }
};

TEST_F(BackdropDrain, OnlyListedCanvasesLoseTheirBackdropAndInitialisationDraws) {
    backdrops.suppress = true;
    backdrops.physical[0] = kBackdrop;
    Guest([this] { SubmitBackdropPass(); });
    Run();
    EXPECT_EQ(log, (std::vector<std::string>{"run", "draw 3", "draw 4"}));
    EXPECT_EQ(counters.suppressedBackdropDraws, 1u);
    EXPECT_EQ(counters.suppressedTargetInitDraws, 1u);
    // All four count as submitted; suppression shows only in the two counters above.
    EXPECT_EQ(counters.drawsSubmitted, 4u);
}

// The diagnostics see every planned draw in order, the suppressed ones too, with why each was left out.
TEST_F(BackdropDrain, DrawDocumentsAreRecordedForSuppressedDrawsToo) {
    backdrops.suppress = true;
    backdrops.physical[0] = kBackdrop;
    std::vector<std::string> documents;
    recordDrawDocument = [&](const TavroPicaDrawSubmission& draw, const TavroPicaVulkanDrawPlan& plan,
                             bool suppressed, bool backdropTexture, bool targetInit) {
        // The plan handed over must belong to the draw beside it, even for a draw whose plan is
        // then thrown away.
        EXPECT_EQ(plan.submission_id, draw.submission_id);
        documents.push_back(std::to_string(draw.submission_id) + (suppressed ? " suppressed" : "") +
                            (backdropTexture ? " backdrop" : "") + (targetInit ? " init" : ""));
    };
    Guest([this] { SubmitBackdropPass(); });
    Run();
    EXPECT_EQ(log, (std::vector<std::string>{"run", "draw 3", "draw 4"}));
    // Stops the test before the indexed checks below could read past the end.
    ASSERT_EQ(documents.size(), 4u);
    EXPECT_EQ(documents[0], "1 suppressed backdrop");
    EXPECT_EQ(documents[1], "2 suppressed init");
    EXPECT_EQ(documents[3], "4");
}

// As the session captures: each plan is built where it stays in the scheduler's pending list; the
// suppressed draws' plans are taken back, and a build that fails leaves nothing behind.
TEST_F(BackdropDrain, PlansBuiltInPlaceStayOnlyWhenCaptured) {
    backdrops.suppress = true;
    backdrops.physical[0] = kBackdrop;
    pipelines = {0x11, 0x12, 0x13, 0x14};
    TavroNativeGame::TavroPicaPresentationScheduler scheduler;
    NativePicaDrainServices services = Services();
    // With openCapture and closeCapture set, the drain must not fall back on moving a plan, so a
    // call here fails the test.
    services.capturePlan = [](TavroPicaVulkanDrawPlan&&) { FAIL() << "a plan built in place was moved"; };
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // the drain would build the plan there instead of in the scheduler's list.
    services.openCapture = [&scheduler]() -> TavroPicaVulkanDrawPlan& { return scheduler.OpenCapture(); };
    services.closeCapture = [&scheduler](bool keep) { scheduler.CloseCapture(keep); };
    Guest([this] { SubmitBackdropPass(); });
    RunNativePicaDrain(services);

    const auto pending = scheduler.PendingPlans();
    ASSERT_EQ(pending.size(), 2u);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Draws 1 and 2 were taken back, so the remaining plans are 3 and 4. For id 3 that gives
        // pipeline 0x13 and vertex key 0x103; values left by a suppressed draw in a reused slot
        // would show here.
        const std::uint64_t id = 3 + i;
        EXPECT_EQ(pending[i].submission_id, id);
        EXPECT_EQ(pending[i].identity.pipeline, 0x10 + id);
        EXPECT_EQ(pending[i].vertex_shader.key, 0x100 + id);
    }
    EXPECT_EQ(scheduler.Stats().produced_guest_draws, 2u);
    EXPECT_EQ(counters.suppressedBackdropDraws + counters.suppressedTargetInitDraws, 2u);

    // The same services are used again. The failing build has already opened a slot in the
    // scheduler, so the two plans from the first refresh must be all that remains after the
    // exception.
    failPlan = true;
    Guest([this] { SubmitBackdropPass(); });
    EXPECT_THROW(RunNativePicaDrain(services), std::runtime_error);
    EXPECT_EQ(scheduler.PendingPlans().size(), 2u);
    EXPECT_EQ(scheduler.Stats().produced_guest_draws, 2u);
}

TEST_F(BackdropDrain, WithoutSuppressionEveryDrawIsPresented) {
    backdrops.physical[0] = kBackdrop;  // known, but the frontend is not presented natively
    Guest([this] { SubmitBackdropPass(); });
    Run();
    EXPECT_EQ(log, (std::vector<std::string>{"run", "draw 1", "draw 2", "draw 3", "draw 4"}));
    // Draws 1 and 2 match the backdrop conditions just as before; only the switch being off keeps
    // them.
    EXPECT_EQ(counters.suppressedBackdropDraws + counters.suppressedTargetInitDraws, 0u);
}

}  // namespace
