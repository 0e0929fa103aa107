// Visual frame presentation over the real scheduler, transition and continuity tracker, with visual
// frames built by hand from plans and the recording rendering API as the renderer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../planning/replay/replay_test_support.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_test/recording_gfx_rendering_api.h"

namespace {

using namespace TavroA32Window;
using Fast::Renderer3ds::PicaFrameTemporalSample;
using Fast::Renderer3ds::PicaFrameTemporalSampleKind;
using Fast::Renderer3ds::PicaTextureCopyReference;
using TavroNativeGame::NativeA32CtrFramebuffer;
using TavroNativeGame::TavroPicaDisplayTransferSubmission;
using TavroNativeGame::TavroPicaVulkanDrawPlan;

using replay_test::kColorBuffer;
// A second draw target, used for the scene that must not match the first one and for the lower
// screen's frame.
constexpr std::uint32_t kOtherColorBuffer = 0x18100000;
// The transfer map is keyed by guest address, but the list of recent scanout destinations holds
// physical ones, so the tests need both forms.
constexpr std::uint32_t kTopPhysical = replay_test::kTopScreen;
constexpr std::uint32_t kTopLeft = 0x1F000000;   // the guest addresses the framebuffer names
// The framebuffers follow each other: 0x46500 is 288000 bytes, the 240 * 3 byte stride times 400
// lines, and the bottom one starts after two of these.
constexpr std::uint32_t kTopRight = 0x1F046500;
constexpr std::uint32_t kBottom = 0x1F08CA00;

// Every sample the renderer is handed, kept by value.
class Renderer : public tavro_test::RecordingGfxRenderingAPI {
public:
    std::vector<PicaFrameTemporalSample> samples;

    bool PublishPicaFrameTemporalSample(const PicaFrameTemporalSample& sample) override {
        samples.push_back(sample);
        // Passing the sample on to the recording base keeps the normal call log and its accept or
        // refuse behaviour in place.
        return RecordingGfxRenderingAPI::PublishPicaFrameTemporalSample(sample);
    }

    std::size_t Count(const std::string& name) const {
        std::size_t count = 0;
        // Adds a bool for each recorded call, so each match counts as one.
        for (const tavro_test::RecordedCall& call : Calls()) count += call.name == name;
        return count;
    }
    // The arguments of the last display transfer: "completion id, present".
    std::string LastTransfer() const {
        for (auto call = Calls().rbegin(); call != Calls().rend(); ++call) {
            if (call->name == "SubmitPicaDisplayTransfer") return call->arguments;
        }
        return {};
    }
};

// The renderer's well-formedness rules for a temporal sample.
testing::AssertionResult WellFormed(const PicaFrameTemporalSample& s) {
    const auto fail = [&](const char* why) {
        return testing::AssertionFailure() << why << " (kind " << int(s.kind) << ", current " << s.currentSequence
                                           << ", epoch " << s.historyEpoch << ")";
    };
    if (s.version != 1) return fail("version");
    if (s.simulationRateHz == 0 || s.historyEpoch == 0 || s.currentSequence == 0) return fail("zero field");
    if (!std::isfinite(s.alpha) || s.alpha < 0.0f || s.alpha > 1.0f) return fail("alpha");
    if (!std::isfinite(s.frameSeconds) || !(s.frameSeconds > 0.0f)) return fail("frame seconds");
    // Modes 0 to 2 have one more subframe than their number: 1, 2 and 3. Higher modes are not tied
    // to a count here.
    if (s.compositionMode <= 2 && s.subframes != s.compositionMode + 1) return fail("subframes");
    // A subframe count of 0 leaves no range to check the index against, so the index is compared
    // only with a count above 0.
    if (s.subframes != 0 && s.subframeIndex >= s.subframes) return fail("subframe index");
    return testing::AssertionSuccess();
}

// The part of a sample that tells the story of a presentation: which two frames it joins, in which
// history and how far between them. Alpha is compared exactly, which works because the expected
// values 0, 0.5 and 1 have exact float forms.
struct SampleShape {
    PicaFrameTemporalSampleKind kind;
    std::uint64_t previous;
    std::uint64_t current;
    std::uint64_t epoch;
    float alpha;

    friend bool operator==(const SampleShape&, const SampleShape&) = default;
    // Lets a failed comparison print readable samples instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const SampleShape& s) {
        return out << "{kind " << int(s.kind) << ", " << s.previous << " -> " << s.current << ", epoch " << s.epoch
                   << ", alpha " << s.alpha << "}";
    }
};

constexpr auto kFrame = PicaFrameTemporalSampleKind::Frame;
constexpr auto kBlend = PicaFrameTemporalSampleKind::Interpolated;
constexpr auto kReset = PicaFrameTemporalSampleKind::Reset;

class FramePresentation : public testing::Test {
protected:
    FramePresentation() : session(launch) {
        session.renderingApi = &renderer;
        // Pinning copies has to be accepted for a presentation to get through; the pinning test
        // later turns this into a refusal.
        renderer.Accept("SetPinnedPicaTextureCopies");
        // The starting policy pairs mode 0 with one subframe, and Interpolate pairs mode 1 with
        // two, in line with the relation WellFormed checks.
        session.frameCompositionPolicy = {0, 30, 30, 1, true};
        // The inputs hold a pointer to the map, so a transfer added later is seen by the next
        // Present without setting the inputs again.
        inputs.displayTransfers = &transfers;
        inputs.screens.top = NativeA32CtrFramebuffer{kTopLeft, kTopRight, 240 * 3, 1};
    }

