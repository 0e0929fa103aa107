/*
 * Draws the screen-space reflection settings and edits them in place, returning whether anything
 * changed. The provider combo comes first and its result decides which widgets follow: the water
 * checkbox while the mode is Off, otherwise the tuning sliders. Missing device capabilities grey
 * those widgets out but leave their values alone. At the end the runtime is asked why reflections
 * were skipped, and the reason is shown as text.
 */
#include <algorithm>
#include <string>

#include <imgui.h>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/effect_mode_combo.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/Tooltip.h"

namespace Fast::Tavro {

namespace {

// All six capabilities are needed; a single missing one makes the page show its unavailable
// message.
bool ScreenSpaceReflectionsAvailable(const GraphicsCapabilities& capabilities) {
    for (const GraphicsCapability id :
         {GraphicsCapability::NriInterop, GraphicsCapability::SampledColor, GraphicsCapability::SampledDepth,
          GraphicsCapability::NormalGuides, GraphicsCapability::MaterialGuides, GraphicsCapability::ViewMetadata}) {
        if (!capabilities.Has(id)) return false;
    }
    return true;
}

// Shared by both providers: Hi-Z shows these sliders directly, the other one under its fallback
// node, and both edit the same two fields. The logarithmic scale gives short distances finer
// control within 10 to 10000.
bool DrawReachSliders(ReflectionSettings& reflections) {
    bool changed = ImGui::SliderFloat("Reflection distance", &reflections.MaxDistance, 10.0f, 10000.0f, "%.0f",
                                      ImGuiSliderFlags_Logarithmic);
    changed |= ImGui::SliderFloat("Reflection edge fade", &reflections.EdgeFade, 0.001f, 0.5f, "%.3f");
    return changed;
}

}  // namespace

bool GraphicsSettingsPanel::DrawReflectionSettings(GraphicsSettings& settings,
                                                   const GraphicsCapabilities& capabilities) {
    ReflectionSettings& reflections = settings.Effects.Reflections;
    bool changed = false;
    Vorn::ImGuiCompat::SeparatorText("Screen-space reflections");
    const bool available = ScreenSpaceReflectionsAvailable(capabilities);
    // The numbers are the stored mode values that the two lambdas below cast to and from. Each
    // also equals its place in the table, which the preview label relies on.
    static constexpr SettingsUi::EffectModeOption kProviders[] = {
        {"Off", 0}, {"Hi-Z SSR", 1}, {"FidelityFX SSSR", 2}};
    const SettingsUi::EffectModeField provider{
        [](const GraphicsSettings& s) { return static_cast<std::uint8_t>(s.Effects.Reflections.Mode); },
        [](GraphicsSettings& s, std::uint8_t v) { s.Effects.Reflections.Mode = static_cast<ReflectionMode>(v); }};
    const auto stored = static_cast<std::uint8_t>(reflections.Mode);
    // A stored mode above 2 is shown with the last label, so the index cannot leave the table.
    changed |= SettingsUi::DrawEffectModeCombo("Reflection provider", kProviders[std::min<int>(stored, 2)].label,
                                               kProviders, settings, capabilities, provider);

    // Tested after the combo, so a provider picked in this frame brings up its own widgets at
    // once.
    if (reflections.Mode == ReflectionMode::Off) {
        ImGui::BeginDisabled(!available);
        changed |= ImGui::Checkbox("Water reflections", &reflections.Water);
        ImGui::EndDisabled();
        // Without the flag a greyed-out checkbox would not count as hovered and its tooltip would
        // stay hidden.
        Vorn::ItemTooltip("Hi-Z reflections on water only, in the per-pixel lighting models.",
                          ImGuiHoveredFlags_AllowWhenDisabled);
    } else {
        const bool hiZ = reflections.Mode == ReflectionMode::HiZ;
        // The provider combo sits outside this block, so reflections can still be switched off on
        // a device that lacks the capabilities.
        ImGui::BeginDisabled(!available);
        changed |= ImGui::SliderFloat("Reflection strength", &reflections.Strength, 0.0f, 2.0f, "%.2f");
        // The range depends on the provider. A thickness of 50 set under Hi-Z lies outside the
        // other range of 1 to 30, yet stays stored until the slider is edited.
        changed |= ImGui::SliderFloat("Reflection thickness", &reflections.Thickness, hiZ ? 0.1f : 1.0f,
                                      hiZ ? 100.0f : 30.0f, "%.2f", ImGuiSliderFlags_Logarithmic);
        if (hiZ) {
            changed |= DrawReachSliders(reflections);
        } else if (ImGui::TreeNode("Hi-Z fallback parameters")) {
            changed |= DrawReachSliders(reflections);
            ImGui::TreePop();
        }
        int steps = reflections.MaxSteps;
        if (ImGui::SliderInt("Reflection steps", &steps, 8, 64, "%d")) {
            // ImGui lets the player type a number beyond the slider's ends. The clamp must come
            // before the narrowing: 300 becomes 64, where a bare cast to eight bits would give 44.
            reflections.MaxSteps = static_cast<std::uint8_t>(std::clamp(steps, 8, 64));
            changed = true;
        }
        changed |= ImGui::SliderFloat("Roughness bias", &reflections.RoughnessBias, -0.5f, 0.5f, "%.2f");
        static constexpr const char* kDebugViews[] = {"Off", "Material reflectivity/weight", "Roughness proxy",
                                                      "Filtered hit color", "Hit confidence"};
        // A stored view above 4 is shown as the last entry; the field itself changes only when the
        // player picks one.
        int debugView = std::min<int>(reflections.DebugView, 4);
        if (ImGui::Combo("Reflection debug", &debugView, kDebugViews, 5)) {
            reflections.DebugView = static_cast<std::uint8_t>(debugView);
            changed = true;
        }
        ImGui::EndDisabled();
    }
    if (!available) ImGui::TextWrapped("SSR unavailable: depth, normal, material or camera metadata missing.");
    // The renderer's last word on the displayed scene, while reflections are asked for at all.
    if (reflections.Mode != ReflectionMode::Off || reflections.Water) {
        const std::string skipped = runtime_.ReflectionSkipReason();
        if (!skipped.empty()) {
            ImGui::TextWrapped("%s", skipped.c_str());
            SettingsUi::ReportItem("status/reflection skip", skipped);
        }
    }
    ImGui::TextWrapped("Which textures reflect, and how, is set in Advanced > Reflection materials.");
    SettingsUi::ReportItem("status/reflections");
    return changed;
}

}  // namespace Fast::Tavro
