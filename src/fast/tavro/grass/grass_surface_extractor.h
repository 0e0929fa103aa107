#pragma once

// Where grass blades stand on one recognised surface: the triangles' blade counts and targets,
// deterministic sampling against the rule's mask, clustering noise, overlays and minimum spacing.
// A pure function of its inputs whatever the thread count; runs on a placement worker.

#include <cstdint>
#include <vector>

#include "fast/tavro/grass/grass_source_surface.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/grass_generation_settings.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

class GrassSurfaceExtractor {
public:
    // At most `budget` anchors. Triangles whose vertex indices exceed 65,535 carry no anchors (the
    // anchor's surface reference holds 16 bits per index). Throws std::runtime_error on positions
    // outside the spacing grid's range.
    static std::vector<GrassAnchor> Extract(const GrassSourceSurface& surface, const GrassPlacementRule& rule,
                                            const GrassGenerationSettings& settings, const GrassScalarMask& mask,
                                            std::uint32_t budget);
};

}  // namespace Fast::Tavro
