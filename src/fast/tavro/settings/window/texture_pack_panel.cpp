#include "fast/tavro/settings/window/texture_pack_panel.h"

#include <imgui.h>

namespace Fast::Tavro {

bool DrawRaziziTexturePackPanel(RaziziTexturePackSettings& /*settings*/, RaziziTexturePackPanelState& state) {
    if (!state.status.empty()) ImGui::TextWrapped("%s", state.status.c_str());
    ImGui::TextUnformatted("Texture pack settings are not available in this build.");
    return false;
}

}  // namespace Fast::Tavro
