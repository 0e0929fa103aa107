#pragma once

#include <string>

#include "fast/tavro/settings/texture_pack_settings.h"

namespace Fast::Tavro {

// What the texture-pack panel keeps for the life of the settings window.
struct RaziziTexturePackPanelState {
    // A reload request or the description of the last apply.
    std::string status;
    std::string loadFolderEdit;
    std::string dumpFolderEdit;
    std::string seenLoadDirectory;
    std::string seenDumpDirectory;
    bool seeded = false;
};

// The switches and folders of the texture pack; true when something changed this frame. This build
// has no texture-pack panel: it draws one line and changes nothing.
bool DrawRaziziTexturePackPanel(RaziziTexturePackSettings& settings, RaziziTexturePackPanelState& state);

}  // namespace Fast::Tavro
