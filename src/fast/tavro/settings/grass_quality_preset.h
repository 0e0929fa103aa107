#pragma once

#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

// Stores the quality; Low, Medium and High also overwrite the budget, culling and level-of-detail
// fields with the level's values. Nothing else changes.
void ApplyGrassQualityPreset(InteractiveGrassSettings& settings, GrassQuality quality);

}  // namespace Fast::Tavro
