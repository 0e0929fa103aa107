// The session's refresh steps over real OS services and a guest process with nothing running.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/window/fast3d_window.h"
#include "fast/window/window_backend_pairs.h"
#include "tavro_native/guest/auxiliary/tavro_native_a32_registry.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_test/scripted_window_backend_pair.h"
#include "vorn/Context.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/window/gui/Gui.h"
#include "vorn_test_support.h"

namespace {

using TavroA32Window::NativeA32WindowSession;
using TavroNativeGame::NativeA32InputFrame;
using TavroNativeGame::TavroPicaCompositionDomain;

// Lies in the page at 0x588000 that Prepare maps on request; tests that leave the page out make
// this word unreadable.
constexpr std::uint32_t kGateWord = 0x588E3C;

// What the refresh reaches: the OS services, a process with no thread, the interface bridge and the
// DSP emulation over the DSP's shared memory (unless left out); optionally the page of the gameplay
// gate word.
void Prepare(NativeA32WindowSession& session, bool mapGateWord, bool mapDspMemory = true) {
    session.hostServices.emplace(TavroNativeGame::NativeA32CtrHostConfig{});
    session.process.emplace(TavroNativeGame::TavroNativeA32Registry(), *session.hostServices);
    // ASSERT_TRUE returns from this helper alone, so a failed mapping is recorded but the calling
    // test goes on.
    if (mapGateWord) {
        ASSERT_TRUE(session.process->Memory().MapRegion({"data", 0x588000, 0x1000, true, false, {}}, nullptr));
    }
    if (mapDspMemory) {
        ASSERT_TRUE(session.process->Memory().MapRegion({"ctr_dsp", 0x1FF00000, 0x80000, true, false, {}}, nullptr));
    }
    session.uiBridge.emplace(session.process->Memory());
    session.dsp.emplace(std::vector<TavroNativeGame::NativeA32DspPhysicalRegion>{});
}

// The DSP clock as the service leaves it once the guest started audio with frames due.
void PendDspFrames(NativeA32WindowSession& session, std::uint32_t frames) {
    // The clock is read, changed and written back, so the fields not named here keep the values
    // the service gave them.
    auto clock = session.hostServices->DspAudioFrames();
    clock.running = true;
    clock.pending_frames = frames;
    session.hostServices->SetDspAudioFrames(clock);
}

class SessionRefresh : public testing::Test {
protected:
    void Start(bool mapGateWord) { Prepare(session, mapGateWord); }
    // Needs Start(true) first, since the write fails while the page is unmapped.
    void SetGateWord(std::uint32_t value) { ASSERT_TRUE(session.process->Memory().Write32(kGateWord, value)); }

