#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Fast {

// The Vulkan core handles: instance, surface, adapter, logical device, pipeline cache and the graphics
// and present queues with their families. Device start-up makes them and shutdown releases them; the
// other components are handed the few they use.
class VulkanDeviceCore {
public:
    VkInstance mInstance = VK_NULL_HANDLE;
    VkSurfaceKHR mSurface = VK_NULL_HANDLE;
    VkPhysicalDevice mPhysicalDevice = VK_NULL_HANDLE;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkPipelineCache mPipelineCache = VK_NULL_HANDLE;
    std::uint32_t mGraphicsQueueFamily = 0;
    std::uint32_t mPresentQueueFamily = 0;
    VkQueue mGraphicsQueue = VK_NULL_HANDLE;
    VkQueue mPresentQueue = VK_NULL_HANDLE;
};

}  // namespace Fast
