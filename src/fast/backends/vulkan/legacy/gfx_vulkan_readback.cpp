/*
 * Copies the rendered swapchain image to the CPU and resamples it to the caller's size, as 5551 or
 * RGB8 pixels. Both readers go through ReadSwapchainRgba8, which closes an open frame, waits for
 * the GPU and then captures the image. An empty result means nothing could be read, and the
 * caller's pixels are then left as they were.
 */
#include <cstring>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

std::vector<std::uint8_t> GfxRenderingAPIVulkan::ReadSwapchainRgba8(std::uint32_t& width, std::uint32_t& height,
                                                                    bool& bgra) {
    // Refuses while drawing targets an interface framebuffer, since only a swapchain image is
    // captured, and when the acquired index names no image. The output parameters stay untouched.
    if (mSwapchainState->Extent().width == 0 || mSwapchainState->Extent().height == 0 ||
        mCore->mDevice == VK_NULL_HANDLE ||
        (mSwapchainState->mSwapchain == VK_NULL_HANDLE && !mNriSwapchain->Active()) ||
        mLegacy->mDrawTargetFramebuffer != 0 ||
        mFrame->mAcquiredImageIndex >= mSwapchainState->mSwapchainImages.size()) {
        return {};
    }
    // A frame still being recorded must be submitted before its image holds the result, so a read
    // in mid-frame ends that frame.
    if (mFrame->mFrameActive) EndFrame();
    // With nothing submitted, the unbounded fence wait below could block for good.
    if (!mFrame->mFrameSubmitted) return {};
    const VkFence fence = mFrame->Fence();
    CheckVk(vkWaitForFences(mCore->mDevice, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences(readback)");

    const VkExtent2D extent = mSwapchainState->Extent();
    std::vector<std::uint8_t> pixels = CaptureNativePicaImageBytes(
        mSwapchainState->mSwapchainImages[mFrame->mAcquiredImageIndex], extent.width, extent.height, 4,
        VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0);
    width = extent.width;
    height = extent.height;
    // The bytes keep the image's channel order; this flag tells the resampling step that blue
    // comes first.
    bgra =
        mSwapchainState->Format() == VK_FORMAT_B8G8R8A8_UNORM || mSwapchainState->Format() == VK_FORMAT_B8G8R8A8_SRGB;
    return pixels;
}

// The framebuffer id is ignored: the swapchain image is what gets read.
void GfxRenderingAPIVulkan::ReadFramebufferToCPU(int, std::uint32_t width, std::uint32_t height,
                                                 std::uint16_t* pixels) {
    if (width == 0 || height == 0 || pixels == nullptr) return;
    ReadbackImage image;
    const std::vector<std::uint8_t> bytes = ReadSwapchainRgba8(image.width, image.height, image.bgra);
    if (bytes.empty()) return;
    image.bytes = bytes;
    SampleReadbackRgba5551(image, width, height, pixels);
}

bool GfxRenderingAPIVulkan::ReadFramebufferRgb8ToCPU(std::uint32_t width, std::uint32_t height, std::uint8_t* rgb) {
    if (width == 0 || height == 0 || rgb == nullptr) return false;
    ReadbackImage image;
    const std::vector<std::uint8_t> bytes = ReadSwapchainRgba8(image.width, image.height, image.bgra);
    image.bytes = bytes;
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 and let a short buffer
    // pass.
    if (bytes.empty() || image.width == 0 || image.height == 0 ||
        bytes.size() / 4 < static_cast<std::uint64_t>(image.width) * image.height) {
        return false;
    }
    SampleReadbackRgb8(image, width, height, rgb);
    return true;
}

}  // namespace Fast
