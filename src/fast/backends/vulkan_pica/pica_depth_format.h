#pragma once

#include <vulkan/vulkan_core.h>

namespace Fast::Tavro {

// The first of D32_SFLOAT, D32_SFLOAT_S8_UINT and D24_UNORM_S8_UINT that the device can both sample and
// use as a depth attachment with optimal tiling; throws std::runtime_error when none qualifies.
VkFormat FindPicaDepthFormat(VkPhysicalDevice device);

// D16_UNORM_S8_UINT, D24_UNORM_S8_UINT and D32_SFLOAT_S8_UINT: the attachment needs its stencil aspect too.
constexpr bool PicaDepthFormatHasStencil(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

}  // namespace Fast::Tavro
