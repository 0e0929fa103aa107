#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "elf_title/elf_title_session.h"
#include "fast/rendering/pica_program_preparation_backend.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/unified_settings_requests.h"
#include "fast/window/fast3d_window.h"
#include "recording_session_fixture.h"
#include "session_title_launch.h"
#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"
#include "tavro_native/session/native_presentation_timing.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_framework.h"
#include "tavro_test/recording_session_framework.h"
#include "vorn/frontend/Frontend.h"
#include "vorn_test_support.h"

namespace {

using TavroA32Window::HostFrameCommand;
using TavroA32Window::HostFrameCommandRecord;
using TavroA32Window::NativeA32WindowSession;

tavro_test::ScriptedWindowBackendPair& Made() { return tavro_test::RecordingSessionFrameworkPair(); }

// A shader preparation that is done when the test says so.
class ScriptedPreparation : public Fast::Renderer3ds::PicaProgramPreparationBackend {
public:
    bool ready = false;
    void PrepareNativePicaPrograms(std::span<const Fast::Renderer3ds::PicaVertexArtifact>) override {}
    bool UsesAlwaysAvailablePrograms() const override { return false; }
    void RegisterTitlePassPrograms(std::span<const Fast::Renderer::PassShaderArtifact>) override {}
    Fast::Renderer3ds::PicaPreparationStatus PreparationStatus() const override {
        Fast::Renderer3ds::PicaPreparationStatus status;
        status.total_programs = 4;
        status.prepared_programs = ready ? 4 : 1;
        status.programs_ready = ready;
        status.upscaler_ready = true;
        return status;
    }
};

HostFrameCommandRecord Queued(HostFrameCommand command, bool counted = false) { return {command, counted, false}; }
HostFrameCommandRecord Ran(HostFrameCommand command) { return {command, false, true}; }

std::string Describe(const std::vector<HostFrameCommandRecord>& log) {
    static const char* const kNames[] = {"apply pacing policy", "observe presentation", "window frame start",
                                         "framebuffer begin",   "window end-frame",     "reset pacer deadline",
                                         "interface subsystem", "end of frame"};
    std::string text;
    for (const HostFrameCommandRecord& record : log) {
        text += kNames[static_cast<int>(record.command)];
        text += record.synchronous ? " (run)" : record.counted ? " (counted)" : "";
        text += "; ";
    }
    return text;
}

// The session's frames over the recording renderer, on a scripted host clock: every sleep advances it.
class HostFrameTest : public session_test::RecordingSessionTest {
protected:
    void TearDown() override {
        session.reset();
        RecordingSessionTest::TearDown();
    }

    // A set-up session; `worker` chooses the stream's mode.
    NativeA32WindowSession& Start(bool worker, std::uint32_t frames = 0) {
        setenv("CORVANE_PARALLEL_PRESENTATION", worker ? "1" : "0", 1);
        launch = session_test::SessionTitleLaunch(Dir(), true);
        launch.args.maxSeconds = 60.0;
        launch.args.frames = frames;
        session = std::make_unique<NativeA32WindowSession>(launch);
        session->Setup();
        // Room for catch-up bursts, so that a clock that kept running while held would show.
        session->refreshScheduler.emplace(60, TavroNativeGame::NativeSimulationCatchUpPolicy::DropExcess, 8);
        return *session;
    }

    // Advances the host clock, then runs one frame; the stream is drained afterwards.
    bool Frame(double seconds = 1.0 / 60.0) {
        nowNanoseconds += static_cast<std::int64_t>(seconds * 1e9);
        sleeps.clear();
        const bool result = session->RunFrame();
        session->renderCommands.Drain();
        return result;
    }

    NativeA32WindowSession& S() { return *session; }

