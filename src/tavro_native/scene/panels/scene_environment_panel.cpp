#include "tavro_native/scene/panels/scene_environment_panel.h"

#include "fast/tavro/settings/unavailable_settings_tab.h"

namespace TavroNativeGame {

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSceneEnvironmentPanel(
    std::shared_ptr<SceneEnvironmentRuntime> /*runtime*/) {
    return Fast::Tavro::CreateUnavailableSettingsTab("Scene lights", "Lighting",
                                                     "Scene environments are not available in this build.");
}

}  // namespace TavroNativeGame
