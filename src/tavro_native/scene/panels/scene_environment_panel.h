#pragma once

#include <memory>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "tavro_native/scene/scene_environment_runtime.h"

namespace TavroNativeGame {

// The live environment editor of the running scene ("Scene lights" in the "Lighting" group): sources,
// day and night previews, every profile member with the placed lights, and the profile files.
std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSceneEnvironmentPanel(
    std::shared_ptr<SceneEnvironmentRuntime> runtime);

}  // namespace TavroNativeGame
