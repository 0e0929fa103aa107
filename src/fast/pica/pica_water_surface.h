#pragma once

// Where a water draw lies: its bounds against the scene's water bodies, and its world-space triangles
// split into flat surfaces and steep walls.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Renderer3ds {

using PicaWaterTriangle = std::array<std::array<float, 3>, 3>;  // corners in index order

// Immutable once built; shared between the triangle cache, resolutions and the frame's water map.
struct PicaWaterTriangles {
    std::vector<PicaWaterTriangle> surfaces;  // unit normal's |y| above 0.75
    std::vector<PicaWaterTriangle> walls;     // every other non-degenerate triangle
};

// Bodies beyond this many are never looked at.
inline constexpr std::uint32_t kPicaWaterBodiesUsed = 64;

// The body's surface lies within 4 units of the bounds' height range and the rectangles overlap
// (touching edges count).
bool PicaWaterSurfaceReaches(const std::array<float, 3>& min, const std::array<float, 3>& max,
                             const PicaSceneWaterBody& body);

// The body that flat bounds (at most 4 units tall) cover by at least one half, among those whose surface
// lies within 4 units of the bounds' mid-height; the later body wins equal coverage.
std::optional<std::uint32_t> MatchPicaWaterSurface(const std::array<float, 3>& min, const std::array<float, 3>& max,
                                                   const PicaSceneWaterBodies& bodies);

// Index triplets (a trailing incomplete one ignored, out-of-range ones skipped) transformed as points by
// the column-major matrix; degenerate triangles are dropped.
PicaWaterTriangles SplitPicaWaterTriangles(std::span<const std::array<float, 3>> positions,
                                           std::span<const std::uint32_t> indices,
                                           const std::array<float, 16>& transform);

}  // namespace Fast::Renderer3ds
