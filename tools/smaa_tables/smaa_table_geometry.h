#pragma once

// The two antialiasing lookup tables computed from the geometry of the reconstructed silhouette lines.

#include <cstdint>
#include <vector>

namespace smaa_tables {

// Areas {far side, near side} of an orthogonal pattern in the pixel's column: the line of edge pixels
// runs `left` pixels before and `right` pixels after it, with the crossing codes at its two ends.
struct PatternArea {
    double far_side = 0.0;
    double near_side = 0.0;
};
PatternArea OrthogonalArea(std::uint32_t left_code, std::uint32_t right_code, std::uint32_t left, std::uint32_t right);

// 160 x 560 RGBA8 texels.
std::vector<std::uint8_t> BuildAreaTable();
// 64 x 16 RGBA8 texels.
std::vector<std::uint8_t> BuildSearchTable();

}  // namespace smaa_tables