    void Interpolate() {
        // The flag, the policy and the cadence have to change together: the policy announces two
        // subframes and the cadence is set to the same number, which gives blend steps of 0 and
        // 1/2.
        session.visualInterpolationEnabled = true;
        session.frameCompositionPolicy = {1, 30, 60, 2, true};
        session.visualCadence.Configure(2);
    }

    // Draw `part` of one model into `color`; `instance` tells the models of unrelated scenes apart.
    static TavroPicaVulkanDrawPlan Plan(std::uint64_t id, std::uint32_t color = kColorBuffer,
                                        std::uint64_t instance = 1, std::uint64_t part = 1) {
        TavroPicaVulkanDrawPlan plan = replay_test::Plan(id, color);
        // These three values identify a draw from one frame to the next. Same instance, part and
        // lifetime means the same piece of the model, although the submission ids differ, and that
        // is what lets a transition match it.
        plan.temporal_instance = instance;
        plan.temporal_part = part;
        plan.temporal_lifetime = 1;
        return plan;
    }

    // A transfer of `input` to the top screen, kept under the guest address the framebuffer names.
    static TavroPicaDisplayTransferSubmission Transfer(std::uint64_t completion, std::uint64_t afterDraw,
                                                       std::uint32_t input = kColorBuffer,
                                                       std::uint32_t outputAddress = kTopLeft) {
        TavroPicaDisplayTransferSubmission transfer =
            replay_test::Transfer(completion, afterDraw, replay_test::kTopScreen, input);
        // The output address is replaced while the physical address from the helper stays, so a
        // selection by guest address can be told from a scanout by physical address.
        transfer.output_address = outputAddress;
        return transfer;
    }

    // Three draws and the transfer that shows them, as the guest refresh hands them over.
    void GuestFrame(std::uint64_t completion, std::uint32_t color = kColorBuffer, std::uint64_t instance = 1) {
        // Draw ids run on across frames: the first frame uses 1 to 3 and its transfer follows draw
        // 3, the second uses 4 to 6 and its transfer follows draw 6. The parts restart at 1, so
        // each draw has a counterpart in the next frame.
        for (std::uint64_t part = 1; part <= 3; ++part) {
            session.presentationScheduler.Capture(Plan(nextDraw++, color, instance, part));
        }
        const TavroPicaDisplayTransferSubmission transfer = Transfer(completion, nextDraw - 1, color);
        session.presentationScheduler.Capture(transfer);
        // Replaces the entry for that address. Presenting again without a new guest frame
        // therefore selects the same completion id, which is how the tests make a host frame with
        // nothing new in it.
        transfers[transfer.output_address] = transfer;
    }

    // The scheduler's host frame opens in stream order, as the framebuffer-begin command does.
    double Present(float alpha = 0.5f) {
        // The frame number is captured by value because, in worker mode, the command may run after
        // the member has already moved on. PresentVisualFrame comes after it so that the scheduler
        // has an open host frame when the work executes.
        session.renderCommands.Submit([this, frame = ++hostFrame] { session.presentationScheduler.BeginPresentation(frame); },
                                      false);
        inputs.hostFrameNumber = hostFrame;
        return session.PresentVisualFrame(inputs, 1.0 / 60.0, alpha);
    }

    std::vector<SampleShape> Shapes() const {
        std::vector<SampleShape> shapes;
        for (const PicaFrameTemporalSample& s : renderer.samples) {
            shapes.push_back({static_cast<PicaFrameTemporalSampleKind>(s.kind), s.previousSequence, s.currentSequence,
                              s.historyEpoch, s.alpha});
        }
        return shapes;
    }

    // Checks the samples of every test on the fixture's renderer, so the single tests compare just
    // their shapes. A test that uses a renderer of its own has to repeat this check.
    void TearDown() override {
        for (const PicaFrameTemporalSample& sample : renderer.samples) EXPECT_TRUE(WellFormed(sample));
    }

    TavroNativeGameLaunch launch;
    NativeA32WindowSession session;
    Renderer renderer;
    DisplayTransferMap transfers;
    VisualPresentationInputs inputs;
    std::uint64_t nextDraw = 1;
    std::uint64_t hostFrame = 0;
};

TEST_F(FramePresentation, WithoutInterpolationEachNewFrameRunsItsWorkThenPresentsWholeAndKeepsNoHistory) {
    GuestFrame(100);
    Present();
    // The pending work on the offscreen key, then the whole frame shown.
    EXPECT_EQ(Shapes(), (std::vector<SampleShape>{{kFrame, 1, 1, 1, 1.0f}, {kFrame, 1, 1, 1, 1.0f}}));
    // The three draws run twice, once for the pending work and once for the shown frame. Pinning
    // is called once for each of those runs, hence 2.
    EXPECT_EQ(renderer.Count("SubmitPicaDraw"), 6u);
    EXPECT_EQ(renderer.LastTransfer(), "100, true");
    EXPECT_EQ(renderer.Count("SetPinnedPicaTextureCopies"), 2u);
    ASSERT_TRUE(session.lastPresentedTemporalSample);
    EXPECT_EQ(session.lastPresentedTemporalSample->subframeIndex, 0);

    GuestFrame(101);
    Present();
    const VisualPresentationCounters& counters = session.presentationCounters;
    EXPECT_EQ(session.picaDrain.selectedTopTransfers, 2u);
    EXPECT_EQ(counters.newVisualFrames, 2u);
    EXPECT_EQ(counters.visualSamplesExecuted, 2u);
    EXPECT_EQ(counters.uninterpolatedPresentations, 2u);
    // This counter covers the shown runs alone: two frames of three draws make 6, although the
    // renderer received the draws of the pending work as well.
    EXPECT_EQ(counters.executedDraws, 6u);
    EXPECT_EQ(counters.attemptedTransitions, 0u);
    // Without interpolation nothing will be blended later, so neither stored frame is filled and
    // the history epoch stays at its first value.
    EXPECT_FALSE(session.latestVisualFrame);
    EXPECT_FALSE(session.previousVisualFrame);
    EXPECT_EQ(session.historyEpoch, 1u);
    // Both frames went to the same destination, which is listed once.
    EXPECT_EQ(session.recentScanoutDestinations, std::vector<std::uint32_t>{kTopPhysical});
}

