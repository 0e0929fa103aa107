#include "fast/fast_mouse_state_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestWindow.h"
#include "fast/window/fast3d_window.h"
#include "tavro_test/scripted_window_backend_pair.h"
#include "vorn/Context.h"
#include "vorn/window/gui/Gui.h"
#include "vorn_test_support.h"

namespace {

class FastMouseStateManagerTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        manager_ = std::make_shared<Fast::FastMouseStateManager>();
        window_ = std::make_shared<vorn_test::TestWindow>(std::make_shared<Vorn::Gui>(), manager_);
        ASSERT_TRUE(context->InitWindow(window_));
        // The previous position is process-wide: start away from wherever an earlier test left it.
        window_->mousePos = {-12345, -12345};
        manager_->StartFrame();
    }

    // Still frames after a movement until the cursor hides; 0 when it did not within the limit.
    int StillFramesUntilHidden(int limit) {
        window_->mousePos.x += 1;
        manager_->StartFrame();
        window_->cursorVisibilityCalls.clear();
        for (int frame = 1; frame <= limit; ++frame) {
            manager_->StartFrame();
            if (!window_->cursorVisibilityCalls.empty() && !window_->cursorVisibilityCalls.back()) return frame;
        }
        return 0;
    }

    std::shared_ptr<Fast::FastMouseStateManager> manager_;
    std::shared_ptr<vorn_test::TestWindow> window_;
};

TEST_F(FastMouseStateManagerTest, KeepsTheBaseTicksUntilAFrameRateIsKnown) {
    EXPECT_EQ(manager_->GetCursorVisibilityTime(), 3u);
    EXPECT_EQ(StillFramesUntilHidden(1000), 181);
    EXPECT_EQ(manager_->GetCursorVisibilityTimeTicks(), 180u);
}

// With the application window as the framework's window, its target frame rate turns the seconds into
// frames.
class FastMouseStateManagerOnApplicationWindowTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendOpenGL, &made_);
        manager_ = std::make_shared<Fast::FastMouseStateManager>();
        window_ = std::make_shared<Fast::Fast3dWindow>(std::make_shared<Vorn::Gui>(), manager_);
        ASSERT_TRUE(context->InitWindow(window_));
        made_.backend->mouseX = -12345;
        manager_->StartFrame();
    }

    void TearDown() override {
        window_.reset();
        AppDirectoryTest::TearDown();
    }

    // Still frames after a movement until the cursor hides; 0 when it did not within the limit.
    int StillFramesUntilHidden(int limit) {
        made_.backend->mouseX += 1;
        manager_->StartFrame();
        for (int frame = 1; frame <= limit; ++frame) {
            made_.backend->cursorVisible = true;
            manager_->StartFrame();
            if (!made_.backend->cursorVisible) return frame;
        }
        return 0;
    }

    tavro_test::ScriptedWindowBackendPair made_;
    std::shared_ptr<Fast::FastMouseStateManager> manager_;
    std::shared_ptr<Fast::Fast3dWindow> window_;
};

TEST_F(FastMouseStateManagerOnApplicationWindowTest, SecondsBecomeFramesAtTheTargetRateOnEachReset) {
    window_->SetTargetFps(30);
    EXPECT_EQ(StillFramesUntilHidden(1000), 91);
    EXPECT_EQ(manager_->GetCursorVisibilityTimeTicks(), 90u);

    // A new time or rate takes effect at the next reset, that is the next movement.
    manager_->SetCursorVisibilityTime(2);
    window_->SetTargetFps(60);
    EXPECT_EQ(StillFramesUntilHidden(1000), 121);

    window_->SetTargetFps(0);
    EXPECT_EQ(StillFramesUntilHidden(1000), 1);
}

}  // namespace
