#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Fast::Renderer3ds {

// The frame's drawn water as a regular height map in the horizontal plane.
struct PicaWaterMap {
    float originX = 0.0f;  // world x and z of the lower corner
    float originZ = 0.0f;
    float cellSize = 0.0f;
    std::uint32_t resolution = 0;  // cells per side; 0 for an empty map
    // Row-major (row along z, column along x): height (quiet NaN when dry), shore 0..1, slope x, slope z.
    std::vector<std::array<float, 4>> cells;
    std::vector<float> levels;  // at most 16 dominant heights, ascending
    float minY = 0.0f;          // height range of the wet cells, widened by their slopes
    float maxY = 0.0f;
    float minX = 0.0f;  // horizontal extent of the wet cells, at cell edges
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
};

}  // namespace Fast::Renderer3ds
