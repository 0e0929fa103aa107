/*
 * Asks the driver for the limits of one combination of format, usage and tiling, then compares the
 * requested image with them.
 */
#include "fast/tavro/interop/vulkan_image_support.h"

#include <vulkan/vulkan.h>

namespace Fast::Renderer3ds {

bool VulkanImage2DSupported(VkPhysicalDevice_T* physicalDevice, std::uint32_t format, std::uint32_t usage,
                            std::uint32_t width, std::uint32_t height, std::uint32_t mips, std::uint32_t layers,
                            std::uint32_t samples, bool cube) {
    if (physicalDevice == VK_NULL_HANDLE || width == 0 || height == 0 || mips == 0 || layers == 0) return false;
    // A power of two has one bit set: 4 & 3 is 0 and passes, while 6 & 5 is 4 and is refused.
    if (samples == 0 || (samples & (samples - 1)) != 0) return false;  // one sample-count bit
    VkImageFormatProperties properties{};
    const VkResult result = vkGetPhysicalDeviceImageFormatProperties(
        physicalDevice, static_cast<VkFormat>(format), VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, usage,
        cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0, &properties);
    // Each Vulkan sample-count bit has the value of its count, so samples can be tested against
    // the mask directly.
    return result == VK_SUCCESS && properties.maxExtent.width >= width && properties.maxExtent.height >= height &&
           properties.maxMipLevels >= mips && properties.maxArrayLayers >= layers &&
           (properties.sampleCounts & samples) != 0;
}

}  // namespace Fast::Renderer3ds
