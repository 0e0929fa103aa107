#pragma once

#include <span>

#include "fast/pica/pica_water_surface.h"
#include "fast/tavro/shaders/water/pica_water_map.h"

namespace Fast::Renderer3ds {

// Rasterises the frame's water triangles into a 512 x 512 height map (cells of at least 4 units, an
// 18-unit margin round the triangles): the highest surface per cell, shore strength near steep banks,
// the dominant levels and the wet bounds. A pure function; the pointers are not kept.
PicaWaterMap BuildPicaWaterMap(std::span<const PicaWaterTriangles* const> sets);

}  // namespace Fast::Renderer3ds