TEST_F(FramePresentation, InterpolationStartsWithAResetThenShowsTheTransitionLateAndBlendsUntilTheNextFrame) {
    Interpolate();
    GuestFrame(100);
    Present();
    // The first frame of a run begins a history: epoch 1 to 2.
    EXPECT_EQ(session.historyEpoch, 2u);
    EXPECT_EQ(session.presentationCounters.discontinuityPresentations, 1u);
    EXPECT_FALSE(session.lastTransitionContinuous);

    GuestFrame(101);
    Present();
    EXPECT_TRUE(session.lastTransitionContinuous);
    EXPECT_EQ(session.presentationCounters.attemptedTransitions, 1u);
    // All three parts found their counterpart in the previous frame, since GuestFrame repeats the
    // same instance and parts under new draw ids.
    EXPECT_EQ(session.presentationCounters.transitionSums.matchedDraws, 3u);
    EXPECT_EQ(session.presentationCounters.rejectedTransitions, 0u);

    // Host frames without a new guest frame blend at the cadence: 1/2, then it stays there.
    Present(0.9f);
    Present(0.2f);
    // Each new frame first runs its own work at alpha 1, then something is shown. The first has no
    // predecessor and shows a reset in epoch 2. The second shows the blend from 1 to 2 at alpha 0,
    // which still looks like frame 1. The next two host frames show 0.5, whatever alpha the caller
    // passed, so 0.9 and 0.2 leave no trace.
    EXPECT_EQ(Shapes(), (std::vector<SampleShape>{
                            {kFrame, 1, 1, 1, 1.0f},
                            {kReset, 1, 1, 2, 1.0f},
                            {kFrame, 2, 2, 2, 1.0f},
                            {kBlend, 1, 2, 2, 0.0f},
                            {kBlend, 1, 2, 2, 0.5f},
                            {kBlend, 1, 2, 2, 0.5f},
                        }));
    ASSERT_EQ(renderer.samples.size(), 6u);
    EXPECT_TRUE(renderer.samples[4].interpolated);
    EXPECT_EQ(renderer.samples[4].subframeIndex, 1);
    const VisualPresentationCounters& counters = session.presentationCounters;
    EXPECT_EQ(session.picaDrain.selectedTopTransfers, 2u);
    // One reset and three blends are the samples shown, and at three draws each they make the 12
    // executed draws below. The two runs of pending work are not included.
    EXPECT_EQ(counters.visualSamplesExecuted, 4u);
    EXPECT_EQ(counters.uninterpolatedPresentations, 0u);
    EXPECT_EQ(counters.existingScanoutPresentations, 0u);
    EXPECT_EQ(counters.executedDraws, 12u);
    ASSERT_TRUE(session.previousVisualFrame && session.latestVisualFrame);
    EXPECT_EQ(session.previousVisualFrame->frame_id, 1u);
    EXPECT_EQ(session.latestVisualFrame->frame_id, 2u);
    EXPECT_TRUE(session.visualTransitionRecords.empty());  // extended diagnostics off
}

TEST_F(FramePresentation, ARejectedTransitionStartsANewHistoryAndTheNextHostFrameRepresentsTheScanout) {
    Interpolate();
    // Set after the session was built and still effective, since the session refers to this launch
    // object. Without it no transition records are kept, as the previous test shows.
    launch.extendedDiagnostics = true;
    GuestFrame(100);
    Present();
    // An unrelated scene drawn into another buffer matches nothing on the shown target.
    GuestFrame(101, kOtherColorBuffer, 9);
    Present();
    EXPECT_FALSE(session.lastTransitionContinuous);
    // The first frame moved the epoch from 1 to 2 and the rejection moves it to 3, so nothing that
    // belongs to the old scene can be mixed into the new one.
    EXPECT_EQ(session.historyEpoch, 3u);
    const VisualPresentationCounters& counters = session.presentationCounters;
    EXPECT_EQ(counters.attemptedTransitions, 1u);
    EXPECT_EQ(counters.rejectedTransitions, 1u);
    EXPECT_EQ(counters.discontinuityPresentations, 2u);
    ASSERT_EQ(session.visualTransitionRecords.size(), 1u);
    const VisualTransitionRecord& record = session.visualTransitionRecords.front();
    EXPECT_EQ(record.previousSequence, 1u);
    EXPECT_EQ(record.currentSequence, 2u);
    EXPECT_FALSE(record.continuous);
    EXPECT_DOUBLE_EQ(record.continuityThreshold, 0.5);
    EXPECT_EQ(Shapes().back(), (SampleShape{kReset, 2, 2, 3, 1.0f}));

    // The same transfer again: no blend after a rejection, so the scanout snapshot is shown again.
    const std::size_t samplesBefore = renderer.samples.size();
    // Empties the call log so that the comparison below sees just the calls of the next host
    // frame: a single display transfer, with no draws, no pinning and no new sample.
    renderer.ClearCalls();
    Present();
    EXPECT_EQ(renderer.samples.size(), samplesBefore);
    EXPECT_EQ(renderer.CallNames(), std::vector<std::string>{"SubmitPicaDisplayTransfer"});
    EXPECT_EQ(renderer.LastTransfer(), "101, true");
    EXPECT_EQ(counters.existingScanoutPresentations, 1u);
    // Selecting the same transfer again is not a new selection, so the count stays at the two
    // guest frames.
    EXPECT_EQ(session.picaDrain.selectedTopTransfers, 2u);
    // A previous frame is kept, so the two can be blended again once a continuous pair arrives.
    ASSERT_TRUE(session.previousVisualFrame);
    EXPECT_EQ(session.previousVisualFrame->frame_id, 1u);
}

