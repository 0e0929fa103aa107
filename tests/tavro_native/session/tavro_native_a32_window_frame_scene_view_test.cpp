// The session's dependency flush over the real scheduler and the recording rendering API.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_test/machine_wait.h"
#include "tavro_test/recording_gfx_rendering_api.h"

namespace {

using TavroNativeGame::NativeRenderCommandStream;
using TavroNativeGame::TavroPicaDisplayTransferSubmission;
using TavroNativeGame::TavroPicaVulkanDrawPlan;

// The scheduler and command stream are the session's real ones; only the rendering API is replaced
// by a recorder, whose call list shows what was executed.
class DependencyFlush : public testing::Test {
protected:
    DependencyFlush() : session(launch) {
        session.renderingApi = &renderer;
        renderer.Accept("SetPinnedPicaTextureCopies");
        // Opens the presentation before any test captures work into it.
        session.presentationScheduler.BeginPresentation(1);
    }

    // One draw and a texture copy after it that the guest still waits for.
    void AwaitCopy() {
        TavroPicaVulkanDrawPlan plan;
        plan.submission_id = 1;
        session.presentationScheduler.Capture(std::move(plan));
        TavroPicaDisplayTransferSubmission copy;
        copy.completion_id = 2;
        // The copy names draw 1 as its predecessor, so completing it requires that draw to run
        // first.
        copy.after_draw_submission_id = 1;
        copy.texture_copy_bytes = 0x100;
        // The interrupt is what the guest waits for, and so what makes this copy a dependency to
        // flush.
        copy.signal_interrupt = true;
        session.presentationScheduler.Capture(copy);
    }

    TavroNativeGameLaunch launch;
    TavroA32Window::NativeA32WindowSession session;
    tavro_test::RecordingGfxRenderingAPI renderer;
};

TEST_F(DependencyFlush, WithoutWorkNothingRunsAndTheStreamIsNotDrained) {
    // Worker mode lets the submitted command stay unfinished while the test thread goes on; run
    // inline, it would block inside Submit.
    session.renderCommands.SetMode(NativeRenderCommandStream::Mode::Worker);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool ran = false;
    session.renderCommands.Submit(
        [released, &ran] {
            // The wait is bounded, so an unwanted drain ends in a failed expectation and not in a
            // hang.
            released.wait_for(tavro_test::MachineBound(std::chrono::seconds(5)));
            ran = true;
        },
        false);
    EXPECT_FALSE(session.FlushNativeDependencies());
    EXPECT_FALSE(ran);  // a drain would have waited for the command
    // Released before the drain, which would otherwise sit out the whole wait.
    release.set_value();
    session.renderCommands.Drain();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(renderer.Calls().empty());
    session.renderCommands.SetMode(NativeRenderCommandStream::Mode::Inline);
}

// The awaited copy is then completed without running (see the frame presentation tests); with no guest
// here that completion is refused.
TEST_F(DependencyFlush, WithoutAnActiveFrameTheStreamDrainsAndNothingExecutes) {
    AwaitCopy();
    session.frameNotStarted = true;
    session.renderCommands.SetMode(NativeRenderCommandStream::Mode::Worker);
    bool ran = false;
    session.renderCommands.Submit([&ran] { ran = true; }, false);
    testing::internal::CaptureStderr();
    EXPECT_THROW(session.FlushNativeDependencies(), std::runtime_error);
    testing::internal::GetCapturedStderr();
    // The flush threw, yet the queued command has run, so the drain comes before the refused
    // completion.
    EXPECT_TRUE(ran);
    EXPECT_TRUE(renderer.Calls().empty());
    session.renderCommands.SetMode(NativeRenderCommandStream::Mode::Inline);
}

TEST_F(DependencyFlush, WorkExecutesOnceWithoutPresenting) {
    AwaitCopy();
    EXPECT_TRUE(session.FlushNativeDependencies());
    const std::vector<std::string> names = renderer.CallNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "SubmitPicaDraw"), names.end());
    // A flush in the middle of a frame executes draws but must not publish a frame sample, which
    // belongs to presenting.
    EXPECT_EQ(std::find(names.begin(), names.end(), "PublishPicaFrameTemporalSample"), names.end());
    EXPECT_FALSE(session.FlushNativeDependencies());  // the work is done
}

TEST_F(DependencyFlush, AFailedExecutionCarriesTheSchedulersMessage) {
    AwaitCopy();
    renderer.Refuse("SubmitPicaDraw", "draw refused");
    try {
        session.FlushNativeDependencies();
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        // rfind with position 0 returns 0 only when the message starts with this prefix; the text
        // after it is left open.
        EXPECT_EQ(std::string(error.what()).rfind("native PICA dependency flush failed: ", 0), 0u) << error.what();
    }
}

}  // namespace
