#pragma once

// Where the antialiasing lookup tables keep their entries; the table generator and the shaders both
// follow it.
//
// Area table (160 x 560 RGBA8): orthogonal patterns in the left half, the right half kept for diagonal
// patterns (empty while the weights stage searches no diagonals), in subsample bands 80 texels high of
// which the single-sample technique uses the first. An orthogonal
// pattern is a line of edge pixels with a crossing code at each end (0 none, 1 a step towards the far
// side of the edge, 2 a step towards the near side, 3 both); tile (left code, right code) of 16 x 16
// texels holds at (left distance, right distance) the two areas between the edge and the reconstructed
// line in the pixel's column: red on the far side of the edge, green on the near side.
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

inline constexpr std::uint32_t kSmaaSearchBackwardRow = 0;
inline constexpr std::uint32_t kSmaaSearchForwardRow = 1;

}  // namespace Fast::Tavro
