#pragma once

// Cutting a focused surface's long triangles so blades can follow the camera weighting. Internal to
// surface extraction.

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/grass/grass_source_surface.h"

namespace Fast::Tavro {

// Owns the lists of a subdivided surface.
struct GrassSurfaceSubdivision {
    std::vector<GrassSourceVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::array<std::uint32_t, 3>> parents;
};

// A copy of `surface` whose triangles are halved across their longest placement-space edge while it
// exceeds 400 units (at most 524,288 triangles overall, depth 16). Every emitted triangle has three
// vertices of its own whose `auxiliary` holds their weights in the parent triangle; triangles with an
// out-of-range index or a non-finite edge are dropped. The copy's spans point into `storage`.
GrassSourceSurface SubdivideGrassSurface(const GrassSourceSurface& surface, GrassSurfaceSubdivision& storage);

}  // namespace Fast::Tavro
