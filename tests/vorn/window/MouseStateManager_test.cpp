/*
 * Checks when the mouse state manager shows, hides, captures and releases the cursor. A test
 * window stands in for the real one: tests set its mousePos and captured fields, run StartFrame
 * once per simulated frame, and read back the visibility calls it recorded. Time is counted in
 * frames, so no test sleeps. The fixture builds a context with configuration, console variables
 * and window, in that order, and takes the manager from the window.
 */
#include "vorn/window/MouseStateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn/window/gui/Gui.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"

namespace {

using vorn_test::TestWindow;

// The smallest panel that can be added to the Gui: the tests need it only to be open or hidden, so
// it draws nothing. The inherited constructors take its name and flags.
class MousePanel : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

class MouseStateManagerTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        window_ = std::make_shared<TestWindow>();
        ASSERT_TRUE(context->InitWindow(window_));
        manager_ = window_->GetMouseStateManager();
        // The previous position is process-wide: start each test from a movement.
        window_->mousePos = {-12345, -12345};
        manager_->StartFrame();
        // Drops the calls made by setup and by the first frame, so each test sees only its own.
        window_->cursorVisibilityCalls.clear();
    }

    // The number of still frames until the cursor hides; 0 when it did not within the limit.
    int StillFramesUntilHidden(int limit) {
        // Looks at the latest recorded call only. A false left over from earlier would return 1 at
        // once, so move the mouse or clear the calls before using this.
        for (int frame = 1; frame <= limit; ++frame) {
            manager_->StartFrame();
            if (!window_->cursorVisibilityCalls.empty() && !window_->cursorVisibilityCalls.back()) return frame;
        }
        return 0;
    }

    // One frame with a changed position: it shows the cursor and restarts the countdown in full.
    void Move() {
        window_->mousePos.x += 1;
        manager_->StartFrame();
    }

    std::shared_ptr<TestWindow> window_;
    std::shared_ptr<Vorn::MouseStateManager> manager_;
};

TEST_F(MouseStateManagerTest, CursorHidesAfterTheTicksOfStillness) {
    for (const uint32_t ticks : {180u, 90u, 0u}) {
        SCOPED_TRACE(ticks);
        manager_->SetCursorVisibilityTimeTicks(ticks);
        Move();
        EXPECT_EQ(window_->cursorVisibilityCalls.back(), true);
        // The cursor hides on the frame after the ticks have run out: 180 ticks give 181 still
        // frames, and 0 ticks give 1.
        EXPECT_EQ(StillFramesUntilHidden(1000), static_cast<int>(ticks) + 1);
    }
}

TEST_F(MouseStateManagerTest, HiddenCursorStaysHiddenUntilTheMouseMoves) {
    manager_->SetCursorVisibilityTimeTicks(2);
    Move();
    ASSERT_EQ(StillFramesUntilHidden(10), 3);
    window_->cursorVisibilityCalls.clear();
    for (int frame = 0; frame < 100; ++frame) manager_->StartFrame();
    // Hiding is requested once, not on each still frame, so a hundred further frames add no call.
    EXPECT_TRUE(window_->cursorVisibilityCalls.empty());
    Move();
    EXPECT_EQ(window_->cursorVisibilityCalls, std::vector<bool>{true});
    EXPECT_EQ(StillFramesUntilHidden(10), 3);
}

TEST_F(MouseStateManagerTest, CaptureOrForcedVisibilityFreezesTheCountdown) {
    manager_->SetCursorVisibilityTimeTicks(5);
    for (const bool useCapture : {true, false}) {
        SCOPED_TRACE(useCapture ? "captured" : "forced visible");
        Move();
        // Uses up three of the five ticks. The 50 frames below must use none, which leaves two
        // ticks and then the hiding frame, so 3 rather than 6.
        for (int frame = 0; frame < 3; ++frame) manager_->StartFrame();
        if (useCapture) {
            window_->captured = true;
        } else {
            manager_->SetForceCursorVisibility(true);
        }
        window_->cursorVisibilityCalls.clear();
        for (int frame = 0; frame < 50; ++frame) manager_->StartFrame();
        EXPECT_TRUE(window_->cursorVisibilityCalls.empty());
        // Both switches are reset whichever was set, so the second round starts with neither in
        // force.
        window_->captured = false;
        manager_->SetForceCursorVisibility(false);
        // Two still frames were left when frozen.
        EXPECT_EQ(StillFramesUntilHidden(10), 3);
    }
}

TEST_F(MouseStateManagerTest, MovementWhileCapturedCountsAfterwards) {
    window_->captured = true;
    window_->mousePos.x += 40;
    // A captured frame makes no visibility call, but it must not swallow the 40-unit move either:
    // the first frame after release still has to notice it and show the cursor.
    manager_->StartFrame();
    EXPECT_TRUE(window_->cursorVisibilityCalls.empty());
    window_->captured = false;
    manager_->StartFrame();
    EXPECT_EQ(window_->cursorVisibilityCalls, std::vector<bool>{true});
}

TEST_F(MouseStateManagerTest, UpdateMouseCaptureReleasesWhileAPanelIsOpen) {
    manager_->SetCursorVisibilityTimeTicks(3);
    auto panel = std::make_shared<MousePanel>("", true, "Panel");
    window_->GetGui()->AddGuiWindow(panel);
    manager_->SetAutoCaptureMouse(true);
    window_->captured = true;
    // An open panel outweighs automatic capture, so the mouse is freed for the panel although
    // capture was requested.
    manager_->UpdateMouseCapture();
    EXPECT_FALSE(window_->captured);
    // The countdown restarted: the full ticks pass before hiding.
    EXPECT_EQ(StillFramesUntilHidden(10), 4);

    panel->Hide();
    // With the panel hidden, the same call captures again. Once automatic capture is off it
    // releases the mouse even though no panel is open.
    manager_->UpdateMouseCapture();
    EXPECT_TRUE(window_->captured);
    manager_->SetAutoCaptureMouse(false);
    manager_->UpdateMouseCapture();
    EXPECT_FALSE(window_->captured);
}

TEST_F(MouseStateManagerTest, ToggleCaptureOverrideTwiceRestores) {
    // The window starts uncaptured, so the first toggle captures and the second returns to the
    // starting state.
    manager_->ToggleMouseCaptureOverride();
    EXPECT_TRUE(window_->captured);
    manager_->ToggleMouseCaptureOverride();
    EXPECT_FALSE(window_->captured);
}

}  // namespace