    TavroNativeGameLaunch launch;
    std::unique_ptr<NativeA32WindowSession> session;
};

TEST_F(HostFrameTest, AFrameQueuesItsCommandsInOrderAndCountsTheFrame) {
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker" : "inline");
        if (worker) {
            TearDown();
            SetUp();
        }
        NativeA32WindowSession& s = Start(worker);
        ASSERT_TRUE(Frame());
        // The first frame's size differs from the cached one, so the begin runs synchronously.
        EXPECT_EQ(Describe(s.frameCommandLog),
                  Describe({Queued(HostFrameCommand::ObservePresentation), Queued(HostFrameCommand::WindowFrameStart),
                            Ran(HostFrameCommand::FramebufferBegin), Queued(HostFrameCommand::EndOfFrame, true)}));
        EXPECT_EQ(s.hostFrameNumber, 1u);
        EXPECT_EQ(s.framesPresented, 1u);
        EXPECT_EQ(s.refreshCount, 1u);  // the scheduler's first advance runs one refresh
        EXPECT_FALSE(s.frameNotStarted);

        Made().api->ClearCalls();
        ASSERT_TRUE(Frame());
        const HostFrameCommandRecord begin =
            worker ? Queued(HostFrameCommand::FramebufferBegin) : Ran(HostFrameCommand::FramebufferBegin);
        EXPECT_EQ(Describe(s.frameCommandLog),
                  Describe({Queued(HostFrameCommand::ObservePresentation), Queued(HostFrameCommand::WindowFrameStart),
                            begin, Queued(HostFrameCommand::EndOfFrame, true)}));
        // The begin's renderer calls in their order, at the window size.
        std::vector<std::string> begins;
        for (const std::string& call : Made().api->CallTexts()) {
            if (call.rfind("UpdateFramebufferParameters(0,", 0) == 0 || call.rfind("StartDrawToFramebuffer", 0) == 0 ||
                call.rfind("SetViewport", 0) == 0 || call.rfind("SetScissor", 0) == 0) {
                begins.push_back(call);
            }
        }
        EXPECT_EQ(begins, (std::vector<std::string>{"UpdateFramebufferParameters(0, 1280, 720, 1, false, true, true, true)",
                                                    "StartDrawToFramebuffer(0, 1)", "SetViewport(0, 0, 1280, 720)",
                                                    "SetScissor(0, 0, 1280, 720)"}));
        EXPECT_EQ(s.hostFrameNumber, 2u);
        EXPECT_EQ(s.framesPresented, 2u);
    }
}

// The top-screen profile always builds its HUD and touch-control lists; each goes to the interface
// renderer in a command of its own, before the end of the frame.
TEST_F(HostFrameTest, TheTopScreenProfileQueuesItsTwoInterfaceListsBeforeTheEndOfTheFrame) {
    NativeA32WindowSession& s = Start(true);
    // The mini-title has no top-screen sites, so set-up runs in the default profile; the frame reads
    // the profile from the launch record the session refers to.
    launch.uiProfile = TavroNativeGame::TavroUiProfile::TopScreen;
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Describe(s.frameCommandLog),
              Describe({Queued(HostFrameCommand::ObservePresentation), Queued(HostFrameCommand::WindowFrameStart),
                        Queued(HostFrameCommand::FramebufferBegin), Queued(HostFrameCommand::InterfaceSubsystem),
                        Queued(HostFrameCommand::InterfaceSubsystem), Queued(HostFrameCommand::EndOfFrame, true)}));
    // The lists are empty in this build: each command carries only its prepared textures.
    EXPECT_EQ(s.interfaceBytesQueued, 4 * sizeof(tavro::ui::UiPreparedTextures));
}

