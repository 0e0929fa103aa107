#pragma once

// The sparse shadow grid of a world placement: one point per (source triangle, colour-grid cell
// centre) that some blade uses, each blade referring to its two nearest, and one shadow surface per
// source triangle that carries blades.

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

// Fills the placement's points, references (sized to the anchor count) and surfaces. `samples` holds
// one grid sample per anchor; `toWorld` moves a source vertex position into world space. Throws
// std::runtime_error with the "grass shadow ..." texts.
void BuildGrassShadowGrid(const GrassWorldPlacementRequest& request, std::span<const GrassTextureGridSample> samples,
                          const std::function<std::array<float, 3>(const std::array<float, 3>&)>& toWorld,
                          GrassWorldPlacement& placement);

// Barycentric weights of texture coordinate g in the triangle t0, t1, t2 of doubled area `area`: the
// centroid for no area, else g itself or its nearest point on the triangle's edges.
std::array<double, 3> GrassShadowGridWeights(std::array<double, 2> g, const std::array<std::array<double, 2>, 3>& t,
                                             double area);

}  // namespace Fast::Tavro
