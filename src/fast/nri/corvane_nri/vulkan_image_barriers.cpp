/*
 * Turns a pair of image uses, before and after, into the Vulkan barrier between them, and records
 * it when asked. The layouts and accesses go into the structure while the stages go to
 * vkCmdPipelineBarrier, so a caller that records the structure itself must supply the stages too.
 * The buffer barrier stands apart and fixes its own accesses and stages.
 */
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace corvane_nri {

VkImageSubresourceRange VulkanColorRange(std::uint32_t levels, std::uint32_t layers) {
  return {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, layers};
}

VkImageMemoryBarrier VulkanImageBarrier(VkImage image, const VkImageSubresourceRange& range, const VulkanImageUse& from,
                                        const VulkanImageUse& to) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = from.access;
  barrier.dstAccessMask = to.access;
  // An old layout of VK_IMAGE_LAYOUT_UNDEFINED, the default of VulkanImageUse, lets Vulkan discard
  // what the range held.
  barrier.oldLayout = from.layout;
  barrier.newLayout = to.layout;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = range;
  return barrier;
}

void CmdVulkanImageBarrier(VkCommandBuffer commands, VkImage image, const VkImageSubresourceRange& range,
                           const VulkanImageUse& from, const VulkanImageUse& to) {
  const VkImageMemoryBarrier barrier = VulkanImageBarrier(image, range, from, to);
  vkCmdPipelineBarrier(commands, from.stages, to.stages, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

void CmdVulkanTransferToHostBarrier(VkCommandBuffer commands, VkBuffer buffer) {
  VkBufferMemoryBarrier toHost{};
  toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
  toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  toHost.buffer = buffer;
  // The offset stays zero, so the whole size counts from the buffer's first byte.
  toHost.size = VK_WHOLE_SIZE;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost,
                       0, nullptr);
}

}  // namespace corvane_nri
