/*
 * Builds the Controls and Language pages and returns them as the tab base class, so code that
 * includes only the header needs neither panel's definition; each factory moves its shared
 * pointers on into the new panel.
 */
#include "tavro_native/input/panels/native_settings_panels.h"

#include <utility>

#include "tavro_native/input/panels/language_panel.h"
#include "tavro_native/input/panels/native_controls_settings_panel.h"

namespace TavroNativeGame {

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateNativeControlsSettingsPanel(
    std::shared_ptr<NativeControlConfigRuntime> runtime, std::shared_ptr<TopScreenUiConfigRuntime> topScreen) {
    return std::make_shared<NativeControlsSettingsPanel>(std::move(runtime), std::move(topScreen));
}

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateGameLanguagePanel(
    std::shared_ptr<GameLanguageSettings> settings) {
    return std::make_shared<LanguagePanel>(std::move(settings));
}

}  // namespace TavroNativeGame