TEST_F(HostFrameTest, AWindowWithoutAFrameReadySleepsAndTouchesNeitherGuestNorRenderer) {
    NativeA32WindowSession& s = Start(true);
    ASSERT_TRUE(Frame());
    const std::uint64_t rounds = s.lastRunResult.rounds;
    const std::uint32_t refreshes = s.refreshCount;
    Made().api->ClearCalls();
    Made().backend->frameReady = false;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Frame(0.1));
        EXPECT_EQ(sleeps, std::vector<std::int64_t>{1});
        EXPECT_TRUE(s.frameCommandLog.empty());
    }
    EXPECT_TRUE(Made().api->Calls().empty());
    EXPECT_EQ(s.lastRunResult.rounds, rounds);
    EXPECT_EQ(s.refreshCount, refreshes);
    EXPECT_EQ(s.hostFrameNumber, 1u);
    Made().backend->frameReady = true;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s.hostFrameNumber, 2u);
}

TEST_F(HostFrameTest, NoDueRefreshPresentsWithoutRefreshAndThreeDueRunThreeThenPresentOnce) {
    NativeA32WindowSession& s = Start(false);
    ASSERT_TRUE(Frame());
    const std::uint32_t refreshes = s.refreshCount;
    const std::uint64_t rounds = s.lastRunResult.rounds;
    double presentation = s.phaseTimes[HostFramePhase::VisualPresentation];

    ASSERT_TRUE(Frame(0.001));
    EXPECT_EQ(s.refreshCount, refreshes);
    EXPECT_EQ(s.lastRunResult.rounds, rounds);  // the guest did not run
    EXPECT_GT(s.phaseTimes[HostFramePhase::VisualPresentation], presentation);  // but the frame presented
    presentation = s.phaseTimes[HostFramePhase::VisualPresentation];

    ASSERT_TRUE(Frame(3.2 / 60.0));
    EXPECT_EQ(s.refreshCount, refreshes + 3);
    EXPECT_GT(s.phaseTimes[HostFramePhase::VisualPresentation], presentation);
    EXPECT_EQ(s.hostFrameNumber, 3u);
}

TEST_F(HostFrameTest, TheStartScreenHoldsTheGuestAndRestoresTheRefreshClock) {
    NativeA32WindowSession& s = Start(true);
    ASSERT_TRUE(Frame());
    const std::uint32_t refreshes = s.refreshCount;
    SondrelFrontend::NativeFrontendEnabled = true;
    SondrelFrontend::StartupVisible = true;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(Frame(1.0 / 30.0));
        EXPECT_EQ(sleeps, std::vector<std::int64_t>{15});
        EXPECT_EQ(Describe(s.frameCommandLog),
                  Describe({Queued(HostFrameCommand::ObservePresentation), Queued(HostFrameCommand::WindowFrameStart),
                            s.frameCommandLog[2], Queued(HostFrameCommand::WindowEndFrame, true),
                            Queued(HostFrameCommand::ResetPacerDeadline)}));
    }
    EXPECT_EQ(s.refreshCount, refreshes);
    EXPECT_EQ(s.hostFrameNumber, 1u);
    EXPECT_EQ(s.framesPresented, 1u);

    SondrelFrontend::StartupVisible = false;
    ASSERT_TRUE(Frame(1.0 / 60.0 + 0.0005));
    EXPECT_EQ(s.refreshCount, refreshes + 1);  // no catch-up burst for the held time
    EXPECT_EQ(s.framesPresented, 2u);
}

TEST_F(HostFrameTest, ThePreparationHoldDrawsTheScreenAndDoesNotCount) {
    NativeA32WindowSession& s = Start(false, 3);
    ScriptedPreparation preparation;
    s.preparationBackend = &preparation;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Frame(1.0 / 30.0));
        EXPECT_EQ(sleeps, std::vector<std::int64_t>{15});
        ASSERT_FALSE(s.frameCommandLog.empty());
        EXPECT_EQ(s.frameCommandLog.back(), Queued(HostFrameCommand::ResetPacerDeadline));
    }
    EXPECT_EQ(s.refreshCount, 0u);
    EXPECT_EQ(s.hostFrameNumber, 0u);
    EXPECT_TRUE(Made().backend->running);  // held frames never reach the frame limit

    preparation.ready = true;
    ASSERT_TRUE(Frame(1.0 / 30.0));
    EXPECT_EQ(s.refreshCount, 1u);  // the first advance again, not the held time
    EXPECT_EQ(s.hostFrameNumber, 1u);
    EXPECT_EQ(s.preparationScreen->CurrentPhase(), TavroNativeGame::NativePreparationScreen::Phase::FirstFrames);
    // The frame limit counts frames that ran to the end.
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(Made().backend->running);
    testing::internal::GetCapturedStderr();
}

