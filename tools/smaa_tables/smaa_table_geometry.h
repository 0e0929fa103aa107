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

// Areas of a diagonal pattern at one step of a run of unit steps: `back` steps before and `ahead` after
// it, with the jump codes at its two ends (0 none, 1 the line passes half a pixel towards the corner
// pixel there, 2 half a pixel away from it, 3 both). The corner pixel is the one whose two sides carry
// the step's edges; the opposite pixel lies across the step's edge.
struct DiagonalPatternArea {
    double corner = 0.0;
    double opposite = 0.0;
};
DiagonalPatternArea DiagonalArea(std::uint32_t back_code, std::uint32_t ahead_code, std::uint32_t back,
                                 std::uint32_t ahead);

// 160 x 560 RGBA8 texels.
std::vector<std::uint8_t> BuildAreaTable();
// 64 x 16 RGBA8 texels.
std::vector<std::uint8_t> BuildSearchTable();

}  // namespace smaa_tables
