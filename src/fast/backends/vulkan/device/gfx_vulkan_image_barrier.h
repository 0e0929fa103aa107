#pragma once

#include <vulkan/vulkan_core.h>

namespace Fast {

// A layout and access change of `range` of one image, with no queue ownership transfer.
inline VkImageMemoryBarrier VulkanImageBarrier(VkImage image, VkImageSubresourceRange range, VkImageLayout from,
                                               VkImageLayout to, VkAccessFlags sourceAccess,
                                               VkAccessFlags destinationAccess) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = range;
    return barrier;
}

}  // namespace Fast