TEST_F(FramePresentation, ANewestFrameWithoutDrawsIsADiscontinuityThatKeepsTheContinuityHistory) {
    Interpolate();
    launch.extendedDiagnostics = true;
    GuestFrame(100);
    Present();
    GuestFrame(101);
    Present();
    ASSERT_TRUE(session.lastTransitionContinuous);
    // Kept for comparison at the end: the drawless frame must be treated as a break without
    // changing what the tracker learned from frames 1 and 2.
    const TavroNativeGame::TavroPicaVisualContinuityTrackerState history = session.continuityTracker.CaptureState();
    ASSERT_EQ(history.size(), 1u);

    // The present command with a newest frame that holds no draw, between two frames with draws.
    TopScreenPresentationCommand command;
    // The command is built by hand and executed directly because the ordinary path does not
    // deliver a frame without draws; a transfer with nothing before it yields no new frame at all.
    command.transfer = Transfer(102, nextDraw - 1);
    auto empty = std::make_shared<TavroNativeGame::TavroPicaVisualFrame>();
    empty->frame_id = 3;
    empty->closing_transfer = command.transfer;
    empty->transfers = {command.transfer};
    command.newFrame = empty;
    command.alpha = 0.5f;
    command.guestFrame = 3;
    command.renderer = &session.PresentationRenderer();
    session.ExecuteTopScreenPresentation(command);

    const VisualPresentationCounters& counters = session.presentationCounters;
    // The drawless frame does count as an attempted and rejected transition and gets its own
    // record, so the diagnostics stay complete even though no draws were compared.
    EXPECT_EQ(counters.attemptedTransitions, 2u);
    EXPECT_EQ(counters.rejectedTransitions, 1u);
    EXPECT_FALSE(session.lastTransitionContinuous);
    ASSERT_EQ(session.visualTransitionRecords.size(), 2u);
    EXPECT_EQ(session.visualTransitionRecords.back().currentSequence, 3u);
    EXPECT_FALSE(session.visualTransitionRecords.back().continuous);
    // Neither sampled nor judged: the tracker keeps what the earlier transition taught it.
    EXPECT_EQ(session.continuityTracker.CaptureState(), history);
}

// The worker moves the frames out of their shared objects while the main thread closes the next
// ones; the outcome is that of inline mode.
TEST_F(FramePresentation, OnThePresentationWorkerTheSameHistoryIsBuilt) {
    Interpolate();
    session.renderCommands.SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Worker);
    // Ten guest frames with two host frames each. The second host frame of a pair has no new guest
    // frame and shows the next blend step, if there is a pair to blend.
    for (std::uint64_t completion = 100; completion < 110; ++completion) {
        GuestFrame(completion);
        Present(0.0f);
        Present(0.5f);
    }
    // The worker updates the counters and the stored frames, so the test goes back to inline mode
    // before it reads any of them.
    session.renderCommands.SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Inline);
    const VisualPresentationCounters& counters = session.presentationCounters;
    EXPECT_EQ(counters.newVisualFrames, 10u);
    EXPECT_EQ(counters.attemptedTransitions, 9u);
    EXPECT_EQ(counters.rejectedTransitions, 0u);
    EXPECT_EQ(counters.discontinuityPresentations, 1u);
    // The twenty host frames split into 19 samples and one repeated scanout: the first guest frame
    // gives a reset and then a repeat, and the other nine give two blends each, 1 + 9 * 2 = 19.
    EXPECT_EQ(counters.visualSamplesExecuted, 19u);  // the first frame has nothing to blend towards
    EXPECT_EQ(counters.existingScanoutPresentations, 1u);
    EXPECT_EQ(session.historyEpoch, 2u);
    ASSERT_TRUE(session.latestVisualFrame);
    EXPECT_EQ(session.latestVisualFrame->frame_id, 10u);
}

TEST_F(FramePresentation, AFailedScanoutRepresentationThrowsWithTheRenderersMessage) {
    GuestFrame(100);
    Present();
    // Refused only after the first presentation has succeeded, so a scanout snapshot exists and
    // the second Present goes down the path that shows it again.
    renderer.Refuse("SubmitPicaDisplayTransfer", "swap chain lost");
    try {
        Present();
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("native top-screen scheduled scanout failed: ", 0), 0u)
            << failure.what();
        EXPECT_NE(std::string(failure.what()).find("swap chain lost"), std::string::npos) << failure.what();
    }
    // The count goes up after success, not on the attempt, so a refused transfer leaves it at 0.
    EXPECT_EQ(session.presentationCounters.existingScanoutPresentations, 0u);
}

TEST_F(FramePresentation, ATransferWithoutASnapshotPresentsNothingWhenSelectedAgain) {
    // Its frame had no draws to show, so nothing was ever scanned out from it.
    const TavroPicaDisplayTransferSubmission transfer = Transfer(100, 0);
    // Put into the map but never captured by the scheduler, so the transfer can be selected while
    // there is no frame behind it. It still counts as selected, once, and the second Present finds
    // nothing to repeat.
    transfers[kTopLeft] = transfer;
    Present();
    Present();
    EXPECT_EQ(renderer.Calls().size(), 0u);
    EXPECT_EQ(session.picaDrain.selectedTopTransfers, 1u);
    EXPECT_EQ(session.presentationCounters.newVisualFrames, 0u);
}

