/*
 * Moves colour and depth-stencil contents between host memory and Vulkan images, and clears colour
 * images. Each routine records one immediate command buffer: a barrier into a transfer layout, the
 * copy or clear, and a barrier out again. Copies pass through a mapped staging buffer that lives
 * for one call. The colour routines take the image's surrounding layout, stages and access from
 * the caller, while the depth routines take their format from mSwapchainState and assume the depth
 * attachment layout on both sides. Bad arguments throw std::runtime_error before a staging buffer
 * is made.
 */
#include "fast/backends/vulkan/gfx_vulkan.h"

#include <cstring>
#include <stdexcept>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "fast/pica/pica_state_snapshot_rules.h"

namespace Fast {
namespace {

// Coherent memory lets the plain memcpy calls below work without flushing or invalidating the
// mapping.
constexpr VkMemoryPropertyFlags kStagingMemory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
// Depth may be tested and written in the early or the late fragment test stage, so a barrier
// naming just one could miss writes from the other.
constexpr VkPipelineStageFlags kDepthStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
constexpr VkAccessFlags kDepthAccess =
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
// A depth image must be in this layout when a copy starts, and it is put back there afterwards.
constexpr corvane_nri::VulkanImageUse kDepthAttachment{VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, kDepthAccess,
                                                       kDepthStages};

bool DepthFormatHasStencil(VkFormat format) {
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// The staging arithmetic counts 4 bytes of depth per texel, so a 16-bit depth format such as
// D16_UNORM is refused.
bool DepthFormatSupported(VkFormat format) {
    return format == VK_FORMAT_D32_SFLOAT || DepthFormatHasStencil(format);
}

VkImageSubresourceRange DepthRange(VkFormat format) {
    // On a combined format the layout barrier names both aspects; moving depth alone is allowed
    // only with Vulkan's separate depth-stencil layouts feature.
    const VkImageAspectFlags aspects =
        DepthFormatHasStencil(format) ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT : VK_IMAGE_ASPECT_DEPTH_BIT;
    return {aspects, 0, 1, 0, 1};
}

// Buffer-image copies of the depth aspect at offset 0 and, with stencil, the stencil aspect after it.
std::uint32_t DepthRegions(VkFormat format, std::uint32_t width, std::uint32_t height, VkBufferImageCopy (&regions)[2]) {
    regions[0] = {};
    regions[0].imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
    regions[0].imageExtent = {width, height, 1};
    // A copy region may name one aspect only, which is why a combined format needs a second
    // region.
    if (!DepthFormatHasStencil(format)) return 1;
    regions[1] = regions[0];
    // Depth takes 4 bytes per texel in the buffer even for D24, and stencil 1 byte. At 400x240 the
    // stencil bytes start at 384,000 and run to 480,000. The VkDeviceSize factor comes first to
    // keep the product in 64 bits.
    regions[1].bufferOffset = VkDeviceSize{4} * width * height;
    regions[1].imageSubresource.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
    return 2;
}

}  // namespace

// Overwrites mip 0, layer 0 with tightly packed rows. The old layout, stages and access must
// describe the image's real state at the call; the new ones describe its next use.
void GfxRenderingAPIVulkan::RestoreNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t bytesPerTexel, std::span<const std::uint8_t> bytes,
                                                        VkImageLayout oldLayout, std::uint32_t oldStageMask,
                                                        std::uint32_t oldAccessMask, VkImageLayout newLayout,
                                                        std::uint32_t newStageMask, std::uint32_t newAccessMask) {
    const std::uint64_t size = std::uint64_t{width} * height * bytesPerTexel;
    // The payload has to match exactly: 64x32 at 4 bytes per texel needs 8,192 bytes. A shorter
    // span would make the memcpy and the GPU copy disagree about how much data there is.
    if (image == VK_NULL_HANDLE || size == 0 || size != bytes.size()) {
        throw std::runtime_error("native PICA RGBA8 restore payload is invalid");
    }
    BufferAllocation staging = CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kStagingMemory, true);
    try {
        std::memcpy(staging.mapped, bytes.data(), bytes.size());
        const VkCommandBuffer commands = BeginImmediateCommands();
        const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
        corvane_nri::CmdVulkanImageBarrier(commands, image, range, {oldLayout, oldAccessMask, oldStageMask},
                                           corvane_nri::kVulkanTransferWrite);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyBufferToImage(commands, staging.buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        corvane_nri::CmdVulkanImageBarrier(commands, image, range, corvane_nri::kVulkanTransferWrite,
                                           {newLayout, newAccessMask, newStageMask});
        // The staging buffer is released straight after this call, so the code relies on the copy
        // having finished when it returns.
        EndImmediateCommands(commands);
        DestroyBuffer(staging);
    } catch (...) {
        DestroyBuffer(staging);
        throw;
    }
}

void GfxRenderingAPIVulkan::ClearNativePicaColorImage(VkImage image, const VkClearColorValue& value,
                                                      VkImageLayout layout, std::uint32_t stageMask,
                                                      std::uint32_t accessMask) {
    if (image == VK_NULL_HANDLE) throw std::runtime_error("native PICA colour clear has no image");
    const VkCommandBuffer commands = BeginImmediateCommands();
    const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
    // One description serves both barriers, so the image leaves in the layout it came in with.
    const corvane_nri::VulkanImageUse use{layout, accessMask, stageMask};
    corvane_nri::CmdVulkanImageBarrier(commands, image, range, use, corvane_nri::kVulkanTransferWrite);
    vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
    corvane_nri::CmdVulkanImageBarrier(commands, image, range, corvane_nri::kVulkanTransferWrite, use);
    EndImmediateCommands(commands);
}

void GfxRenderingAPIVulkan::CaptureNativePicaDepthStencilImage(VkImage image, std::uint32_t width,
                                                               std::uint32_t height, std::vector<float>& depth,
                                                               std::vector<std::uint8_t>& stencil) {
    // Clearing first means that a call which throws leaves both outputs empty instead of holding
    // an earlier capture.
    depth.clear();
    stencil.clear();
    const std::uint64_t texels = std::uint64_t{width} * height;
    if (image == VK_NULL_HANDLE || texels == 0) throw std::runtime_error("native PICA depth image has an invalid identity");
    const VkFormat format = mSwapchainState->DepthFormat();
    if (!DepthFormatSupported(format)) throw std::runtime_error("native PICA depth capture format is unsupported");
    const bool hasStencil = DepthFormatHasStencil(format);
    // Four bytes of depth plus one of stencil where the format has it: 96,000 texels need 480,000
    // bytes, or 384,000 without stencil.
    const std::uint64_t size = texels * (hasStencil ? 5 : 4);
    BufferAllocation staging = CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, kStagingMemory, true);
    try {
        const VkCommandBuffer commands = BeginImmediateCommands();
        const VkImageSubresourceRange range = DepthRange(format);
        // Makes finished depth and stencil writes visible to the copy as well as changing the
        // layout.
        corvane_nri::CmdVulkanImageBarrier(commands, image, range, kDepthAttachment, corvane_nri::kVulkanTransferRead);
        VkBufferImageCopy regions[2];
        const std::uint32_t count = DepthRegions(format, width, height, regions);
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, count, regions);
        corvane_nri::CmdVulkanImageBarrier(commands, image, range, corvane_nri::kVulkanTransferRead, kDepthAttachment);
        EndImmediateCommands(commands);
        const auto* mapped = static_cast<const std::uint8_t*>(staging.mapped);
        depth.resize(texels);
        // Vulkan copies D24 depth out as 32-bit words with the value in the low 24 bits, so each
        // word needs decoding. D32 texels are already floats and are copied in bulk.
        if (format == VK_FORMAT_D24_UNORM_S8_UINT) {
            for (std::uint64_t i = 0; i < texels; ++i) {
                std::uint32_t word = 0;
                std::memcpy(&word, mapped + 4 * i, 4);
                depth[i] = DecodeNativePicaD24Depth(word);
            }
        } else {
            std::memcpy(depth.data(), mapped, 4 * texels);
        }
        // For D32_SFLOAT the stencil vector stays empty, and the restore routine accepts that.
        if (hasStencil) stencil.assign(mapped + 4 * texels, mapped + 5 * texels);
        DestroyBuffer(staging);
    } catch (...) {
        DestroyBuffer(staging);
        // An exception while the vectors are being filled must not leave a partial result behind.
        depth.clear();
        stencil.clear();
        throw;
    }
}