TEST_F(HostFrameTest, ABeginThatFindsNoFrameTakesTheBackendHoldNextFrame) {
    NativeA32WindowSession& s = Start(true);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    ASSERT_EQ(s.frameCommandLog[2], Queued(HostFrameCommand::FramebufferBegin));
    Made().api->activeFrame = false;
    // Queued: the frame goes on and counts; its commands find no frame.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s.frameCommandLog[2], Queued(HostFrameCommand::FramebufferBegin));
    EXPECT_TRUE(s.frameNotStarted);
    EXPECT_TRUE(s.forceSynchronousFrameBegin.load());
    EXPECT_EQ(s.hostFrameNumber, 3u);
    const std::uint32_t refreshes = s.refreshCount;

    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Frame(1.0 / 30.0));
        EXPECT_EQ(Describe(s.frameCommandLog),
                  Describe({Queued(HostFrameCommand::ObservePresentation), Queued(HostFrameCommand::WindowFrameStart),
                            Ran(HostFrameCommand::FramebufferBegin), Queued(HostFrameCommand::WindowEndFrame, true),
                            Queued(HostFrameCommand::ResetPacerDeadline)}));
        EXPECT_EQ(sleeps, std::vector<std::int64_t>{10});
    }
    EXPECT_EQ(s.hostFrameNumber, 3u);
    EXPECT_EQ(s.refreshCount, refreshes);

    Made().api->activeFrame = true;
    ASSERT_TRUE(Frame(1.0 / 60.0 + 0.0005));
    EXPECT_EQ(s.frameCommandLog[2], Ran(HostFrameCommand::FramebufferBegin));  // still forced once
    EXPECT_FALSE(s.frameNotStarted);
    EXPECT_EQ(s.hostFrameNumber, 4u);
    // This frame's own time with the phase carried from before the holds; the held time would owe
    // eight more.
    EXPECT_GE(s.refreshCount, refreshes + 1);
    EXPECT_LE(s.refreshCount, refreshes + 2);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s.frameCommandLog[2], Queued(HostFrameCommand::FramebufferBegin));
}

TEST_F(HostFrameTest, ASizeOrSettingsRevisionChangeBeginsSynchronouslyAndModeThreeUnpacesThePacer) {
    NativeA32WindowSession& s = Start(true);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s.frameCommandLog[2], Queued(HostFrameCommand::FramebufferBegin));
    EXPECT_TRUE(s.refreshPacer->Enabled());

    Made().backend->width = 1600;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s.frameCommandLog[2], Ran(HostFrameCommand::FramebufferBegin));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s.frameCommandLog[2], Queued(HostFrameCommand::FramebufferBegin));

    Fast::Tavro::GraphicsSettings settings = Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
    settings.Preset = Fast::Tavro::GraphicsPreset::Custom;
    settings.FrameRate.Mode = Fast::Tavro::FrameRateMode::Uncapped;
    settings.Presentation.VSync = true;
    ASSERT_TRUE(Fast::Tavro::GraphicsSettingsRuntime::Instance().Apply(settings, false).Accepted());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s.frameCommandLog.front(), Queued(HostFrameCommand::ApplyPacingPolicy));
    EXPECT_EQ(s.frameCommandLog[3], Ran(HostFrameCommand::FramebufferBegin));
    EXPECT_FALSE(s.refreshPacer->Enabled());
    EXPECT_EQ(s.refreshPacer->TargetRateHz(), 0u);
    EXPECT_EQ(s.pacingPolicy.targetRateHz, 0u);
    EXPECT_FALSE(s.pacingPolicy.paced);
    // The same policy again queues nothing more.
    ASSERT_TRUE(Frame());
    EXPECT_NE(s.frameCommandLog.front(), Queued(HostFrameCommand::ApplyPacingPolicy));
}

