// The window's picture over a state load. A load's reset leaves no target, guide or history for the
// effects to run from, and the state's own display images hold the guest's colours only: shown again,
// either would be the picture without its occlusion and reflections. So the frame before a load keeps
// what its scanout drew into the swap-chain image, and until the loaded game sends its first display
// transfer every frame starts from a copy of it, the interface drawn over it as usual.

#include <stdexcept>

#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast {

namespace {

// A scanout leaves the swap-chain image ready to present; the interface pass loads it from there.
constexpr corvane_nri::VulkanImageUse kPresentable{
    VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
constexpr corvane_nri::VulkanImageUse kCopySource{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                                                  VK_PIPELINE_STAGE_TRANSFER_BIT};
constexpr corvane_nri::VulkanImageUse kCopyDestination{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                       VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
// The kept picture replaced whole, after any copy that still reads it.
constexpr corvane_nri::VulkanImageUse kReplaced{VK_IMAGE_LAYOUT_UNDEFINED, 0, VK_PIPELINE_STAGE_TRANSFER_BIT};
// A freshly acquired image: its contents are replaced whole, after the acquire's wait.
constexpr corvane_nri::VulkanImageUse kAcquired{VK_IMAGE_LAYOUT_UNDEFINED, 0,
                                                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};

void CopyWhole(VkCommandBuffer commands, VkImage from, VkImage to, VkExtent2D extent) {
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = region.srcSubresource;
    region.extent = {extent.width, extent.height, 1};
    vkCmdCopyImage(commands, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                   &region);
}

}  // namespace

void GfxRenderingAPIVulkan::KeepPictureOverLoad() { mDisplayPath->mLoadPicture.asked = true; }

void GfxRenderingAPIVulkan::CaptureLoadPicture() {
    VulkanDisplayPathState::LoadPicture& kept = mDisplayPath->mLoadPicture;
    if (!kept.asked || !mFrame->mFrameActive || !mFrame->mScanoutProducedThisFrame) return;
    kept.asked = false;
    kept.held = false;
    if (mFrame->mAcquiredImageIndex >= mSwapchainState->mSwapchainImages.size()) return;
    const VkExtent2D extent = mSwapchainState->Extent();
    const VkFormat format = mSwapchainState->Format();
    if (kept.image != VK_NULL_HANDLE &&
        (kept.extent.width != extent.width || kept.extent.height != extent.height || kept.format != format)) {
        // Earlier frames may still copy from it.
        CheckNativeVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(load picture)");
        DestroyLoadPicture();
    }
    if (kept.image == VK_NULL_HANDLE) {
        NativePicaDeviceImageDesc desc;
        desc.width = extent.width;
        desc.height = extent.height;
        desc.format = format;
        desc.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        CreateNativePicaDeviceImage(desc,
                                    {"vkCreateImage(load picture)", "vkAllocateMemory(load picture)",
                                     "vkBindImageMemory(load picture)"},
                                    CheckNativeVk, kept.image, kept.memory);
        kept.extent = extent;
        kept.format = format;
    }
    EndNativePicaAndLegacyPasses();
    const VkCommandBuffer commands = mFrame->CommandBuffer();
    const VkImage window = mSwapchainState->mSwapchainImages[mFrame->mAcquiredImageIndex];
    const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
    corvane_nri::CmdVulkanImageBarrier(commands, window, range, kPresentable, kCopySource);
    corvane_nri::CmdVulkanImageBarrier(commands, kept.image, range, kReplaced, kCopyDestination);
    CopyWhole(commands, window, kept.image, extent);
    corvane_nri::CmdVulkanImageBarrier(commands, window, range, kCopySource, kPresentable);
    corvane_nri::CmdVulkanImageBarrier(commands, kept.image, range, kCopyDestination, kCopySource);
    kept.held = true;
    kept.frame = mFrame->mFrameCounter;
}

bool GfxRenderingAPIVulkan::ShowLoadPicture() {
    VulkanDisplayPathState::LoadPicture& kept = mDisplayPath->mLoadPicture;
    if (!kept.shown || !mFrame->mFrameActive) return false;
    const VkExtent2D extent = mSwapchainState->Extent();
    if (!kept.held || kept.extent.width != extent.width || kept.extent.height != extent.height ||
        kept.format != mSwapchainState->Format() ||
        mFrame->mAcquiredImageIndex >= mSwapchainState->mSwapchainImages.size()) {
        // A window of another size shows what the reset kept instead.
        kept.shown = false;
        return false;
    }
    EndNativePicaAndLegacyPasses();
    const VkCommandBuffer commands = mFrame->CommandBuffer();
    const VkImage window = mSwapchainState->mSwapchainImages[mFrame->mAcquiredImageIndex];
    const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
    corvane_nri::CmdVulkanImageBarrier(commands, window, range, kAcquired, kCopyDestination);
    CopyWhole(commands, kept.image, window, extent);
    corvane_nri::CmdVulkanImageBarrier(commands, window, range, kCopyDestination, kPresentable);
    // As a scanout: the whole image is drawn, so no earlier clear may show.
    mFrame->mSwapchainClear = VulkanFrameRecording::SwapchainClear::None;
    mFrame->mScanoutProducedThisFrame = true;
    return true;
}

void GfxRenderingAPIVulkan::DestroyLoadPicture() {
    VulkanDisplayPathState::LoadPicture& kept = mDisplayPath->mLoadPicture;
    if (kept.image != VK_NULL_HANDLE) vkDestroyImage(mCore->mDevice, kept.image, nullptr);
    if (kept.memory != VK_NULL_HANDLE) vkFreeMemory(mCore->mDevice, kept.memory, nullptr);
    kept = {};
}

}  // namespace Fast