TEST_F(FramePresentation, ThreeFramesClosedAtOneTransferRunTheFirstTwoAndPresentTheThird) {
    for (const bool interpolation : {false, true}) {
        SCOPED_TRACE(interpolation);
        TavroNativeGameLaunch freshLaunch;
        // Each pass gets its own session and renderer, because counters, stored frames and the
        // recent destinations would carry over from the first setting to the second.
        NativeA32WindowSession fresh(freshLaunch);
        Renderer freshRenderer;
        fresh.renderingApi = &freshRenderer;
        freshRenderer.Accept("SetPinnedPicaTextureCopies");
        fresh.frameCompositionPolicy = {0, 30, 30, 1, true};
        if (interpolation) {
            fresh.visualInterpolationEnabled = true;
            fresh.frameCompositionPolicy = {1, 30, 60, 2, true};
            fresh.visualCadence.Configure(2);
        }
        // The shown output must be a recent destination before earlier transfers split frames.
        fresh.recentScanoutDestinations = {kTopPhysical};
        // Two draws per frame: transfers 100, 101 and 102 follow draws 2, 4 and 6, and all three
        // are captured before anything is presented.
        std::uint64_t id = 1;
        for (std::uint64_t completion = 100; completion < 103; ++completion) {
            for (std::uint64_t part = 1; part <= 2; ++part) {
                fresh.presentationScheduler.Capture(Plan(id++, kColorBuffer, 1, part));
            }
            fresh.presentationScheduler.Capture(Transfer(completion, id - 1));
        }
        // The map holds the newest transfer alone, as a screen refresh that replaced the entry
        // twice would leave it. The first two frames are known to the scheduler and nowhere else.
        DisplayTransferMap latest{{kTopLeft, Transfer(102, id - 1)}};
        VisualPresentationInputs frameInputs = inputs;
        frameInputs.displayTransfers = &latest;
        // Called directly because the fixture's Present works on the fixture's own session, not on
        // this one.
        fresh.presentationScheduler.BeginPresentation(1);
        fresh.PresentVisualFrame(frameInputs, 1.0 / 30.0, 0.0f);

        std::vector<std::uint64_t> executed;
        for (const PicaFrameTemporalSample& s : freshRenderer.samples) executed.push_back(s.currentSequence);
        // Frames 1 and 2 run their work only; frame 3 runs its work, then is shown.
        EXPECT_EQ(executed, (std::vector<std::uint64_t>{1, 2, 3, 3}));
        for (const PicaFrameTemporalSample& s : freshRenderer.samples) EXPECT_TRUE(WellFormed(s));
        // The counters describe what was shown. Frames 1 and 2 had to run, since later frames may
        // depend on what they drew, but they are neither new visual frames nor executed samples in
        // this count.
        EXPECT_EQ(fresh.presentationCounters.newVisualFrames, 1u);
        EXPECT_EQ(fresh.presentationCounters.visualSamplesExecuted, 1u);
        EXPECT_EQ(freshRenderer.LastTransfer(), "102, true");
        if (interpolation) {
            // The earlier two rotated through the stored frames; the third met the second.
            ASSERT_TRUE(fresh.previousVisualFrame && fresh.latestVisualFrame);
            EXPECT_EQ(fresh.previousVisualFrame->frame_id, 2u);
            EXPECT_EQ(fresh.latestVisualFrame->frame_id, 3u);
            // A transition is judged for the shown frame alone: the pair 2 and 3 is compared, the
            // pair 1 and 2 is not.
            EXPECT_EQ(fresh.presentationCounters.attemptedTransitions, 1u);
        } else {
            EXPECT_FALSE(fresh.latestVisualFrame || fresh.previousVisualFrame);
        }
    }
}

TEST_F(FramePresentation, ForcedBlackScreensTraceTheSelectionAndOnlyCountTime) {
    GuestFrame(100);
    inputs.screens.lcdForceBlack = true;
    inputs.screens.bottom = NativeA32CtrFramebuffer{kBottom, 0, 240 * 3, 1};
    inputs.frontendPresentationActive = true;
    inputs.refreshCount = 7;
    std::vector<VisualPresentationSelection> traced;
    std::vector<std::uint64_t> tracedCompletions;
    // The completion id is read inside the callback, while the selection's pointer is certain to
    // be valid, and kept apart for the checks that follow.
    inputs.recordSelection = [&](const VisualPresentationSelection& selection) {
        traced.push_back(selection);
        tracedCompletions.push_back(selection.transfer ? selection.transfer->completion_id : 0);
    };
    const double seconds = Present();
    EXPECT_EQ(renderer.Calls().size(), 0u);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].presentationFrame, 1u);
    EXPECT_EQ(traced[0].guestFrame, 7u);
    EXPECT_TRUE(traced[0].lcdForceBlack);
    EXPECT_EQ(traced[0].topAddressLeft, kTopLeft);
    EXPECT_EQ(traced[0].topAddressRight, kTopRight);
    EXPECT_EQ(tracedCompletions, std::vector<std::uint64_t>{100});
    // The trace names transfer 100, yet with the screens forced black it is neither presented nor
    // counted as selected. Recording the choice and acting on it are separate steps.
    EXPECT_EQ(session.lastPresentedTopTransfer, 0u);
    EXPECT_EQ(session.picaDrain.selectedTopTransfers, 0u);
    EXPECT_EQ(session.presentationCounters.bottomPresentationAttempts, 0u);
    EXPECT_GE(seconds, 0.0);
    // The time returned to the caller is the same value the session stores for this phase, even
    // when nothing was drawn.
    EXPECT_EQ(seconds, session.phaseTimes[HostFramePhase::VisualPresentation]);

    // Without a valid framebuffer the trace has no addresses and no selection.
    inputs.screens = {};
    Present();
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_FALSE(traced[1].topAddressLeft || traced[1].topAddressRight || traced[1].transfer);
    EXPECT_EQ(renderer.Calls().size(), 0u);
}

