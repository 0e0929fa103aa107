#pragma once

#include <vulkan/vulkan.h>

namespace Fast::Renderer3ds {

// The Vulkan viewport that records a native PICA draw's current viewport. Guest row 0 is the bottom row
// of the stored picture while Vulkan counts rows from the top, so the height is negated around the
// viewport's far edge: the same viewport the render interface sets for an owned draw's bottom-left
// origin, so that plain and owned draws land on the same rows.
constexpr VkViewport NativePicaVulkanViewport(const VkViewport& current) {
    return {current.x,         current.y + current.height, current.width, -current.height,
            current.minDepth, current.maxDepth};
}

}  // namespace Fast::Renderer3ds
