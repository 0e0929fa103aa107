/*
 * Picks the depth format by querying the device for each candidate in order of preference, so a
 * depth-only format wins over those with stencil.
 */
#include "fast/backends/vulkan_pica/pica_depth_format.h"

#include <array>
#include <stdexcept>

namespace Fast::Tavro {

VkFormat FindPicaDepthFormat(VkPhysicalDevice device) {
    constexpr std::array kCandidates = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                        VK_FORMAT_D24_UNORM_S8_UINT};
    constexpr VkFormatFeatureFlags kRequired =
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    for (const VkFormat format : kCandidates) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(device, format, &properties);
        // Comparing with the full mask demands both features; a non-zero test would accept a
        // format that can be attached but not sampled.
        if ((properties.optimalTilingFeatures & kRequired) == kRequired) return format;
    }
    throw std::runtime_error("Vulkan device has no sampleable depth attachment format");
}

}  // namespace Fast::Tavro
