#pragma once

// Whether a pass's image format can be both sampled and written as storage with optimal tiling.
// Included by pass sources only: it needs the Vulkan header.

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Fast::Tavro {

inline bool SampledStorageFormat(VkPhysicalDevice_T* physicalDevice, std::uint32_t format) {
    VkFormatProperties properties{};
    if (physicalDevice != nullptr) {
        vkGetPhysicalDeviceFormatProperties(physicalDevice, static_cast<VkFormat>(format), &properties);
    }
    constexpr VkFormatFeatureFlags kNeeded = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    return (properties.optimalTilingFeatures & kNeeded) == kNeeded;
}

}  // namespace Fast::Tavro
