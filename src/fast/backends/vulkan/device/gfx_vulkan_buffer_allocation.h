#pragma once

#include <vulkan/vulkan.h>

namespace Fast {

// A host-visible buffer mapped for its whole life.
struct VulkanBufferAllocation {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;
};

}  // namespace Fast
