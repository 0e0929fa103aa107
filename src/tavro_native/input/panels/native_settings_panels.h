#pragma once

// The Controls and Language pages of the settings window.

#include <memory>

#include "fast/tavro/settings/graphics_settings_panel.h"

namespace TavroNativeGame {

class GameLanguageSettings;
class NativeControlConfigRuntime;
class TopScreenUiConfigRuntime;

// The top-screen runtime may be null.
std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateNativeControlsSettingsPanel(
    std::shared_ptr<NativeControlConfigRuntime> runtime, std::shared_ptr<TopScreenUiConfigRuntime> topScreen);
std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateGameLanguagePanel(
    std::shared_ptr<GameLanguageSettings> settings);

}  // namespace TavroNativeGame
