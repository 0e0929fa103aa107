// The top-screen gameplay HUD through the session's frames, over the interface-state fixture mapped
// into the mini-title's guest memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "lifecycle_bridge_fixture.h"
#include "recording_session_fixture.h"
#include "session_title_launch.h"
#include "tavro_native/session/tavro_native_a32_window.h"

namespace {

using TavroA32Window::NativeA32WindowSession;

class TopScreenHudFrameTest : public session_test::RecordingSessionTest {
protected:
    void TearDown() override {
        session.reset();
        RecordingSessionTest::TearDown();
    }

    NativeA32WindowSession& Start() {
        setenv("CORVANE_PARALLEL_PRESENTATION", "0", 1);
        launch = session_test::SessionTitleLaunch(Dir(), true);
        launch.args.maxSeconds = 60.0;
        session = std::make_unique<NativeA32WindowSession>(launch);
        session->Setup();
        session->refreshScheduler.emplace(60, TavroNativeGame::NativeSimulationCatchUpPolicy::DropExcess, 8);
        // Set-up ran in the default profile (the mini-title has no top-screen sites); the frame reads
        // the profile from the launch record.
        launch.uiProfile = TavroNativeGame::TavroUiProfile::TopScreen;
        return *session;
    }

    bool Frame() {
        nowNanoseconds += 1'000'000'000 / 60;
        const bool result = session->RunFrame();
        session->renderCommands.Drain();
        return result;
    }

    TavroNativeGameLaunch launch;
    std::unique_ptr<NativeA32WindowSession> session;
};

TEST_F(TopScreenHudFrameTest, EveryHostFrameQueuesTheHudUntilThePauseTopPageIsGone) {
    NativeA32WindowSession& s = Start();
    TavroNativeGame::test::LifecycleBridgeImage image(TAVRO_UI_STATE_DIR, s.process->Memory());
    // The lists are looked at as queued; drawing them is the interface renderer's part.
    s.uiRenderer.reset();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::uint64_t queued = s.interfaceBytesQueued;
        ASSERT_TRUE(Frame());
        EXPECT_FALSE(s.uiPrimitives[0].empty());
        EXPECT_GE(s.interfaceBytesQueued - queued, s.uiPrimitives[0].size() * sizeof(tavro::ui::UiPrimitive));
    }
    const std::uint64_t frames = s.uiBridge->Stats().shadow_presentation_frames;
    EXPECT_GE(frames, 3u);
    image.Put<std::uint32_t>(0x0055B490 + 4 * 2, 0);
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(s.uiPrimitives[0].empty());
    EXPECT_EQ(s.uiBridge->Stats().shadow_presentation_frames, frames);
}

}  // namespace
