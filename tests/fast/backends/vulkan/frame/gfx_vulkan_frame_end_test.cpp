/*
 * Puts the renderer's presentation transaction through its outcomes on a small window, then checks
 * what publishing a scene view stores. A transaction is refused with nothing touched, adopts a
 * window that already matches, or rebuilds the swap chain. When a change fails, the renderer goes
 * back to the last applied state, and if that fails too it throws. The tests read the outcome from
 * the returned flag, the error text, the swap chain handle and the log. The scene-view runtime is
 * one shared instance, so its test resets it at both ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/records/title_presentation_settings_view.h"
#include "fast/records/title_scene_view_submission.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "gfx_vulkan_test_access.h"

namespace Fast {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vulkan_backend_test::ScopedEnv;
using Access = GfxRenderingAPIVulkanTestAccess;
using View = Tavro::TitlePresentationSettingsView;

// Bad sizes or modes and a call made during a recording frame give this same text, so the tests
// must tell the causes apart by their inputs.
constexpr const char* kInvalid = "invalid or unsafe TAVRO presentation-settings transaction";
// Follows the reason for the failure when the rollback succeeded.
constexpr const char* kRestored = "; previous presentation settings restored";

// Transactions on a 320 x 240 window, driven directly rather than through frame start.
class GfxVulkanPresentationTest : public vulkan_backend_test::BackendRendererTest {
protected:
    void SetUp() override {
        BackendRendererTest::SetUp();
        // Frames here must not apply the process-wide settings.
        renderer_->SetPresentationSettingsHeld(true);
        // Drops what set-up logged, so that a later search for a swap chain line sees just what
        // the test itself caused.
        TakeLog();
    }

    // The window as it is, adopted as the first applied state.
    void AdoptWindow() {
        std::string error;
        ASSERT_TRUE(renderer_->ApplyPresentationSettings(View{0, 320, 240, 1, 0}, &error)) << error;
        ASSERT_TRUE(Access::AppliedPresentationKnown(*renderer_));
    }

    // Members are built before SetUp runs, so these values are in place while the base class sets
    // up, and they are undone after TearDown. A null value leaves the variable unset.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv noPresent_{"CORVANE_BENCHMARK_NO_PRESENT", nullptr};
    ScopedEnv injected_{"TAVRO_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY", nullptr};
};

TEST_F(GfxVulkanPresentationTest, UnsafeTransactionsChangeNothing) {
    const VkSwapchainKHR built = Access::Swapchain(*renderer_);
    // AdoptWindow shows that 320 x 240 is accepted, so the first two views are one pixel short in
    // one direction each. The third has an unknown mode at a good size, the fourth no size at all.
    const View views[] = {{0, 319, 240, 1, 1}, {0, 320, 239, 1, 1}, {3, 1280, 720, 1, 1}, {1, 0, 0, 1, 0}};
    for (const View& view : views) {
        std::string error;
        EXPECT_FALSE(renderer_->ApplyPresentationSettings(view, &error)) << view.width << "x" << view.height;
        EXPECT_EQ(error, kInvalid);
        // The error pointer is optional: a refusal without one must still return false and not
        // write through null.
        EXPECT_FALSE(renderer_->ApplyPresentationSettings(view, nullptr));
    }
    // A valid view while a frame is recording.
    renderer_->StartFrame();
    ASSERT_TRUE(renderer_->HasActiveFrame());
    std::string error;
    // 400 x 300 is accepted between frames, so the refusal here comes from the open frame.
    EXPECT_FALSE(renderer_->ApplyPresentationSettings(View{0, 400, 300, 1, 1}, &error));
    EXPECT_EQ(error, kInvalid);
    renderer_->EndFrame();
    renderer_->FinishRender();

    EXPECT_EQ(Access::Swapchain(*renderer_), built);
    // Vulkan may hand out an old handle value again, so an equal handle alone does not rule out a
    // rebuild; the missing log line does.
    EXPECT_THAT(TakeLog(), Not(HasSubstr("TAVRO Vulkan swapchain:")));
    std::uint32_t width = 0, height = 0;
    std::int32_t x = 0, y = 0;
    window_->GetDimensions(&width, &height, &x, &y);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
}

TEST_F(GfxVulkanPresentationTest, TheWindowAsItIsIsAdoptedWithoutARebuild) {
    const VkSwapchainKHR built = Access::Swapchain(*renderer_);
    AdoptWindow();
    EXPECT_EQ(Access::Swapchain(*renderer_), built);
    EXPECT_THAT(TakeLog(), Not(HasSubstr("TAVRO Vulkan swapchain:")));
    // The array holds the view's first three values: mode, width and height.
    EXPECT_EQ(Access::AppliedPresentation(*renderer_), (std::array<std::uint32_t, 3>{0, 320, 240}));
    // Asking again for what is applied touches nothing.
    EXPECT_TRUE(renderer_->ApplyPresentationSettings(View{0, 320, 240, 1, 1}, nullptr));
    EXPECT_THAT(TakeLog(), Not(HasSubstr("TAVRO Vulkan swapchain:")));
}

TEST_F(GfxVulkanPresentationTest, AFirstViewUnlikeTheWindowIsAppliedAndTheInjectedFailureWaitsForAKnownState) {
    // The failure is armed, yet the call below succeeds, because there is no applied state to
    // return to until a first view has gone through.
    ScopedEnv injected("TAVRO_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY", "1");
    std::string error;
    EXPECT_TRUE(renderer_->ApplyPresentationSettings(View{0, 400, 300, 0, 0}, &error)) << error;
    EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan swapchain: "));
    EXPECT_EQ(Access::AppliedPresentation(*renderer_), (std::array<std::uint32_t, 3>{0, 400, 300}));
    // The view's fourth value was 0, which reaches the renderer as the vsync request.
    EXPECT_FALSE(Access::VsyncRequested(*renderer_));
}

TEST_F(GfxVulkanPresentationTest, FailedChangesRollBackToThePreviousState) {
    struct Case {
        View view;
        const char* injected;
        std::string error;
    };
    const Case cases[] = {
        {View{0, 400, 300, 1, 1}, "1", std::string("injected presentation transaction failure") + kRestored},
        // Far beyond any mode the virtual screen has.
        {View{2, 4000, 3000, 1, 1}, nullptr, std::string("SDL rejected the requested exclusive display mode") + kRestored},
    };
    for (const Case& c : cases) {
        ScopedEnv injected("TAVRO_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY", c.injected);
        // Gives the rollback a known state to return to. On the second pass the window is back at
        // 320 x 240, so this asks for what is already applied.
        AdoptWindow();
        std::string error;
        EXPECT_FALSE(renderer_->ApplyPresentationSettings(c.view, &error)) << c.error;
        EXPECT_EQ(error, c.error);
        // The rollback itself is never failed on purpose, and it rebuilt the swap chain.
        EXPECT_TRUE(Access::AppliedPresentationKnown(*renderer_));
        EXPECT_EQ(Access::AppliedPresentation(*renderer_), (std::array<std::uint32_t, 3>{0, 320, 240})) << c.error;
        // A rebuild still pending would mean that the rollback had only been put off to the next
        // frame.
        EXPECT_FALSE(Access::RecreatePending(*renderer_));
        EXPECT_FALSE(window_->IsFullscreen());
        // Frames go on.
        renderer_->StartFrame();
        EXPECT_TRUE(renderer_->HasActiveFrame());
        renderer_->EndFrame();
        renderer_->FinishRender();
    }
}

TEST_F(GfxVulkanPresentationTest, AFailedRollbackThrowsBothReasons) {
    AdoptWindow();
    // Without a window no swap chain can be built, neither for the change nor for its rollback.
    GfxWindowBackendSDL2 gone;
    // The renderer now points at a local object, so the real window must be put back before this
    // test returns.
    Access::Window(*renderer_) = &gone;
    try {
        renderer_->ApplyPresentationSettings(View{0, 400, 300, 1, 1}, nullptr);
        // Records the failure without leaving the test, so the window is still restored below.
        ADD_FAILURE() << "a failed rollback was not thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "TAVRO presentation apply failed: swapchain recreation did not produce usable images; rollback "
                     "failed: swapchain recreation did not produce usable images");
    }
    Access::Window(*renderer_) = window_.get();
    renderer_->StartFrame();
    EXPECT_TRUE(renderer_->HasActiveFrame()) << "the next frame rebuilds the swap chain";
    renderer_->EndFrame();
    renderer_->FinishRender();
}

TEST(PublishSceneView, TheSourceIdentityAndTheCameraChoice) {
    GfxRenderingAPIVulkan renderer(nullptr);
    Tavro::SceneViewRuntime& runtime = Tavro::SceneViewRuntime::Instance();
    runtime.Reset();

    Tavro::TitleSceneViewSubmission view;
    view.source_block = 0x2FDE9C;
    view.source_return = 0x2FE010;
    view.left = -1.0f;
    view.right = 1.0f;
    view.bottom = -0.6f;
    view.top = 0.6f;
    view.near = 1.0f;
    view.far = 100.0f;

    struct Step {
        std::uint64_t identity;
        std::uint64_t stored;
        bool changed;
    };
    // Identity 0 means none given: after 5 it keeps the stored 5, and the next 5 is then no
    // change. Going from 0 to 5 is a first identity, not a change; only 5 to 7, two different
    // nonzero values, raises the flag.
    for (const Step step : {Step{0, 0, false}, Step{5, 5, false}, Step{0, 5, false}, Step{5, 5, false},
                            Step{7, 7, true}}) {
        // Cleared by hand so that a raised flag can only come from this step.
        Access::SceneSourceChanged(renderer) = false;
        view.scene_source_identity = step.identity;
        EXPECT_TRUE(renderer.PublishSceneView(view));
        EXPECT_EQ(Access::SceneSourceIdentity(renderer), step.stored) << step.identity;
        EXPECT_EQ(Access::SceneSourceChanged(renderer), step.changed) << step.identity;
    }

    auto latest = runtime.LatestPerspective();
    ASSERT_TRUE(latest.has_value());
    EXPECT_FALSE(latest->has_camera);
    EXPECT_EQ(latest->left, -1.0f);
    EXPECT_EQ(latest->far, 100.0f);

    view.has_camera = true;
    view.eye = {1.0f, 2.0f, 3.0f};
    view.forward = {0.0f, 0.0f, -1.0f};
    EXPECT_TRUE(renderer.PublishSceneView(view));
    latest = runtime.LatestPerspective();
    ASSERT_TRUE(latest.has_value());
    EXPECT_TRUE(latest->has_camera);
    EXPECT_EQ(latest->eye, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    // The target is the eye plus the forward vector: (1, 2, 3) + (0, 0, -1) = (1, 2, 2).
    EXPECT_EQ(latest->target, (std::array<float, 3>{1.0f, 2.0f, 2.0f}));
    runtime.Reset();
}

}  // namespace
}  // namespace Fast