TEST_F(FramePresentation, WithoutAStartedRendererFrameCommandsDrawNothingAndRetainNothing) {
    const std::vector<PicaTextureCopyReference> references{{7, 1, 0x18400000, 0x100}};
    inputs.guestCopyReferences = references;
    session.frameNotStarted = true;
    GuestFrame(100);
    Present();
    // The second Present selects the same transfer. It must not bring the dropped frame back, so
    // one new frame is counted, no sample is executed and the copy references are not retained.
    Present();
    EXPECT_EQ(renderer.Calls().size(), 0u);
    EXPECT_TRUE(session.retainedCopyReferences.empty());
    EXPECT_FALSE(session.latestVisualFrame);
    // The frame was closed on the main thread and is gone with its command.
    EXPECT_EQ(session.presentationCounters.newVisualFrames, 1u);
    EXPECT_EQ(session.presentationCounters.visualSamplesExecuted, 0u);

    session.frameNotStarted = false;
    GuestFrame(101);
    Present();
    // The same references are retained as soon as a renderer frame has begun, which shows that the
    // earlier empty list came from the missing frame and not from the input.
    EXPECT_EQ(session.retainedCopyReferences.size(), 1u);
}

// A frame that closes holding a texture copy the guest still waits for, while no renderer frame began,
// would be dropped with the only chance of that completion: closing it completes the copy, here through a
// session without a guest, so the attempt shows as the relay queue's refusal.
TEST_F(FramePresentation, ADroppedFrameCompletesTheTextureCopyItsGuestWaitsFor) {
    session.frameNotStarted = true;
    // Draw 1 comes before the copy and the copy comes before the transfer of GuestFrame, so the
    // copy lies inside the frame that is about to be closed.
    session.presentationScheduler.Capture(Plan(nextDraw++));
    TavroPicaDisplayTransferSubmission copy;
    copy.completion_id = 99;
    copy.after_draw_submission_id = nextDraw - 1;
    copy.output_address = 0x18300000;
    copy.texture_copy_bytes = 0x100;
    // This flag is what makes the guest wait for the copy; the completion owed to it is an
    // interrupt passed through the relay queue.
    copy.signal_interrupt = true;
    session.presentationScheduler.Capture(copy);
    GuestFrame(100);
    testing::internal::CaptureStderr();
    try {
        Present();
        ADD_FAILURE() << "the copy's completion was dropped with its frame";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA texture copy completion could not enter the GSP relay queue");
    }
    // The captured text is fetched after the try block, so the capture ends whether or not Present
    // threw. The size is printed in decimal: 0x100 is 256 bytes.
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("CORVANE_PICA_TEXTURE_COPY_COMPLETED_WITHOUT_FLUSH frame="), std::string::npos) << printed;
    EXPECT_NE(printed.find("completion=99 output=0x18300000 bytes=256"), std::string::npos) << printed;
    EXPECT_EQ(renderer.Calls().size(), 0u);
}

// Inside a refresh, the drain's dependency flush is where a waiting guest is released. Without a renderer
// frame it cannot run the copy, so it completes it at once instead of leaving the guest waiting until
// the frame closes after the refresh loop; closing the frame then owes nothing more.
TEST_F(FramePresentation, WithoutARendererFrameTheDependencyFlushCompletesTheAwaitedCopyAtOnce) {
    session.frameNotStarted = true;
    session.presentationScheduler.Capture(Plan(nextDraw++));
    TavroPicaDisplayTransferSubmission copy;
    copy.completion_id = 41;
    copy.after_draw_submission_id = nextDraw - 1;
    copy.output_address = 0x18300000;
    copy.texture_copy_bytes = 0x40;
    copy.signal_interrupt = true;
    session.presentationScheduler.Capture(copy);
    // Makes sure that the copy really is outstanding before the flush, or its absence afterwards
    // would prove nothing.
    ASSERT_TRUE(session.presentationScheduler.HasPendingRawCopyCompletion());

    testing::internal::CaptureStderr();
    try {
        session.FlushNativeDependencies();
        ADD_FAILURE() << "the flush left the copy for the frame's close";
    } catch (const std::runtime_error& error) {
        // The session has no guest, so the completion shows as the relay queue's refusal.
        EXPECT_STREQ(error.what(), "native PICA texture copy completion could not enter the GSP relay queue");
    }
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("CORVANE_PICA_TEXTURE_COPY_COMPLETED_WITHOUT_FLUSH frame=1 completion=41 "
                           "output=0x18300000 bytes=64"),
              std::string::npos)
        << printed;
    // The copy is off the pending list even though its completion was refused, so it cannot be
    // completed a second time.
    EXPECT_FALSE(session.presentationScheduler.HasPendingRawCopyCompletion());

    testing::internal::CaptureStderr();
    GuestFrame(100);
    // Closing the frame that held the copy must be quiet now. The second capture shows that no
    // further completion line is printed, and the flush after it returns false because nothing is
    // left to do.
    EXPECT_NO_THROW(Present());
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("COMPLETED_WITHOUT_FLUSH"), std::string::npos) << printed;
    EXPECT_FALSE(session.FlushNativeDependencies());
    EXPECT_EQ(renderer.Calls().size(), 0u);
}

