#include "tavro_native/input/panels/native_settings_panels.h"

#include "fast/tavro/settings/unavailable_settings_tab.h"

namespace TavroNativeGame {

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateNativeControlsSettingsPanel(
    std::shared_ptr<NativeControlConfigRuntime> /*runtime*/, std::shared_ptr<TopScreenUiConfigRuntime> /*topScreen*/) {
    return Fast::Tavro::CreateUnavailableSettingsTab("Controls", nullptr,
                                                     "Controls settings are not available in this build.");
}

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateGameLanguagePanel(
    std::shared_ptr<GameLanguageSettings> /*settings*/) {
    return Fast::Tavro::CreateUnavailableSettingsTab("Language", "Game",
                                                     "Language settings are not available in this build.");
}

}  // namespace TavroNativeGame
