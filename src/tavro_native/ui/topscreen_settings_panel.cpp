#include "tavro_native/ui/topscreen_settings_panel.h"

#include "fast/tavro/settings/unavailable_settings_tab.h"

namespace TavroNativeGame {

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateTopScreenSettingsPanel(
    std::shared_ptr<TopScreenUiConfigRuntime> /*runtime*/) {
    return Fast::Tavro::CreateUnavailableSettingsTab("TopScreen", "Display",
                                                     "TopScreen settings are not available in this build.");
}

}  // namespace TavroNativeGame
