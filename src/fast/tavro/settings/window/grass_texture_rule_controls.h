#pragma once

#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

// The editor of one grass texture rule: channel, wrap, levels, the mask preview with its active
// rectangles, and for sources the surface filters. True when the rule changed.
bool DrawGrassTextureRuleControls(GrassPlacementRule& rule, bool showSurfaceFiltering, float previewStrength);

// The mask as the rule turns it into grass, at most 64 x 64 cells; dragging adds an active rectangle,
// a right click removes the one under the mouse. True when the rectangles changed.
bool DrawMaskPreview(const GrassScalarMask& mask, GrassPlacementRule& rule, float previewStrength);

}  // namespace Fast::Tavro
