#pragma once

#include <functional>
#include <string>

#include "fast/tavro/settings/texture_pack_settings.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"

struct ImGuiInputTextCallbackData;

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

// The switches and folders of the texture pack, and what the texture-pack runtime resolved and
// counted; true when a switch changed or the folders were applied this frame.
bool DrawRaziziTexturePackPanel(RaziziTexturePackSettings& settings, RaziziTexturePackPanelState& state);

// The same over a given runtime: `reload` asks it to rescan, `snapshot` reads its status.
struct TexturePackRuntimeAccess {
    std::function<void()> reload;
    std::function<::Tavro::Renderer::RaziziTexturePackStatus()> snapshot;
};
bool DrawRaziziTexturePackPanel(RaziziTexturePackSettings& settings, RaziziTexturePackPanelState& state,
                                const TexturePackRuntimeAccess& runtime);

// The resize callback of the folder fields; the user data is the edited std::string.
int ResizeStringInput(ImGuiInputTextCallbackData* data);

}  // namespace Fast::Tavro
