#pragma once

#include <memory>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "tavro_native/scene/scene_environment_runtime.h"

namespace TavroNativeGame {

// The environment editor page; this build has no editor and the page says so.
std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSceneEnvironmentPanel(
    std::shared_ptr<SceneEnvironmentRuntime> runtime);

}  // namespace TavroNativeGame
