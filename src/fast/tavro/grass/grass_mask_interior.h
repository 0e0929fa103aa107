#pragma once

// Whether a texture-coordinate rectangle lies wholly inside the active part of a rule's mask: a
// summed-area table of blocked tiles, at most 512 tiles per side. Lives for one placement build.

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

struct GrassMaskInterior {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t tileSize = 0;
    std::uint32_t tilesX = 0;
    std::uint32_t tilesY = 0;
    std::vector<std::uint32_t> blocked;  // (tilesX + 1) x (tilesY + 1), a zero row and column in front
    bool valid = false;

    // Throws std::invalid_argument "invalid Grass interior mask" for an empty mask or one whose level
    // count is not width x height. Prints the "[grass-adaptive-mask]" line under
    // TAVRO_GRASS_DIAGNOSTICS.
    void Build(const GrassScalarMask& mask, const GrassPlacementRule& rule);
    // Both corners (u, v); false for a value that is not finite or an inverted rectangle.
    bool Contains(std::array<float, 2> minimum, std::array<float, 2> maximum) const;
};

}  // namespace Fast::Tavro
