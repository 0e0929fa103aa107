/*
 * Draws a combo for a mode field it reaches only through the caller's get and set functions, so
 * one loop can serve different settings. Each option is set on a trial value and read back after
 * validation; a pick goes through the same setter into the real settings.
 */
#include "fast/tavro/settings/window/effect_mode_combo.h"

#include <imgui.h>

#include "fast/tavro/settings/window/settings_option_widgets.h"

namespace SettingsUi {

bool DrawEffectModeCombo(const char* label, const char* preview, std::span<const EffectModeOption> options,
                         Fast::Tavro::GraphicsSettings& settings, const Fast::Tavro::GraphicsCapabilities& capabilities,
                         const EffectModeField& mode) {
    using namespace Fast::Tavro;
    if (!ImGui::BeginCombo(label, preview)) return false;
    bool changed = false;
    // Read once before the loop, so a pick does not alter which row counts as current.
    const std::uint8_t current = mode.get(settings);
    for (const EffectModeOption& option : options) {
        // Validated only while the popup is open: one copy and one validation per option per frame.
        const SettingsOptionCheck check = CheckSettingsOption(
            settings, capabilities, [&](GraphicsSettings& trial) { mode.set(trial, option.value); },
            [&](const GraphicsSettings& validated) { return mode.get(validated) == option.value; });
        if (DrawCheckedOption(option.label, option.value == current, check)) {
            mode.set(settings, option.value);
            // Picking the current option again reports no change.
            changed = changed || option.value != current;
        }
    }
    ImGui::EndCombo();
    return changed;
}

}  // namespace SettingsUi