    TavroNativeGameLaunch launch;
    NativeA32WindowSession session{launch};
};

TEST_F(SessionRefresh, TheFirstRefreshOfAHostFrameReusesItsInputValuesAndLaterOnesReadThemAgain) {
    Start(true);
    SetGateWord(0);
    session.compositionMarker = TavroPicaCompositionDomain::Ui;
    bool touch = true;
    // The 7 differs from the 0 in guest memory, so finding it unchanged after the call proves that
    // refresh 0 did not read the word again.
    std::uint32_t gate = 7;
    bool gameplay = true;
    NativeA32InputFrame polled, frame;
    polled.buttons = 0x1;
    ASSERT_TRUE(session.SampleGuestRefreshInput(0, touch, gate, gameplay, polled, frame));
    EXPECT_TRUE(touch);
    EXPECT_EQ(gate, 7u);
    EXPECT_TRUE(gameplay);
    EXPECT_EQ(session.compositionMarker, TavroPicaCompositionDomain::Ui);
    EXPECT_EQ(frame.buttons, 0x1u);
    // The input is sampled and counted on refresh 0 as well; only the gate, the flags and the
    // marker are reused from the host frame.
    EXPECT_EQ(session.inputDiagnostics.sampled_frames, 1u);

    struct Case {
        std::uint32_t word;
        TavroPicaCompositionDomain marker;
    };
    // Gate words 0 and 1 mark the composition as Scene and 2 as Unknown. The Ui marker left from
    // above matches neither, so the first case already shows that the marker is rewritten.
    for (const Case c : {Case{0, TavroPicaCompositionDomain::Scene}, Case{1, TavroPicaCompositionDomain::Scene},
                         Case{2, TavroPicaCompositionDomain::Unknown}}) {
        SCOPED_TRACE(c.word);
        SetGateWord(c.word);
        // Both flags are set again for each case, so the false values checked below come from this
        // call and not from the previous round.
        touch = true;
        gameplay = true;
        ASSERT_TRUE(session.SampleGuestRefreshInput(1, touch, gate, gameplay, polled, frame));
        EXPECT_EQ(gate, c.word);
        EXPECT_EQ(session.compositionMarker, c.marker);
        // No gameplay presentation is active without the interface runtimes.
        EXPECT_FALSE(gameplay);
        EXPECT_FALSE(touch);
    }
}

TEST_F(SessionRefresh, AnUnreadableGateWordMeansNoGameplayAndAQuitRequestEndsTheRefreshes) {
    Start(false);
    session.compositionMarker = TavroPicaCompositionDomain::Scene;
    bool touch = false;
    std::uint32_t gate = 0;
    bool gameplay = true;
    NativeA32InputFrame polled, frame;
    ASSERT_TRUE(session.SampleGuestRefreshInput(2, touch, gate, gameplay, polled, frame));
    // All bits set stands for a failed read. The refresh still succeeds; it only drops the Scene
    // marker and the gameplay flag.
    EXPECT_EQ(gate, 0xFFFFFFFFu);
    EXPECT_EQ(session.compositionMarker, TavroPicaCompositionDomain::Unknown);
    EXPECT_FALSE(gameplay);

    polled.close_requested = true;
    // The quit request is honoured on refresh 0 too, and the polled frame is still copied out, so
    // the caller can see why the refreshes ended. This fixture attaches no window, so the path
    // also has to work without one.
    EXPECT_FALSE(session.SampleGuestRefreshInput(0, touch, gate, gameplay, polled, frame));
    EXPECT_TRUE(frame.close_requested);
}

// The application window over the recording window backend.
class SessionRefreshWindow : public vorn_test::AppDirectoryTest {
protected:
    // The order matters: the context needs its configuration, console variables and control deck
    // before the window, and the scripted backend must be registered before InitWindow, which
    // creates it and fills made_.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        context_ = Vorn::Context::CreateUninitializedInstance("Refresh Test", "rt", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        ASSERT_TRUE(context_->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>()));
        tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendOpenGL, &made_);
        window_ = std::make_shared<Fast::Fast3dWindow>(std::make_shared<Vorn::Gui>());
        ASSERT_TRUE(context_->InitWindow(window_));
        ASSERT_NE(made_.backend, nullptr);
        Prepare(session_, false);
        // The session gets a plain pointer, while window_ in the fixture shares ownership and
        // keeps the object alive.
        session_.window = window_.get();
    }
    // The session's pointer is cleared before the fixture lets go of the window, so it is not left
    // dangling; the base class tears down last because SetUp ran it first.
    void TearDown() override {
        session_.window = nullptr;
        window_.reset();
        made_ = {};
        AppDirectoryTest::TearDown();
    }

    Vorn::Context* context_ = nullptr;
    tavro_test::ScriptedWindowBackendPair made_;
    std::shared_ptr<Fast::Fast3dWindow> window_;
    TavroNativeGameLaunch launch_;
    NativeA32WindowSession session_{launch_};
};

// The first call shows that an ordinary refresh leaves the window running. The second raises the
// quit request on a later refresh, where it must both return false and stop the window.
TEST_F(SessionRefreshWindow, AQuitRequestClosesTheWindowAndEndsTheRefreshes) {
    bool touch = false, gameplay = false;
    std::uint32_t gate = 0;
    NativeA32InputFrame polled, frame;
    ASSERT_TRUE(session_.SampleGuestRefreshInput(0, touch, gate, gameplay, polled, frame));
    EXPECT_TRUE(window_->IsRunning());
    polled.close_requested = true;
    EXPECT_FALSE(session_.SampleGuestRefreshInput(1, touch, gate, gameplay, polled, frame));
    EXPECT_FALSE(window_->IsRunning());
}

TEST_F(SessionRefresh, TheWatchRangesAreArmedAgainWheneverSomethingClearedThem) {
    Start(true);
    // One watched range, so the expected count is 1 after each arming. The range lies inside the
    // mapped page.
    session.guestRangeWatch = {{0x588000, 0x588100}};
    bool touch = false, gameplay = false;
    std::uint32_t gate = 0;
    NativeA32InputFrame polled, frame;
    ASSERT_TRUE(session.SampleGuestRefreshInput(0, touch, gate, gameplay, polled, frame));
    EXPECT_EQ(session.process->Memory().RangeWatchRangeCount(), 1u);
    // Drops the ranges from guest memory, while the session keeps its own list and can arm them
    // again on the next sample.
    session.process->Memory().ClearRangeWatch();
    ASSERT_TRUE(session.SampleGuestRefreshInput(1, touch, gate, gameplay, polled, frame));
    EXPECT_EQ(session.process->Memory().RangeWatchRangeCount(), 1u);
    EXPECT_TRUE(session.process->Memory().range_watch_active);
    // A watch switched off with its ranges still held is armed again too.
    session.process->Memory().range_watch_active = false;
    // The count would still be 1 here, so the refresh cannot go by the count alone; it also has to
    // look at the active flag.
    ASSERT_TRUE(session.SampleGuestRefreshInput(1, touch, gate, gameplay, polled, frame));
    EXPECT_TRUE(session.process->Memory().range_watch_active);
}

