#include "fast/tavro/settings/window/effect_mode_combo.h"

#include <imgui.h>

#include "fast/tavro/settings/graphics_settings_service.h"

namespace SettingsUi {

bool DrawEffectModeCombo(const char* label, const char* preview, std::span<const EffectModeOption> options,
                         Fast::Tavro::GraphicsSettings& settings, const Fast::Tavro::GraphicsCapabilities& capabilities,
                         const EffectModeField& mode) {
    using namespace Fast::Tavro;
    if (!ImGui::BeginCombo(label, preview)) return false;
    bool changed = false;
    const std::uint8_t current = mode.get(settings);
    for (const EffectModeOption& option : options) {
        // Validated only while the popup is open: one copy and one validation per option per frame.
        GraphicsSettings trial = settings;
        trial.Preset = GraphicsPreset::Custom;
        mode.set(trial, option.value);
        GraphicsSettingsValidation validation = GraphicsSettingsService::Validate(std::move(trial), capabilities);
        const bool enabled = validation.Accepted() && mode.get(validation.Settings) == option.value;
        const bool selected = option.value == current;
        ImGui::BeginDisabled(!enabled);
        if (ImGui::Selectable(option.label, selected) && enabled) {
            mode.set(settings, option.value);
            changed = changed || option.value != current;
        }
        ImGui::EndDisabled();
        if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
            for (const GraphicsSettingsIssue& issue : validation.Issues) {
                ImGui::TextWrapped("%s: %s", issue.Path.c_str(), issue.Message.c_str());
            }
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
    return changed;
}

}  // namespace SettingsUi
