// The MXAO page: every label and range comes from the outside module's description.
#include "fast/tavro/settings/window/mxao_settings_page.h"

#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "fast/tavro/effects/ao/immerse_module.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_option_widgets.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/Tooltip.h"

namespace Fast::Tavro {

namespace {

// Field holds the index of a choice in the module's list, so the order of that list gives the
// stored numbers their meaning. The field is written only on a pick that differs from the current
// one.
template <typename Field>
bool DrawDescribedCombo(const MxaoSettingsCombo& combo, Field& field) {
    const int count = combo.choiceCount;
    const int current = static_cast<int>(field);
    // The clamp touches the preview only: a stored 7 with 4 choices shows choice 3 and the field
    // stays 7. The count is tested first because std::clamp needs its upper bound not to lie below
    // its lower one.
    const char* preview = count > 0 ? combo.choices[std::clamp(current, 0, count - 1)] : "";
    bool changed = false;
    // A popup as tall as the module's list.
    const ImGuiStyle& style = ImGui::GetStyle();
    // n rows have n - 1 gaps, hence one spacing less. With font size 13, spacing 4 and padding 8,
    // five choices give 17 * 5 - 4 + 16 = 97. An empty list still gets one row.
    const float height = (ImGui::GetFontSize() + style.ItemSpacing.y) * static_cast<float>(std::max(count, 1)) -
                         style.ItemSpacing.y + style.WindowPadding.y * 2.0f;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, height));
    if (ImGui::BeginCombo(combo.label, preview)) {
        for (int i = 0; i < count; ++i) {
            if (ImGui::Selectable(combo.choices[i], i == current) && i != current) {
                field = static_cast<Field>(i);
                changed = true;
            }
            if (i == current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    Vorn::ItemTooltip(combo.tooltip);
    return changed;
}

bool DrawDescribedSlider(const MxaoSettingsSlider& slider, float& field, int flags) {
    const bool changed = SliderSetting(slider.label, field, slider.min, slider.max, slider.format, flags);
    Vorn::ItemTooltip(slider.tooltip);
    return changed;
}

bool DrawDescribedDrag(const MxaoSettingsRange& range, float& field) {
    return DragSetting(range.label, field, 1.0f, range.min, range.max, range.format);
}

}  // namespace

// The cast checks nothing. Both callers that read through the pointer run
// MxaoSettingsDescriptionValid first, and a new caller has to do the same.
const MxaoSettingsDescription* MxaoSettingsDescriptionOf(const ImmerseModuleTable* module) {
    if (module == nullptr) return nullptr;
    return static_cast<const MxaoSettingsDescription*>(module->settings_description);
}

// Edits go to two places: what only MXAO knows is in effects.AO.Mxao, while radius, strength, fade
// range and debug view are fields of effects.AO itself.
bool DrawMxaoSettingsFrom(const MxaoSettingsDescription* description, EffectsSettings& effects) {
    if (description == nullptr) return false;
    if (!MxaoSettingsDescriptionValid(*description)) {
        ImGui::TextWrapped("the MXAO module's settings description is invalid");
        return false;
    }
    const MxaoSettingsDescription& d = *description;
    AmbientOcclusionSettings& ao = effects.AO;
    MxaoSettings& mxao = ao.Mxao;
    bool changed = DrawDescribedCombo(d.quality, mxao.Quality);
    // The widget call stands left of ||. With changed on the left, an earlier edit would
    // short-circuit the call and the control would vanish for that frame.
    changed = DrawDescribedCombo(d.shadingRate, mxao.ShadingRate) || changed;
    changed = DrawDescribedCombo(d.method, mxao.Method) || changed;
    changed = DrawDescribedCombo(d.normals, mxao.Normals) || changed;
    changed = ImGui::Checkbox(d.increaseRadiusLabel, &mxao.IncreaseRadiusWithDistance) || changed;
    // The two radii are separate fields, so switching the checkbox shows the other slider and
    // leaves the hidden value as it was.
    if (mxao.IncreaseRadiusWithDistance) {
        changed = DrawDescribedSlider(d.screenRadius, mxao.ScreenRadius, 0) || changed;
    } else {
        changed = DrawDescribedSlider(d.radius, ao.Radius, ImGuiSliderFlags_Logarithmic) || changed;
    }
    changed = DrawDescribedSlider(d.strength, ao.Strength, 0) || changed;
    // The slider works on an int, so the field passes through a copy and is written back only on a
    // change. The cast keeps eight bits: a filterMax above 255 would wrap.
    int filter = mxao.Filter;
    if (SliderIntSetting(d.filterLabel, filter, 0, d.filterMax, filter)) {
        mxao.Filter = static_cast<std::uint8_t>(filter);
        changed = true;
    }
    changed = ImGui::Checkbox(d.temporalLabel, &mxao.Temporal) || changed;
    // Module text goes through "%s" so that a percent sign in it is printed and not read as a
    // format.
    if (mxao.Temporal) ImGui::TextWrapped("%s", d.temporalText);
    ImGui::TextWrapped("%s", d.temporalNote);
    if (ImGui::TreeNode(d.fadeNodeLabel)) {
        changed = ImGui::Checkbox(d.originalFadeLabel, &mxao.OriginalFade) || changed;
        Vorn::ItemTooltip(d.originalFadeTooltip);
        if (mxao.OriginalFade) {
            const MxaoSettingsRange& range = d.fadeDistance;
            changed = SliderSetting(range.label, mxao.FadeDistance, range.min, range.max, range.format) || changed;
        } else {
            changed = DrawDescribedDrag(d.fadeStart, ao.FadeOutFrom) || changed;
            changed = DrawDescribedDrag(d.fadeEnd, ao.FadeOutTo) || changed;
        }
        ImGui::TreePop();
    }
    changed = DrawDescribedCombo(d.debugView, ao.MxaoDebugView) || changed;
    return changed;
}

void DrawMxaoCreditsFrom(const MxaoSettingsDescription* description) {
    if (description == nullptr || !MxaoSettingsDescriptionValid(*description)) return;
    Vorn::ImGuiCompat::SeparatorText(description->creditsTitle);
    ImGui::TextWrapped("%s", description->creditsFirst);
    ImGui::TextWrapped("%s", description->creditsSecond);
}

bool GraphicsSettingsPanel::DrawMxaoSettings(EffectsSettings& effects) {
    // The module is asked for on each draw and no pointer is kept between frames, so without a
    // module the page simply draws nothing.
    return DrawMxaoSettingsFrom(MxaoSettingsDescriptionOf(ImmerseModule()), effects);
}

void GraphicsSettingsPanel::DrawMxaoCredits() { DrawMxaoCreditsFrom(MxaoSettingsDescriptionOf(ImmerseModule())); }

}  // namespace Fast::Tavro
