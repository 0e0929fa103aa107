#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

namespace Fast {

// Read-back probe of the presented images. Not part of this build: Initialize answers false and
// nothing is copied or written.
class VulkanScanoutProbe {
public:
    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t slotCount);
    void Record(VkCommandBuffer cmd, VkImage image, VkFormat format, VkExtent2D extent, std::uint32_t slot,
                std::uint32_t imageIndex, std::uint64_t frame, bool nativePresented);
    void Consume(std::uint32_t slot);
    void Shutdown();
};

}  // namespace Fast
