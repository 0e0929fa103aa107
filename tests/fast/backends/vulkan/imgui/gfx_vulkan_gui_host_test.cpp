// The application window on the Vulkan backend pair: the GUI host's ImGui frame is rendered by the
// Vulkan rendering API into the swap-chain image.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/vulkan_window_backend_pair.h"
#include "fast/interpreter/interpreter.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/fast3d_window.h"
#include "gfx_vulkan_test_access.h"
#include "scoped_env.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"
#include "vorn/Context.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"

namespace {

using vulkan_backend_test::ScopedEnv;
using Access = Fast::GfxRenderingAPIVulkanTestAccess;

class GuiHostOnVulkanTest : public vorn_test::AppDirectoryTest {
protected:
    static void SetUpTestSuite() {
        tavro_test::PrepareGpuTestEnvironment();
        display_ = std::make_unique<tavro_test::VirtualDisplay>();
    }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        AppDirectoryTest::SetUp();
        context_ = Vorn::Context::CreateUninitializedInstance("GUI Vulkan Test", "gvt", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        Fast::RegisterVulkanWindowBackendPair();
        gui_ = std::make_shared<Fast::Fast3dGui>();
        window_ = std::make_shared<Fast::Fast3dWindow>(gui_);
        window_->EnableTavroVulkanBackend();
        ASSERT_TRUE(context_->InitWindow(window_));
        const auto interpreter = window_->GetInterpreterWeak().lock();
        ASSERT_NE(interpreter, nullptr);
        renderer_ = dynamic_cast<Fast::GfxRenderingAPIVulkan*>(interpreter->GetCurrentRenderingAPI());
        ASSERT_NE(renderer_, nullptr);
        renderer_->SetPresentationSettingsHeld(true);
    }
    void TearDown() override {
        if (renderer_ != nullptr) {
            const Fast::Tavro::RendererValidationSnapshot counters =
                renderer_->ValidationTelemetry().Snapshot();
            EXPECT_TRUE(counters.vulkan_validation_enabled);
            EXPECT_EQ(counters.vulkan_validation_warning_count, 0u);
            EXPECT_EQ(counters.vulkan_validation_error_count, 0u);
            EXPECT_EQ(counters.nri_validation_warning_count, 0u);
            EXPECT_EQ(counters.nri_validation_error_count, 0u);
        }
        renderer_ = nullptr;
        gui_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }

    static inline std::unique_ptr<tavro_test::VirtualDisplay> display_;
    ScopedEnv validation_{"TAVRO_VULKAN_VALIDATION", "1"};
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv noPresent_{"CORVANE_BENCHMARK_NO_PRESENT", nullptr};
    Vorn::Context* context_ = nullptr;
    std::shared_ptr<Fast::Fast3dGui> gui_;
    std::shared_ptr<Fast::Fast3dWindow> window_;
    Fast::GfxRenderingAPIVulkan* renderer_ = nullptr;
};

TEST_F(GuiHostOnVulkanTest, ImGuiFrameRendersThroughTheVulkanApi) {
    const auto [width, height] = renderer_->OverlayOutputSize();
    ASSERT_GT(width, 0u);
    gui_->ToggleTavroGraphicsWindow();
    ASSERT_TRUE(gui_->GetGuiWindow("TAVRO Graphics")->IsVisible());

    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint64_t lit = 0;
    // The first frame makes the back end; the window is drawn by the frames after it.
    for (int frame = 0; frame < 3; ++frame) {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
        renderer_->ClearFramebuffer(true, true);  // the frame render pass the overlay draws over
        gui_->StartDraw();
        gui_->EndDraw();
        // ImGui's pipeline was made for the overlay pass, so that is the pass it records in.
        if (frame > 0) {
            EXPECT_TRUE(Access::LegacyOverlayPassOpen(*renderer_)) << "frame " << frame;
        }
        ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(width, height, rgb.data()));
        renderer_->FinishRender();
    }
    EXPECT_TRUE(renderer_->ImGuiBackendReady());
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        if (rgb[i] != 0 || rgb[i + 1] != 0 || rgb[i + 2] != 0) ++lit;
    }
    EXPECT_GT(lit, 1000u) << "pixels of the GUI window differ from the clear colour";
}

// The window goes first at the end of a run: its GUI releases ImGui's Vulkan objects before the
// renderer shuts down, while the last frames that drew with them may still be on the GPU.
TEST_F(GuiHostOnVulkanTest, ClosingTheWindowAfterFramesInFlightMeetsNoValidationMessage) {
    gui_->ToggleTavroGraphicsWindow();
    for (int frame = 0; frame < 4; ++frame) {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
        renderer_->ClearFramebuffer(true, true);
        gui_->StartDraw();
        gui_->EndDraw();
        renderer_->EndFrame();
        renderer_->FinishRender();
    }
    ASSERT_TRUE(renderer_->ImGuiBackendReady());

    // The renderer goes with the window, so its own counters cannot be read afterwards.
    renderer_ = nullptr;
    gui_.reset();
    window_.reset();
    ::testing::internal::CaptureStderr();
    Vorn::Context::DestroyInstance();
    context_ = nullptr;
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("validation error"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("VUID-"), std::string::npos) << errors;
}

}  // namespace
