#include "fast/tavro/settings/window/grass_settings_panel.h"

#include <imgui.h>

namespace Fast::Tavro {

bool DrawGrassSettingsPanel(InteractiveGrassSettings& /*grass*/, InteractiveGrassSettings& /*savedPreset*/,
                            GrassSettingsPanelState& state) {
    if (!state.statusMessage.empty()) ImGui::TextWrapped("%s", state.statusMessage.c_str());
    ImGui::TextUnformatted("Grass settings are not available in this build.");
    return false;
}

}  // namespace Fast::Tavro
