/*
 * Works out the level sizes of a min-depth pyramid and reduces four depths to one; the layout loop
 * takes its length from ResolveHiZMipCount, so the count and the levels agree.
 */
#include "fast/tavro/effects/depth/hiz_pyramid.h"

#include <algorithm>
#include <bit>

namespace Fast::Tavro {

namespace {

float Closer(float first, float second) { return first < second ? first : second; }

}  // namespace

float ReduceHiZClosest(float a, float b, float c, float d) { return Closer(Closer(d, c), Closer(b, a)); }

std::uint32_t ResolveHiZMipCount(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return 0;
    }
    // The bit width is the number of halvings down to 1, plus the full level: 1920 x 1080 gives
    // 11.
    return static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
}

HiZPyramidLayout BuildHiZPyramidLayout(std::uint32_t width, std::uint32_t height) {
    HiZPyramidLayout layout;
    const std::uint32_t count = ResolveHiZMipCount(width, height);
    layout.levels.reserve(count);
    for (std::uint32_t level = 0; level < count; ++level) {
        layout.levels.push_back({width, height});
        // Widened before multiplying, since a 65536 x 65536 level would overflow 32 bits.
        layout.total_texels += std::uint64_t{width} * height;
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    return layout;
}

}  // namespace Fast::Tavro