// The savestate keys as the window's key callbacks bring them, tapped within one host frame: each press
// acts in the order it was made, one a frame (a load right after a save loads that save), and a Shift
// chord let go before the frame polls still adds the settings. Keys held on ask once.
TEST_F(HostFrameTest, SavestateKeysActInTheOrderPressedWithTheShiftOfTheirPress) {
    NativeA32WindowSession& s = Start(false);
    // A state to load: the recording renderer answers the capture and the reset.
    Made().api->Accept("CapturePicaColorTargets");
    Made().api->Accept("ResetPicaState");
    Made().api->capturedColorTargets.emplace();
    const std::filesystem::path state = Dir() / "last.tavrosav";
    ASSERT_EQ(s.SaveState(state, false, nullptr), TavroA32Window::SaveStateOutcome::Saved) << s.savestateStatus;
    std::string error;
    ASSERT_TRUE(s.savestateLibrary->SetDirectory(Dir() / "states", &error)) << error;
    ASSERT_TRUE(Frame());

    constexpr int kF5 = TavroA32Window::kSaveStateKey;
    constexpr int kF8 = TavroA32Window::kLoadStateKey;
    constexpr int kShift = TavroA32Window::kLeftShiftKey;
    constexpr const char* kNoSettings = "\nthis state has no saved settings; current settings kept";
    struct Key {
        int code;
        bool down;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;       // before one frame, in this order
        std::vector<std::string> outcomes;  // a new state's name as "<new>"
    };
    const Case cases[] = {
        {"F5 then F8", {{kF5, true}, {kF5, false}, {kF8, true}, {kF8, false}},
         {"State saved: <new>", "State loaded: <new>"}},
        {"F8 then F5", {{kF8, true}, {kF8, false}, {kF5, true}, {kF5, false}},
         {"State loaded: last.tavrosav", "State saved: <new>"}},
        {"Shift+F5 let go before the poll", {{kShift, true}, {kF5, true}, {kF5, false}, {kShift, false}},
         {"State and settings saved: <new>"}},
        {"Shift+F8 let go before the poll", {{kShift, true}, {kF8, true}, {kF8, false}, {kShift, false}},
         {std::string("State and settings loaded: last.tavrosav") + kNoSettings}},
        {"F8 and Shift+F5 held on", {{kF8, true}, {kShift, true}, {kF5, true}},
         {"State loaded: last.tavrosav", "State and settings saved: <new>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.savestateLibrary->SetLastState(state);
        for (const Key& key : c.keys) {
            if (key.down) {
                Fast::Fast3dWindow::KeyDown(key.code);
            } else {
                Fast::Fast3dWindow::KeyUp(key.code);
            }
        }
        // One outcome a frame at most: the outcomes in the order the frames reported them.
        std::vector<std::string> outcomes;
        std::string made;
        std::chrono::steady_clock::time_point reported = s.savestateLibrary->LastOutcome()
                                                             ? s.savestateLibrary->LastOutcome()->reportedAt
                                                             : std::chrono::steady_clock::time_point{};
        for (int frame = 0; frame < 6; ++frame) {
            ASSERT_TRUE(Frame());
            const std::optional<TavroNativeGame::SavestateOutcome> outcome = s.savestateLibrary->LastOutcome();
            if (!outcome || outcome->reportedAt == reported) continue;
            reported = outcome->reportedAt;
            std::string message = outcome->message;
            // The name a save took, the same wherever it is named again.
            const std::size_t name = message.find(": ") + 2;
            const std::size_t nameEnd = std::min(message.find('\n'), message.size());
            const std::string file = message.substr(name, nameEnd - name);
            if (file != "last.tavrosav") {
                if (made.empty()) made = file;
                message.replace(name, nameEnd - name, file == made ? "<new>" : "<another>");
            }
            EXPECT_TRUE(outcome->succeeded) << message;
            outcomes.push_back(message);
        }
        EXPECT_EQ(outcomes, c.outcomes);
        EXPECT_FALSE(s.savestateLibrary->TakeRequest());
        Fast::Fast3dWindow::AllKeysUp();
    }
}

// START's keys tapped in play as a player taps them (down two frames, up three): the run counts every
// press the polls saw in each profile. The default profile hands each to the title; the frontend's takes
// each for its settings toggle, and the title gets none.
TEST_F(HostFrameTest, EveryStartPressThePollsSeeIsCountedWhateverTakesItAfterwards) {
    using TavroNativeGame::TavroUiProfile;
    NativeA32WindowSession& s = Start(false);
    constexpr int kTab = 0x0F;
    constexpr int kBackSpace = 0x0E;
    struct Case {
        const char* name;
        TavroUiProfile profile;
        int key;
        bool reachesTitle;
    };
    const Case cases[] = {
        {"default profile, Tab", TavroUiProfile::Tavro, kTab, true},
        {"default profile, BackSpace", TavroUiProfile::Tavro, kBackSpace, true},
        {"frontend profile, Tab", TavroUiProfile::Halvoric, kTab, false},
        {"frontend profile, BackSpace", TavroUiProfile::Halvoric, kBackSpace, false},
    };
    ASSERT_TRUE(Frame());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch.uiProfile = c.profile;
        const std::uint64_t edges = s.dispatchState.startLatch.edges_observed;
        const std::uint32_t titleFrames = s.inputDiagnostics.button_frames;
        for (int press = 0; press < 3; ++press) {
            Fast::Fast3dWindow::KeyDown(c.key);
            ASSERT_TRUE(Frame());
            ASSERT_TRUE(Frame());
            Fast::Fast3dWindow::KeyUp(c.key);
            for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(Frame());
            EXPECT_EQ(Fast::Tavro::TakeUnifiedSettingsToggleRequest(), !c.reachesTitle) << "press " << press;
        }
        EXPECT_EQ(s.dispatchState.startLatch.edges_observed - edges, 3u);
        EXPECT_EQ(s.inputDiagnostics.button_frames > titleFrames, c.reachesTitle) << s.inputDiagnostics.button_frames;
        EXPECT_FALSE(s.dispatchState.startLatch.edge_pending);
    }
    launch.uiProfile = TavroUiProfile::Tavro;
    Fast::Fast3dWindow::AllKeysUp();
}

// The frame limit closes the window after the limit's frames, with a safety limit in seconds.
TEST_F(HostFrameTest, TheFrameLimitClosesTheWindowAfterItsFrames) {
    NativeA32WindowSession& s = Start(true, 120);
    int frames = 0;
    while (Made().backend->running && frames < 1000) {
        ASSERT_TRUE(Frame(1.0 / 60.0));
        ++frames;
    }
    EXPECT_EQ(frames, 120);
    EXPECT_EQ(s.framesPresented, 120u);
    EXPECT_EQ(s.hostFrameNumber, 120u);
    EXPECT_GE(s.refreshCount, 100u);
}

}  // namespace

