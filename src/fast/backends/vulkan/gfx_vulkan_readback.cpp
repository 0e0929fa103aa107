/*
 * Reads the current swapchain image back to host memory and hands it to samplers that fill the
 * caller's buffer at the size asked for. ReadSwapchainRgba8 does the GPU work: it ends an open
 * frame, waits for its fence, copies the image through a staging buffer and reports size and
 * channel order. The two public readers wrap it and differ in pixel format and in how they report
 * failure. An empty vector means that nothing could be read.
 */
#include <cstring>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/gfx_vulkan_device.h"
#include "fast/backends/vulkan/gfx_vulkan_legacy_draw.h"

namespace Fast {

std::vector<std::uint8_t> GfxRenderingAPIVulkan::ReadSwapchainRgba8(std::uint32_t& width, std::uint32_t& height,
                                                                    bool& bgra) {
    // On this early return width, height and bgra keep the caller's values, so callers must test
    // the vector first. A bound draw target other than 0 also refuses the read.
    if (mSwapchainExtent.width == 0 || mSwapchainExtent.height == 0 || mDevice == VK_NULL_HANDLE ||
        (mSwapchain == VK_NULL_HANDLE && !mNriSwapchain.Active()) || mDrawTargetFramebuffer != 0 ||
        mAcquiredImageIndex >= mSwapchainImages.size()) {
        return {};
    }
    // Reading has a side effect: a frame still being recorded is ended here, so that its drawing
    // is submitted before the copy.
    if (mFrameActive) EndFrame();
    if (!mFrameSubmitted) return {};
    // Waits without a time limit until the GPU has finished this slot's frame; the copy would
    // otherwise race its rendering.
    CheckVk(vkWaitForFences(mDevice, 1, &mInFlightFences[mFrameSlot], VK_TRUE, UINT64_MAX),
            "vkWaitForFences(readback)");

    const VkExtent2D extent = mSwapchainExtent;
    // Four bytes per pixel, widened before multiplying: 1280x720 gives 3,686,400 bytes.
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(extent.width) * extent.height * 4;
    BufferAllocation staging =
        CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
    std::vector<std::uint8_t> pixels;
    try {
        const VkImage image = mSwapchainImages[mAcquiredImageIndex];
        const VkCommandBuffer commands = BeginImmediateCommands();
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // The image is expected in the present layout, which the second barrier restores.
        barrier.oldLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             0, 0, nullptr, 0, nullptr, 1, &barrier);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {extent.width, extent.height, 1};
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &region);
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.dstAccessMask = 0;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        EndImmediateCommands(commands);
        const auto* mapped = static_cast<const std::uint8_t*>(staging.mapped);
        // The pixels are copied out while the staging mapping still exists.
        pixels.assign(mapped, mapped + bytes);
    } catch (...) {
        DestroyBuffer(staging);
        throw;
    }
    DestroyBuffer(staging);
    width = extent.width;
    height = extent.height;
    // Bytes keep the image's own channel order; this flag lets the samplers tell BGRA from RGBA.
    bgra = mSwapchainFormat == VK_FORMAT_B8G8R8A8_UNORM || mSwapchainFormat == VK_FORMAT_B8G8R8A8_SRGB;
    return pixels;
}

// The framebuffer argument is ignored. When nothing can be read, pixels is left untouched and the
// caller gets no signal.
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
    // Dividing the byte count and widening the product keeps the comparison free of 32-bit
    // overflow before the sampler runs.
    if (bytes.empty() || image.width == 0 || image.height == 0 ||
        bytes.size() / 4 < static_cast<std::uint64_t>(image.width) * image.height) {
        return false;
    }
    SampleReadbackRgb8(image, width, height, rgb);
    return true;
}

}  // namespace Fast
