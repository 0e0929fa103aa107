#include "tavro_native/savestate/native_a32_savestate_io.h"

#include "fast/tavro/settings/unavailable_settings_tab.h"

namespace TavroNativeGame {

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSavestatePanel(std::shared_ptr<SavestateLibrary>) {
    return Fast::Tavro::CreateUnavailableSettingsTab("Save states", "Game", "Savestates are not available in this build.");
}

}  // namespace TavroNativeGame
