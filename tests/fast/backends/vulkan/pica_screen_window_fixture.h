#pragma once

// A renderer on a titled window of a chosen size on a 1920 x 1080 screen, for tests that present PICA
// screens and look at the window: the presentation settings are held, so the window keeps its size
// whatever the process-wide settings ask for, and no guide attachments are required.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"

namespace vulkan_backend_test {

// `Access` reaches the renderer's frame settings (`Requirements`) and swap-chain format.
template <class Access>
class PicaScreenWindowTest : public BackendRendererTest {
protected:
    using Key = Fast::GfxRenderingAPIVulkan::NativePicaRenderTargetKey;

    static void SetUpTestSuite() {
        tavro_test::PrepareGpuTestEnvironment();
        display_ = std::make_unique<tavro_test::VirtualDisplay>("1920x1080x24");
    }
    // From SetUp, after BackendWindowTest::SetUp (in place of BackendRendererTest::SetUp).
    void OpenWindow(const char* title, std::uint32_t width, std::uint32_t height) {
        window_->Destroy();
        window_ = std::make_unique<Fast::GfxWindowBackendSDL2>();
        window_->Init(title, "Vulkan", false, width, height, 0, 0);
        ASSERT_TRUE(window_->UsesVulkan());
        StartRenderer();
        Access::Requirements(*renderer_) = 0;
        renderer_->SetPresentationSettingsHeld(true);
    }
    // The swap chain encodes to sRGB itself.
    bool SrgbSwapchain() {
        const VkFormat format = Access::SwapchainFormat(*renderer_);
        return format == VK_FORMAT_R8G8B8A8_SRGB || format == VK_FORMAT_B8G8R8A8_SRGB;
    }
    // A 32-bit memory fill over the whole colour buffer of the key.
    void Fill(const Key& key, std::uint32_t value) {
        constexpr std::uint16_t kStart32Bit = 0x0201;
        const std::uint32_t end =
            key.color_physical_address + std::uint32_t{key.framebuffer_width} * key.framebuffer_height * 4;
        std::string error;
        ASSERT_TRUE(
            renderer_->SubmitPicaMemoryFill({1, key.color_physical_address, end, value, kStart32Bit}, &error))
            << error;
    }
};

}  // namespace vulkan_backend_test