TEST_F(FramePresentation, TheBottomScreenRepresentsItsSnapshotWhileTheFrontendIsShown) {
    launch.uiProfile = TavroNativeGame::TavroUiProfile::Tavro;
    inputs.frontendPresentationActive = true;
    inputs.screens.bottom = NativeA32CtrFramebuffer{kBottom, 0, 240 * 3, 1};
    // The lower screen's frontend frame, scanned out once like any top-screen frame.
    TavroPicaDisplayTransferSubmission bottom = Transfer(200, 3, kOtherColorBuffer, kBottom);
    // Gives the lower screen a physical address of its own, so that its snapshot cannot be
    // confused with one taken for the top screen.
    bottom.output_physical_address = 0x18380000;

    Present();  // due, no transfer for it yet
    transfers[kBottom] = bottom;
    Present();  // found, but nothing was scanned out from it
    EXPECT_EQ(renderer.Calls().size(), 0u);
    // Three counters separate three stages: both presents were attempts, one of them found a
    // transfer in the map, and none could show it because no snapshot existed yet.
    EXPECT_EQ(session.presentationCounters.bottomPresentationAttempts, 2u);
    EXPECT_EQ(session.presentationCounters.bottomTransfersFound, 1u);
    EXPECT_EQ(session.presentationCounters.bottomPresentations, 0u);

    // Draw ids 1 to 3 fit the transfer, which was built to follow draw 3. Finishing and executing
    // the frame by hand leaves the scanout snapshot that the next Present can repeat.
    for (std::uint64_t id = 1; id <= 3; ++id) session.presentationScheduler.Capture(Plan(id, kOtherColorBuffer));
    session.presentationScheduler.Capture(bottom);
    std::optional<TavroNativeGame::TavroPicaVisualFrame> frame = session.presentationScheduler.FinishFrame(bottom);
    ASSERT_TRUE(frame);
    TavroNativeGame::TavroPicaVisualFrameViewSample sample;
    ASSERT_TRUE(TavroNativeGame::ViewTavroPicaVisualFrame(*frame, sample, false));
    std::string error;
    ASSERT_TRUE(session.presentationScheduler.Execute(renderer, sample, 2,
                                                      TavroNativeGame::TavroPicaPresentationExecutionKind::Current,
                                                      true, &error))
        << error;
    // Clears the transfer made by the execution above, so LastTransfer can only report the one
    // Present makes.
    renderer.ClearCalls();
    Present();
    EXPECT_EQ(renderer.LastTransfer(), "200, true");
    EXPECT_EQ(session.presentationCounters.bottomPresentations, 1u);

    renderer.Refuse("SubmitPicaDisplayTransfer", "lower screen lost");
    try {
        Present();
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("native bottom-screen frontend presentation failed: ", 0), 0u)
            << failure.what();
        EXPECT_NE(std::string(failure.what()).find("lower screen lost"), std::string::npos) << failure.what();
    }

    // Other profiles, or a hidden frontend, never consider the lower screen.
    for (const auto profile : {TavroNativeGame::TavroUiProfile::TopScreen, TavroNativeGame::TavroUiProfile::Halvoric}) {
        launch.uiProfile = profile;
        // The renderer still refuses display transfers here, so if the lower screen were
        // considered for these profiles, Present would throw.
        Present();
    }
    launch.uiProfile = TavroNativeGame::TavroUiProfile::Tavro;
    inputs.frontendPresentationActive = false;
    Present();
    // Four attempts in all: one without a transfer, one without a snapshot, one shown and one
    // refused. The three presents above and just before this line added none.
    EXPECT_EQ(session.presentationCounters.bottomPresentationAttempts, 4u);
}

TEST_F(FramePresentation, PinningPassesRetainedStoredAndSampledReferencesWithDuplicates) {
    const PicaTextureCopyReference retained{1, 1, 0x18400000, 0x100};
    const PicaTextureCopyReference stored{2, 2, 0x18500000, 0x200};
    TavroPicaVulkanDrawPlan plan = Plan(1);
    plan.texture_bindings.resize(1);
    plan.texture_bindings[0].copy_references = {stored};
    TavroNativeGame::TavroPicaVisualFrame frame;
    frame.frame_id = 1;
    frame.plans = {plan};
    // The same frame stands in both places, so its one reference is found twice there and a third
    // time through the sample taken from it.
    session.previousVisualFrame = frame;
    session.latestVisualFrame = frame;
    session.retainedCopyReferences = {retained, retained};
    TavroNativeGame::TavroPicaVisualFrameViewSample sample;
    ASSERT_TRUE(TavroNativeGame::ViewTavroPicaVisualFrame(*session.latestVisualFrame, sample, false));

    session.PinGpuCopyResources(sample);
    std::vector<std::uint64_t> pinned;
    for (const PicaTextureCopyReference& reference : session.pinnedCopyReferences) pinned.push_back(reference.completion_id);
    // The order is the retained references first, then those of the stored frames and the sample.
    // Repeats are passed on as they are: two retained and three from the frame make the 5 in the
    // call.
    EXPECT_EQ(pinned, (std::vector<std::uint64_t>{1, 1, 2, 2, 2}));
    EXPECT_EQ(renderer.CallTexts().back(), "SetPinnedPicaTextureCopies(5)");

    // The refusal's own text has to end up behind the session's prefix, so that the cause is not
    // lost in the exception.
    renderer.Refuse("SetPinnedPicaTextureCopies", "copy pool exhausted");
    try {
        session.PinGpuCopyResources(sample);
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "native PICA copy retention failed: copy pool exhausted");
    }
}

