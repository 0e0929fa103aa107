#pragma once

// Image barriers of the passes that record on Vulkan directly, from the image's use before and after:
// its layout, the accesses and the stages that do them; and the barrier that hands a read-back buffer
// to the host.

#include <vulkan/vulkan_core.h>

#include <cstdint>

namespace corvane_nri {

struct VulkanImageUse {
  VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkAccessFlags access = 0;
  VkPipelineStageFlags stages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
};

// An image a transfer command (copy, blit, clear) writes, or reads.
inline constexpr VulkanImageUse kVulkanTransferWrite{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                                     VK_PIPELINE_STAGE_TRANSFER_BIT};
inline constexpr VulkanImageUse kVulkanTransferRead{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                                                    VK_PIPELINE_STAGE_TRANSFER_BIT};

// The colour aspect of `levels` mip levels and `layers` array layers from the first.
VkImageSubresourceRange VulkanColorRange(std::uint32_t levels = 1, std::uint32_t layers = 1);

// A layout and access change of `range`, with no queue ownership transfer.
VkImageMemoryBarrier VulkanImageBarrier(VkImage image, const VkImageSubresourceRange& range, const VulkanImageUse& from,
                                        const VulkanImageUse& to);
// Records that one barrier, from the stages of `from` to those of `to`.
void CmdVulkanImageBarrier(VkCommandBuffer commands, VkImage image, const VkImageSubresourceRange& range,
                           const VulkanImageUse& from, const VulkanImageUse& to);

// Makes what transfer commands wrote into the whole buffer visible to host reads after the submission's
// fence.
void CmdVulkanTransferToHostBarrier(VkCommandBuffer commands, VkBuffer buffer);

}  // namespace corvane_nri
