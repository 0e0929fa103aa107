#pragma once

// The two spatial indices of a world placement: the cluster visibility tree, and the midrange
// clusters (a coarser grid grouping of all blades, with a tree of their own).

#include <cstdint>
#include <span>
#include <vector>

#include "fast/tavro/grass/grass_mask_interior.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

// Fills `visibilityNodes` over `clusters`, permuting `clusterOrder` (which holds 0 .. count - 1).
void BuildVisibilityIndex(GrassWorldPlacement& placement);

// The midrange clusters of the placement's anchors (`source` gives their texture coordinates) in
// cells of edge `extent`; adaptive mode groups by cell octants and keeps mask-interior ranges up to
// `capacity` anchors. `interior` is consulted only when valid. Throws std::invalid_argument "invalid
// Grass midrange root coordinate" for a cell outside the 64-bit range.
GrassMidrangeClusters BuildGrassMidrangeClusters(const GrassWorldPlacement& placement,
                                                 std::span<const GrassAnchor> source, float extent, bool adaptive,
                                                 std::uint32_t capacity, const GrassMaskInterior& interior,
                                                 GrassTextureWrap wrapU, GrassTextureWrap wrapV);

}  // namespace Fast::Tavro
