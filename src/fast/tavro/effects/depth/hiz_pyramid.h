#pragma once

#include <cstdint>
#include <vector>

namespace Fast::Tavro {

struct HiZMipExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const HiZMipExtent&) const = default;
};

// The levels of a min-depth pyramid, from the full extent down to 1 x 1.
struct HiZPyramidLayout {
    std::vector<HiZMipExtent> levels;
    std::uint64_t total_texels = 0;
};

// The nearest of four depths; a NaN in the first operand of a comparison yields the second.
float ReduceHiZClosest(float a, float b, float c, float d);

// Levels of the chain that halves each axis (rounding down, at least 1) until 1 x 1; 0 for an empty extent.
std::uint32_t ResolveHiZMipCount(std::uint32_t width, std::uint32_t height);

HiZPyramidLayout BuildHiZPyramidLayout(std::uint32_t width, std::uint32_t height);

}  // namespace Fast::Tavro