void GfxRenderingAPIVulkan::RestoreNativePicaDepthStencilImage(VkImage image, std::uint32_t width,
                                                               std::uint32_t height, std::span<const float> depth,
                                                               std::span<const std::uint8_t> stencil) {
    const std::uint64_t texels = std::uint64_t{width} * height;
    bool valid = image != VK_NULL_HANDLE && texels != 0 && depth.size() == texels;
    // The size is checked before this loop, which stops at the first rejected value, so one bad
    // texel refuses the whole restore before the image is touched.
    for (std::size_t i = 0; valid && i < depth.size(); ++i) valid = NativePicaDepthRestoreValueValid(depth[i]);
    if (!valid) throw std::runtime_error("native PICA depth restore payload is invalid");
    const VkFormat format = mSwapchainState->DepthFormat();
    if (!DepthFormatSupported(format)) throw std::runtime_error("native PICA depth restore format is unsupported");
    // Stencil is optional, but when given it must have one byte per texel, even if the format has
    // no stencil and the bytes go unused.
    if (!stencil.empty() && stencil.size() != texels) {
        throw std::runtime_error("native PICA stencil restore payload is invalid");
    }
    const bool hasStencil = DepthFormatHasStencil(format);
    const std::uint64_t size = texels * (hasStencil ? 5 : 4);
    BufferAllocation staging = CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kStagingMemory, true);
    try {
        auto* mapped = static_cast<std::uint8_t*>(staging.mapped);
        if (format == VK_FORMAT_D24_UNORM_S8_UINT) {
            for (std::uint64_t i = 0; i < texels; ++i) {
                const std::uint32_t word = EncodeNativePicaD24Depth(depth[i]);
                std::memcpy(mapped + 4 * i, &word, 4);
            }
        } else {
            std::memcpy(mapped, depth.data(), 4 * texels);
        }
        if (hasStencil) {
            // With no saved stencil the plane is filled with zeros, because the copy writes both
            // aspects and would otherwise upload whatever the staging memory held.
            if (stencil.empty()) {
                std::memset(mapped + 4 * texels, 0, texels);
            } else {
                std::memcpy(mapped + 4 * texels, stencil.data(), texels);
            }
        }
        const VkCommandBuffer commands = BeginImmediateCommands();
        const VkImageSubresourceRange range = DepthRange(format);
        corvane_nri::CmdVulkanImageBarrier(commands, image, range, kDepthAttachment, corvane_nri::kVulkanTransferWrite);
        VkBufferImageCopy regions[2];
        // Uses the same region layout as the capture, so the offsets written above and those the
        // GPU reads agree.
        const std::uint32_t count = DepthRegions(format, width, height, regions);
        vkCmdCopyBufferToImage(commands, staging.buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, count, regions);
        corvane_nri::CmdVulkanImageBarrier(commands, image, range, corvane_nri::kVulkanTransferWrite, kDepthAttachment);
        EndImmediateCommands(commands);
        DestroyBuffer(staging);
    } catch (...) {
        DestroyBuffer(staging);
        throw;
    }
}

}  // namespace Fast
