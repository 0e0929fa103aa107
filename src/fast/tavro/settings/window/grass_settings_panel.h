#pragma once

#include <string>

#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

// What the grass settings panel keeps between frames.
struct GrassSettingsPanelState {
    // The result of the last action, shown above the panel.
    std::string statusMessage;
};

// The editor of the interactive grass settings; true when either record changed this frame. This
// build has no grass editor: it draws one line and changes nothing.
bool DrawGrassSettingsPanel(InteractiveGrassSettings& grass, InteractiveGrassSettings& savedPreset,
                            GrassSettingsPanelState& state);

}  // namespace Fast::Tavro
