#include "fast/backends/vulkan_pica/pica_scanout_letterbox.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer3ds {

PicaScanoutLetterbox ComputePicaScanoutLetterbox(std::uint32_t swapchainWidth, std::uint32_t swapchainHeight,
                                                 std::uint32_t imageWidth, std::uint32_t imageHeight) {
    PicaScanoutLetterbox box;
    if (swapchainWidth == 0 || swapchainHeight == 0 || imageWidth == 0 || imageHeight == 0) return box;
    const float sw = static_cast<float>(swapchainWidth);
    const float sh = static_cast<float>(swapchainHeight);
    const float iw = static_cast<float>(imageWidth);
    const float ih = static_cast<float>(imageHeight);
    const float fullWidthHeight = sw * iw / ih;
    box.width = sh < fullWidthHeight ? ih * sh / iw : sw;
    box.height = std::min(sh, fullWidthHeight);
    box.x = (sw - box.width) * 0.5f;
    box.y = (sh - box.height) * 0.5f;
    // The scissor covers every pixel the viewport touches and never leaves the swap chain.
    const double x0 = std::floor(static_cast<double>(box.x));
    const double y0 = std::floor(static_cast<double>(box.y));
    const double x1 = std::min(static_cast<double>(sw), std::ceil(static_cast<double>(box.x + box.width)));
    const double y1 = std::min(static_cast<double>(sh), std::ceil(static_cast<double>(box.y + box.height)));
    constexpr double kOffsetLimit = 2147483647.0;  // scissor offsets are signed 32-bit
    box.scissor_x = static_cast<std::int32_t>(std::min(x0, kOffsetLimit));
    box.scissor_y = static_cast<std::int32_t>(std::min(y0, kOffsetLimit));
    // Extents near 2^32 round up in f32; the scissor stays within the swap chain's u32 extent.
    box.scissor_width = static_cast<std::uint32_t>(std::clamp(x1 - x0, 0.0, static_cast<double>(swapchainWidth)));
    box.scissor_height = static_cast<std::uint32_t>(std::clamp(y1 - y0, 0.0, static_cast<double>(swapchainHeight)));
    return box;
}

}  // namespace Fast::Renderer3ds
