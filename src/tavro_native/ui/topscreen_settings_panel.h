#pragma once

#include <memory>

#include "fast/tavro/settings/graphics_settings_panel.h"

namespace TavroNativeGame {

class TopScreenUiConfigRuntime;

// The top-screen page of the settings window; this build has no top-screen interface and the page
// says so.
std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateTopScreenSettingsPanel(
    std::shared_ptr<TopScreenUiConfigRuntime> runtime);

}  // namespace TavroNativeGame
