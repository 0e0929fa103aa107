#pragma once

// The geometry of overlay triangles over grass: preparing one for fast point tests, picking those
// that lie on a grass triangle, the share of grass that survives under them at a point, how much of a
// grass triangle one of them covers, and attaching their lazily filled texture samplers. Pure
// functions of immutable inputs; safe from any thread.

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "fast/tavro/grass/grass_overlay_records.h"

namespace Fast::Tavro {

// Fills the derived fields; false for a triangle with a value that is not finite or no usable area.
bool PrepareGrassOverlayTriangle(GrassOverlayTriangle& triangle);

// The prepared triangles of `set` parallel to the grass triangle within about a degree and within a
// world unit of it, by draw order (stable).
std::vector<const GrassOverlayTriangle*> GrassOverlaysForTriangle(
    const std::array<std::array<float, 3>, 3>& grassTriangle, const GrassOverlaySet& set);

// The share of grass that survives at `point`, 0..1: within one draw the largest coverage counts,
// separate draws multiply. `overlays` as `GrassOverlaysForTriangle` orders them. Allocates nothing.
float GrassOverlaySurvival(const std::array<float, 3>& point, std::span<const GrassOverlayTriangle* const> overlays);

// Adds what `overlay` covers of the grass triangle to `footprint`: area, coverage-weighted area, the
// two histograms and (up to 4,096) the clipped pieces.
void MeasureGrassOverlayFootprint(const std::array<std::array<float, 3>, 3>& grassTriangle,
                                  const GrassOverlayTriangle& overlay, GrassOverlayFootprint& footprint);

// A copy of the set whose alpha records have run their fillers (each shared record once), or the
// set itself when none has a filler. The input is left untouched.
std::shared_ptr<const GrassOverlaySet> ResolveGrassOverlayTextures(std::shared_ptr<const GrassOverlaySet> set);

}  // namespace Fast::Tavro