namespace {

// The interface command draws only into a started frame. A texture that cannot be resolved (the
// atlas without a pack) costs only its quads; a failure of the drawing itself ends the run.
TEST_F(HostFrameTest, TheInterfaceCommandSkipsAMissingTextureButEndsTheRunOnADrawFailure) {
    NativeA32WindowSession& s = Start(false);
    ASSERT_TRUE(s.uiRenderer);
    std::vector<tavro::ui::UiPrimitive> list(2);
    list[0].texture.semantic = "tavro/topscreen/3.0/ui_atlas";
    list[0].destination = {0.0f, 0.0f, 32.0f, 32.0f};
    list[1].destination = {40.0f, 0.0f, 16.0f, 16.0f};
    const auto draws = [] {
        int count = 0;
        for (const std::string& name : Made().api->CallNames()) count += name == "DrawTriangles";
        return count;
    };

    s.frameNotStarted = true;
    EXPECT_NO_THROW(s.InterfaceSubsystemCommand(list, s.uiRenderer->PrepareTextures(list), 1280, 720)());
    EXPECT_EQ(draws(), 0);
    s.frameNotStarted = false;
    EXPECT_NO_THROW(s.InterfaceSubsystemCommand({}, {}, 1280, 720)());

    int solid = 0;
    Made().api->createdShader = reinterpret_cast<Fast::ShaderProgram*>(&solid);
    Made().api->ClearCalls();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_NO_THROW(s.InterfaceSubsystemCommand(list, s.uiRenderer->PrepareTextures(list), 1280, 720)());
    }
    EXPECT_EQ(draws(), 3);
    EXPECT_EQ(s.uiRenderer->Stats().texture_failures, 1u);
    ASSERT_TRUE(Frame());

