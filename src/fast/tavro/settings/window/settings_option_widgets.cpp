/*
 * Wraps ImGui widgets so that a settings field changes only through a checked value. The number
 * widgets edit a local copy, clamp it and compare it with the old value, so true means a real
 * change and not mere interaction. Options are drawn from a verdict the caller has already worked
 * out.
 */
#include "fast/tavro/settings/window/settings_option_widgets.h"

#include <algorithm>

#include <imgui.h>

#include "vorn/window/gui/Tooltip.h"

namespace Fast::Tavro {

bool DrawCheckedOption(const char* label, bool selected, const SettingsOptionCheck& check) {
    if (!check.offered) ImGui::BeginDisabled();
    const bool clicked = ImGui::Selectable(label, selected);
    if (!check.offered) ImGui::EndDisabled();
    if (!check.offered && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        Vorn::BeginWrappedTooltip(28.0f);
        for (const GraphicsSettingsIssue& issue : check.issues) {
            ImGui::TextWrapped("%s: %s", issue.Path.c_str(), issue.Message.c_str());
        }
        Vorn::EndWrappedTooltip();
    }
    if (selected) ImGui::SetItemDefaultFocus();
    return clicked && check.offered;
}

bool SliderSetting(const char* label, float& field, float min, float max, const char* format, int flags) {
    float value = field;
    if (!ImGui::SliderFloat(label, &value, min, max, format, flags)) return false;
    // Typed input can pass the slider's ends: 500 in a 0 to 1 field is stored as 1, and if the
    // field already held 1 nothing is reported. NaN gives back the old value.
    const float stored = ClampTypedValue(value, field, min, max);
    if (stored == field) return false;
    field = stored;
    return true;
}

bool DragSetting(const char* label, float& field, float speed, float min, float max, const char* format) {
    float value = field;
    if (!ImGui::DragFloat(label, &value, speed, min, max, format)) return false;
    const float stored = ClampTypedValue(value, field, min, max);
    if (stored == field) return false;
    field = stored;
    return true;
}

// Writes out only when returning true, so the caller can keep the setting in a narrower type and
// convert it then.
bool SliderIntSetting(const char* label, int value, int min, int max, int& out) {
    int edited = value;
    if (!ImGui::SliderInt(label, &edited, min, max, "%d")) return false;
    edited = std::clamp(edited, min, max);
    if (edited == value) return false;
    out = edited;
    return true;
}

// Needs a count of at least 1. With 4 items and an index of 7, item 3 is shown as selected, and
// picking it still writes 3 because the click is compared with the raw index.
bool ComboSetting(const char* label, int& index, const char* const* items, int count) {
    const int shown = std::clamp(index, 0, count - 1);
    bool changed = false;
    if (ImGui::BeginCombo(label, items[shown])) {
        for (int i = 0; i < count; ++i) {
            if (ImGui::Selectable(items[i], i == shown) && i != index) {
                index = i;
                changed = true;
            }
            if (i == shown) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return changed;
}

}  // namespace Fast::Tavro
