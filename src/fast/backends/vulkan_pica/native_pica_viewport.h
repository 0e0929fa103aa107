#pragma once

#include <algorithm>
#include <cstdint>

#include <vulkan/vulkan.h>

namespace Fast::Renderer3ds {

// The Vulkan viewport that records a native PICA draw's current viewport. Guest row 0 is the bottom row
// of the stored picture while Vulkan counts rows from the top, so the viewport's rows are counted from
// the target's bottom (its top row is targetHeight - y - height) and the height is negated around them:
// the viewport the render interface sets for an owned draw's bottom-left origin, so that plain and owned
// draws land on the same rows.
constexpr VkViewport NativePicaVulkanViewport(const VkViewport& current, std::uint32_t targetHeight) {
    return {current.x,         static_cast<float>(targetHeight) - current.y, current.width, -current.height,
            current.minDepth, current.maxDepth};
}

// The scissor rectangle of guest rows, counted from the target's bottom like the viewport; what would lie
// above the target's top row is cut off (Vulkan refuses negative offsets).
constexpr VkRect2D NativePicaVulkanScissor(const VkRect2D& guest, std::uint32_t targetHeight) {
    const std::int64_t bottom = std::int64_t{targetHeight} - guest.offset.y;
    const std::int64_t top = std::max<std::int64_t>(0, bottom - std::int64_t{guest.extent.height});
    VkRect2D rect = guest;
    rect.offset.y = static_cast<std::int32_t>(std::min<std::int64_t>(top, 0x7FFFFFFF));
    rect.extent.height = static_cast<std::uint32_t>(std::max<std::int64_t>(0, bottom - top));
    return rect;
}

}  // namespace Fast::Renderer3ds