// Runs with audio on and off, expecting the same samples, statistics and clock; only the count of
// suppressed frames differs.
TEST(SessionRefreshAudio, PendingDspFramesAreMixedAsSilenceUntilTheServicesRefuseTheirSignal) {
    for (const bool audioDisabled : {false, true}) {
        SCOPED_TRACE(audioDisabled);
        TavroNativeGameLaunch launch;
        launch.audioDisabled = audioDisabled;
        launch.audioPcmDump = "run.wav";
        NativeA32WindowSession session{launch};
        Prepare(session, false);
        bool gameplay = false;
        NativeA32InputFrame frame;
        for (int refresh = 0; refresh < 2; ++refresh) {
            // Running with two frames due, but nothing registered for the frame signal: the first
            // frame is mixed, its signal refused, and the second waits.
            PendDspFrames(session, 2);
            ASSERT_TRUE(session.UpdateGuestServicesForRefresh(gameplay, frame));
            // With nothing mixed the buffer would be empty, so 320 zeros show that one frame was
            // mixed, and that it was silent. Two frames would have given 640.
            EXPECT_EQ(session.refreshSamples, std::vector<std::int16_t>(320, 0));
        }
        // Two frames become due before each refresh, four in total, but each refresh stops after
        // one when its signal is refused.
        EXPECT_EQ(session.pcmStatistics.framesMixed, 2u);
        // Disabled audio does not skip the mixing: the frames are still counted as mixed, dumped
        // and included in the statistics.
        EXPECT_EQ(session.pcmStatistics.framesSuppressed, audioDisabled ? 2u : 0u);
        // The dump gathers both refreshes, 2 * 320 samples, which is 320 stereo frames, while
        // refreshSamples holds the latest refresh only.
        EXPECT_EQ(session.pcmDumpSamples, std::vector<std::int16_t>(640, 0));
        EXPECT_EQ(session.pcmStatistics.pcmStereoFrames, 320u);
        EXPECT_EQ(session.pcmStatistics.pcmNonzeroSamples, 0u);
        EXPECT_EQ(session.pcmStatistics.pcmPeak, 0);
        EXPECT_EQ(session.vblanksSignalled, 2u);
        // The first step adds 4'468'530 ticks and carries 56 sixtieths. The second has 268'111'912
        // / 60, which is 4'468'531, hence the extra 1.
        EXPECT_EQ(session.guestClock.nextVblankTick, 2 * 4'468'530u + 1);
        // The services' clock is moved to the same tick, so guest time and the vertical blank
        // schedule stay in step.
        EXPECT_EQ(session.hostServices->SystemTicks(), session.guestClock.nextVblankTick);
    }
}

// Here the DSP memory is left out on purpose. The failure arrives as an exception and not as a
// false return, which elsewhere means an orderly end of the refreshes.
TEST(SessionRefreshAudio, AFrameOverUnmappedSharedMemoryEndsTheRunWithTheDspMessage) {
    TavroNativeGameLaunch launch;
    NativeA32WindowSession session{launch};
    Prepare(session, false, false);
    PendDspFrames(session, 1);
    bool gameplay = false;
    NativeA32InputFrame frame;
    try {
        session.UpdateGuestServicesForRefresh(gameplay, frame);
        // Reached only if the call returns. The gtest failure is not a std::runtime_error unless
        // gtest is set to throw, so the handler below sees the mixer's exception.
        FAIL() << "the frame was mixed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native DSP HLE mix failed: native DSP shared memory is not mapped");
    }
    EXPECT_EQ(session.pcmStatistics.framesMixed, 0u);
}

TEST_F(SessionRefresh, WithNoPendingDspFrameNothingIsMixedAndTheStatisticsStay) {
    Start(false);
    bool gameplay = false;
    NativeA32InputFrame frame;
    ASSERT_TRUE(session.UpdateGuestServicesForRefresh(gameplay, frame));
    EXPECT_TRUE(session.refreshSamples.empty());
    EXPECT_EQ(session.pcmStatistics.framesMixed, 0u);
    // The FNV-1a starting value, which shows that no byte was hashed.
    EXPECT_EQ(session.pcmStatistics.pcmHash, 0xcbf29ce484222325ull);
    EXPECT_EQ(session.pcmStatistics.pcmStereoFrames, 0u);
    // A title that has not registered its interrupt queue yet is still refreshed.
    EXPECT_EQ(session.vblanksSignalled, 1u);
    // The vertical blank counts as signalled although no one could receive it; the services keep
    // it as undelivered.
    EXPECT_EQ(session.hostServices->UndeliveredVBlankCount(), 1u);
}

