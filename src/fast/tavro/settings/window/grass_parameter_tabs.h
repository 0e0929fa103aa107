#pragma once

#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

// The plain parameter tabs of the grass settings panel; each is true when it changed the record.
bool DrawGrassGenerationTab(InteractiveGrassSettings& grass);
bool DrawGrassAppearanceTab(InteractiveGrassSettings& grass);
// Any change switches the quality to Custom.
bool DrawGrassPerformanceTab(InteractiveGrassSettings& grass);
bool DrawGrassWindTab(InteractiveGrassSettings& grass);
bool DrawGrassInteractionTab(InteractiveGrassSettings& grass);

}  // namespace Fast::Tavro