TEST_F(FramePresentation, AnExecutionTheSchedulerRefusesThrowsWithItsMessage) {
    GuestFrame(100);
    // No host frame was begun for the scheduler.
    try {
        // Goes around the fixture's Present, which would have opened the scheduler's host frame
        // first. The guest frame is ready, so the missing begin is the one thing left that can
        // fail.
        session.PresentVisualFrame(inputs, 1.0 / 60.0, 0.0f);
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "native PICA scheduled presentation failed: PICA presentation execution began without a host frame");
    }
}

TEST(VisualPresentationSelection, TheLeftAddressWinsThenADifferentRightOne) {
    const auto transfer = [](std::uint64_t id) {
        TavroPicaDisplayTransferSubmission t;
        t.completion_id = id;
        return t;
    };
    struct Case {
        std::uint32_t left, right;
        bool rightMustBeNonZero;
        std::uint64_t expected;  // 0: none
    };
    // Address 0 has an entry too, so a framebuffer with no right address could match it by
    // accident. With the last flag false the pair 0x5000 and 0 finds transfer 3; with the flag
    // true the zero is skipped and nothing is found.
    const DisplayTransferMap map{{0x1000, transfer(1)}, {0x2000, transfer(2)}, {0, transfer(3)}};
    const Case cases[] = {
        {0x1000, 0x2000, false, 1}, {0x5000, 0x2000, false, 2}, {0x5000, 0x5000, false, 0},
        {0x5000, 0x6000, false, 0}, {0x5000, 0, false, 3},      {0x5000, 0, true, 0},
        {0x5000, 0x2000, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.left << " " << c.right << " " << c.rightMustBeNonZero);
        const auto* found = SelectScreenTransfer(map, NativeA32CtrFramebuffer{c.left, c.right, 0, 0}, c.rightMustBeNonZero);
        // Completion id 0 stands for no result, which is why the transfers in the map are numbered
        // from 1.
        EXPECT_EQ(found ? found->completion_id : 0, c.expected);
    }
}

TEST(VisualPresentationSelection, AFifthDestinationEvictsTheOldestAndRepeatsAreKeptOnce) {
    std::vector<std::uint32_t> destinations;
    // The list holds four. The repeated 2 keeps its old place, so after 4 it reads 1, 2, 3, 4;
    // then 5 pushes out 1, and the returning 1 pushes out 2, which leaves 3, 4, 5, 1. Had the
    // repeat moved 2 to the end, 3 would have gone instead.
    for (const std::uint32_t address : {1u, 2u, 3u, 2u, 4u, 5u, 1u}) NoteRecentScanoutDestination(destinations, address);
    EXPECT_EQ(destinations, (std::vector<std::uint32_t>{3, 4, 5, 1}));
}

TEST(VisualPresentationSelection, TheScreensComeFromTheOsServicesFramebuffers) {
    TavroNativeGame::NativeA32CtrHostServices services(TavroNativeGame::NativeA32CtrHostConfig{});
    VisualPresentationScreens screens = ReadVisualPresentationScreens(services);
    // The screens start forced black, with no framebuffer set.
    EXPECT_TRUE(screens.lcdForceBlack);
    EXPECT_FALSE(screens.top || screens.bottom);
    // Sets screen 0, which is read back as the top one. The bottom screen has to stay empty, so
    // one configured framebuffer does not make the other appear.
    ASSERT_TRUE(services.SetGspFramebuffer(0, 1, kTopLeft, kTopRight, 240 * 3, 1, 1));
    screens = ReadVisualPresentationScreens(services);
    ASSERT_TRUE(screens.top);
    EXPECT_EQ(screens.top->address_left, kTopLeft);
    EXPECT_EQ(screens.top->address_right, kTopRight);
    EXPECT_FALSE(screens.bottom);
}

TEST(VisualTransitionRecords, TheRecordAfterTheLimitEvictsTheFirstAndMembersKeepTheirOrder) {
    std::deque<VisualTransitionRecord> records;
    // Runs one step past the limit, so exactly one record is pushed out and the oldest one left is
    // that of host frame 2.
    for (std::uint32_t frame = 1; frame <= kVisualTransitionRecordLimit + 1; ++frame) {
        VisualTransitionRecord record;
        record.hostFrame = frame;
        AppendVisualTransitionRecord(records, record);
    }
    ASSERT_EQ(records.size(), kVisualTransitionRecordLimit);
    EXPECT_EQ(records.front().hostFrame, 2u);
    EXPECT_EQ(records.back().hostFrame, kVisualTransitionRecordLimit + 1);

    std::deque<VisualTransitionRecord> one(1);
    one[0].stats.matched_draws = 4;
    one[0].continuityThreshold = 0.5;
    one[0].continuous = true;
    // The ordered JSON type keeps members in the order they were inserted, whereas the default one
    // would sort the names. The full key list below therefore fixes the order in the output as
    // well as the names.
    const nlohmann::ordered_json json = VisualTransitionRecordsJson(one);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.at(0).items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "host_frame", "previous_sequence", "current_sequence", "matched_draws",
                        "strict_unique_matched_draws", "strict_ordinal_matched_draws",
                        "structural_ordinal_matched_draws", "pipeline_ordinal_matched_draws",
                        "changed_per_instance_vertex_draws", "changed_per_vertex_draws", "unmatched_previous_draws",
                        "unmatched_current_draws", "top_target_matched_draws", "matched_draw_coverage",
                        "median_normalized_continuous_delta", "p90_normalized_continuous_delta",
                        "continuity_threshold", "continuous"}));
    EXPECT_EQ(json.at(0).at("matched_draws"), 4);
    EXPECT_EQ(json.at(0).at("continuous"), true);
}

}  // namespace
