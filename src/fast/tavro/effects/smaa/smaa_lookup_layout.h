#pragma once

// Where the antialiasing lookup tables keep their entries; the table generator and the shaders both
// follow it.
//
// Area table (160 x 560 RGBA8): orthogonal patterns in the left half, diagonal patterns in the right, in
// subsample bands 80 texels high of which the single-sample technique uses the first. An orthogonal
// pattern is a line of edge pixels with a crossing code at each end (0 none, 1 a step towards the far
// side of the edge, 2 a step towards the near side, 3 both); tile (left code, right code) of 16 x 16
// texels holds at (left distance, right distance) the two areas between the edge and the reconstructed
// line in the pixel's column: red on the far side of the edge, green on the near side.
//
// A diagonal pattern is a run of 45-degree unit steps (a pixel with an edge on two adjacent sides, the
// corner pixel, the next one diagonally beside it) with a jump code at each end (0 none, 1 the line
// passes half a pixel towards the corner pixels there, 2 half a pixel away, 3 both); tile (back code,
// ahead code) of 20 x 20 texels, from column 80, holds at (back distance, ahead distance) the areas the
// reconstructed line cuts from the step's corner pixel (red) and from the pixel across its edge (green).
// Without a jump the line runs through the middles of the run's edges, cutting 1/8 from each.
//
// Search table (64 x 16 RGBA8): one search step over two pixels. Column = the pair's edge bits (near
// pixel: line 1, step towards the far side 2, towards the near side 4; far pixel the same times 8),
// row 0 searching backwards and row 1 forwards. Red = pixels the line extends into the pair / 2,
// green = the crossing code where it ends / 3, blue = 1 when the search goes on, alpha = 1.

#include <cstddef>
#include <cstdint>

namespace Fast::Tavro {

inline constexpr std::uint32_t kSmaaAreaWidth = 160;
inline constexpr std::uint32_t kSmaaAreaHeight = 560;
inline constexpr std::uint32_t kSmaaSearchWidth = 64;
inline constexpr std::uint32_t kSmaaSearchHeight = 16;
inline constexpr std::size_t kSmaaAreaBytes = std::size_t{kSmaaAreaWidth} * kSmaaAreaHeight * 4;
inline constexpr std::size_t kSmaaSearchBytes = std::size_t{kSmaaSearchWidth} * kSmaaSearchHeight * 4;

inline constexpr std::uint32_t kSmaaSubsampleBandHeight = 80;
inline constexpr std::uint32_t kSmaaDiagonalOrigin = 80;  // first column of the diagonal half
inline constexpr std::uint32_t kSmaaOrthogonalTile = 16;
inline constexpr std::uint32_t kSmaaOrthogonalMaxDistance = kSmaaOrthogonalTile - 1;
inline constexpr std::uint32_t kSmaaDiagonalTile = 20;
inline constexpr std::uint32_t kSmaaDiagonalMaxDistance = 8;  // steps searched each way

inline constexpr std::uint32_t kSmaaSearchBackwardRow = 0;
inline constexpr std::uint32_t kSmaaSearchForwardRow = 1;

}  // namespace Fast::Tavro