TEST_F(SessionRefresh, FreeCameraAxesFollowTheCStickAndARelativeSampleOutsideTheFreeCameraResetsThem) {
    Start(false);
    bool gameplay = false;
    NativeA32InputFrame frame;
    frame.c_stick_x = 40;
    frame.c_stick_y = -12;
    ASSERT_TRUE(session.UpdateGuestServicesForRefresh(gameplay, frame));
    EXPECT_EQ(session.dispatchState.freeCameraAxes.Peek(), (Quarrow::Input::AxisInputSample{40, -12, false}));
    // The stick values stay at 40 and -12 for the second refresh, so the empty sample that follows
    // is a real reset and not just a centred stick.
    frame.c_stick_relative = true;
    ASSERT_TRUE(session.UpdateGuestServicesForRefresh(gameplay, frame));
    EXPECT_EQ(session.dispatchState.freeCameraAxes.Peek(), Quarrow::Input::AxisInputSample{});
}

}  // namespace

namespace {

// Uses the latch function directly, without a session. The second call works on the latch left by
// the first, because a press is new only in relation to the buttons held before.
TEST(TopScreenLatch, HeldButtonsAreLatchedAndNewPressesStayUntilConsumed) {
    using Quarrow::Input::Button;
    TavroA32Window::TopScreenInputLatch latch;
    TavroNativeGame::TopScreenUiConfig config;
    NativeA32InputFrame frame;
    frame.buttons = static_cast<std::uint32_t>(Button::ZR) | static_cast<std::uint32_t>(Button::Left) |
                    static_cast<std::uint32_t>(Button::A);
    // X comes in through the first argument, while ZR and Left are only in the frame; the latch
    // ends up holding buttons from both.
    TavroA32Window::LatchTopScreenButtons(static_cast<std::uint32_t>(Button::X), frame, config, latch);
    EXPECT_EQ(latch.heldButtons, 0x8420u);  // ZR, X, Left; A is not latched
    EXPECT_EQ(latch.pressedButtons, 0x8420u);
    EXPECT_EQ(latch.preparedBytes, (std::array<std::uint8_t, 16>{0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}));

    // The observer consumed the presses; ZR stays held, Up is new, X was let go.
    latch.pressedButtons = 0;
    config.hud_layout = TavroNativeGame::TopScreenHudLayout::Restoration;
    frame.buttons = static_cast<std::uint32_t>(Button::ZR) | static_cast<std::uint32_t>(Button::Up);
    TavroA32Window::LatchTopScreenButtons(frame.buttons, frame, config, latch);
    // ZR is 0x8000 and Up is 0x0040. X and Left are gone because the held set is replaced on each
    // call and not accumulated.
    EXPECT_EQ(latch.heldButtons, 0x8040u);
    // ZR was already in the held set of the first call, so only Up counts as a new press.
    EXPECT_EQ(latch.pressedButtons, 0x0040u);
    EXPECT_EQ(latch.preparedBytes, (std::array<std::uint8_t, 16>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}));
}

}  // namespace

namespace {

// A scenario whose guest never becomes ready fails on its second refresh.
TEST(SessionRefreshScenario, AFailedStepEndsTheRunOnlyUnderStrict) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict);
        TavroNativeGameLaunch launch;
        launch.scenarioStrict = strict;
        NativeA32WindowSession session{launch};
        Prepare(session, false);
        // An empty contract and recipe are enough, as the guest has no running thread and the
        // scenario never gets past waiting for readiness.
        session.scenarioBootstrap.emplace(TavroNativeGame::NativeScenarioRuntimeContract{},
                                          TavroNativeGame::NativeScenarioRecipe{});
        bool gameplay = false;
        NativeA32InputFrame frame;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(session.UpdateGuestServicesForRefresh(gameplay, frame));
        // Set by hand between the two calls: at count 0 the scenario is still within its budget,
        // and at 1 it has used it up.
        session.refreshCount = 1;
        EXPECT_EQ(session.UpdateGuestServicesForRefresh(gameplay, frame), !strict);
        // The capture spans both calls, so the exact match also shows that the first refresh
        // printed nothing and that the message appears once, strict or not.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "tavro_native_game: structural scenario failed: native scenario did not become ready within its "
                  "frame budget\n");
        // A strict run ends before the clock of the failed refresh.
        EXPECT_EQ(session.vblanksSignalled, strict ? 1u : 2u);
    }
}

}  // namespace