    Made().api->createdShader = nullptr;
    try {
        s.InterfaceSubsystemCommand(list, s.uiRenderer->PrepareTextures(list), 1280, 720)();
        FAIL() << "a failed draw was taken as drawn";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "integrated Varmo UI presentation failed: renderer could not create the UI shader");
    }
    Made().api->createdShader = nullptr;
}

// A new composition or a new interpolation decision starts the interpolation over as a run started
// with it would: the kept visual frames and the continuity tracker's accepted steps are dropped, and
// a new composition also starts a new history epoch. A policy that changes neither keeps them.
TEST_F(HostFrameTest, ApplyingAPacingPolicyStartsTheInterpolationOverOnANewCompositionOrDecision) {
    NativeA32WindowSession& s = Start(false);
    const std::uint64_t epoch = s.historyEpoch;
    const bool interpolation = s.visualInterpolationEnabled;
    Fast::Tavro::PresentationPacingPolicy policy = TavroA32Window::ResolvePresentationPacingPolicy(1);
    const Fast::Renderer3ds::PicaFrameCompositionPolicy composition = s.ResolveFrameCompositionPolicy(policy);
    const auto keepHistory = [&s] {
        s.latestVisualFrame.emplace();
        TavroNativeGame::TavroPicaVisualTransitionStats accepted;
        accepted.top_target_matched_draws = 1;
        accepted.matched_draw_coverage = 1.0;
        ASSERT_TRUE(s.continuityTracker.Accept(accepted));
    };
    struct Case {
        const char* name;
        bool newDecision;
        bool newComposition;
        std::uint64_t epochAdvance;
    };
    const Case cases[] = {
        {"neither", false, false, 0},
        {"a new composition", false, true, 1},
        {"a new decision", true, false, 0},
    };
    bool decision = interpolation;
    std::uint64_t expectedEpoch = epoch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keepHistory();
        if (c.newDecision) decision = !decision;
        s.ApplyPacingPolicyCommand(policy, composition, decision, c.newComposition)();
        expectedEpoch += c.epochAdvance;
        EXPECT_EQ(s.historyEpoch, expectedEpoch);
        const bool kept = !c.newDecision && !c.newComposition;
        EXPECT_EQ(s.latestVisualFrame.has_value(), kept);
        EXPECT_EQ(s.continuityTracker.CaptureState().size(), kept ? 1u : 0u);
        EXPECT_EQ(s.visualInterpolationEnabled, decision);
        EXPECT_EQ(s.refreshPacer->TargetRateHz(), 60u);
        EXPECT_EQ(s.frameCompositionPolicy.presentationRateHz, composition.presentationRateHz);
        s.continuityTracker = {};
    }
}

}  // namespace
