/*
 * Draws the shadow controls of the graphics settings panel and writes edits straight into the
 * settings it is given. The entry method first narrows a copy of the device capabilities by the
 * lighting mode, then draws the directional and the point light section, both greyed out by that
 * one capability. The helpers return whether anything was edited, and these results are merged
 * into the single flag the caller receives. Everything is redrawn each frame, so a value no
 * control touched stays as stored.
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

// Shown as the reason under both sections when the surface lighting mode is neither of the
// per-pixel ones.
constexpr const char* kModernLightingReason = "Choose the Modern lighting model in Lighting & GI.";

// Edits an 8-bit setting through an int, the type ImGui's slider works on, and writes back only
// when the slider reports an edit.
bool SliderU8(const char* label, std::uint8_t& value, int min, int max) {
    int edited = value;
    if (!ImGui::SliderInt(label, &edited, min, max, "%d")) return false;
    // A value typed with Ctrl+click can lie outside the slider's range. Clamping before the cast
    // keeps it from wrapping: 300 cast directly would become 44, while with a maximum of 8 it is
    // stored as 8.
    value = static_cast<std::uint8_t>(std::clamp(edited, min, max));
    return true;
}

void ShowUnavailable(const GraphicsCapabilityState& state) {
    if (!state.available) ImGui::TextDisabled("Unavailable: %s", state.reason.c_str());
}

bool DrawDirectionalShadowControls(DirectionalShadowSettings& shadows) {
    bool changed = false;
    static constexpr const char* kBudgets[] = {"2048 (32 MiB)", "4096 (128 MiB)"};
    // A stored size other than 4096 shows as the first entry, but is not rewritten until the user
    // picks something.
    int budget = shadows.Resolution == 4096 ? 1 : 0;
    if (ImGui::Combo("Shadow atlas budget", &budget, kBudgets, 2)) {
        shadows.Resolution = budget == 1 ? 4096u : 2048u;
        changed = true;
    }
    // The results are merged with `|=` because the control on the right must run in every frame. A
    // short-circuiting `||` would skip drawing the remaining controls as soon as one had changed.
    changed |= ImGui::DragFloat("Shadow distance", &shadows.MaximumDistance, 100.0f, 50.0f, 65536.0f, "%.0f",
                                ImGuiSliderFlags_AlwaysClamp);
    changed |= ImGui::SliderFloat("Shadow strength", &shadows.Strength, 0.0f, 4.0f, "%.2fx");
    Vorn::ItemTooltip(
        "Above 1x amplifies partial occlusion. Visibility saturates at zero instead of producing negative light.");
    changed |= SliderU8("PCF radius", shadows.PcfRadius, 0, 2);
    ImGui::TextWrapped(
        "World-anchored virtual pages; unchanged pages are reused. Budget includes the static cache and composed "
        "atlas, and controls residency rather than near-field texel size.");

    ContactShadowSettings& contact = shadows.ContactShadows;
    changed |= ImGui::Checkbox("Contact shadows", &contact.Enabled);
    Vorn::ItemTooltip(
        "Screen-space shadows marched toward the light from a camera depth of the shadow casters: small-scale "
        "shadows the shadow map misses (contacts, creases, folds). Combined with the shadow map by its minimum.");
    // The checkbox sits before the disabled block, so contact shadows can be switched back on
    // while their other controls are greyed out.
    ImGui::BeginDisabled(!contact.Enabled);
    static constexpr const char* kLengths[] = {"Short", "Normal", "Long"};
    // Keeps the index inside the three labels: a stored 7 shows as "Long" and stays 7 until
    // another length is picked.
    int length = std::min<int>(contact.Length, 2);
    if (ImGui::Combo("Contact shadow length", &length, kLengths, 3)) {
        contact.Length = static_cast<std::uint8_t>(length);
        changed = true;
    }
    // The range spans a factor of 100, so a logarithmic slider leaves usable travel at the thin
    // end.
    changed |= ImGui::SliderFloat("Contact surface thickness", &contact.SurfaceThickness, 0.001f, 0.1f, "%.3f",
                                  ImGuiSliderFlags_Logarithmic);
    Vorn::ItemTooltip(
        "Assumed depth thickness of surfaces, a fraction of the depth range. Larger fills gaps in thin geometry but "
        "can bleed shadows through surfaces.");
    changed |= ImGui::SliderFloat("Contact shadow opacity", &contact.Opacity, 0.0f, 1.0f, "%.2f");
    changed |= ImGui::SliderFloat("Contact shadow blur", &contact.Blur, 0.0f, 10.0f, "%.2f");
    Vorn::ItemTooltip(
        "Noise on the ray start: 0 is sharp; higher softens the edges (best with temporal anti-aliasing).");
    changed |= ImGui::Checkbox("Contact shadows at half resolution", &contact.HalfResolution);
    Vorn::ItemTooltip(
        "Camera depth and rays at half width and height: about a quarter of the GPU cost. Very thin occluders can "
        "be missed.");
    ImGui::EndDisabled();

    // TreePop belongs inside the branch, since ImGui pushes the node only when TreeNode returns
    // true.
    if (ImGui::TreeNode("Advanced directional shadows")) {
        changed |= ImGui::DragFloat("Shadow constant bias", &shadows.DepthBiasConstant, 0.05f, 0.0f, 16.0f, "%.2f");
        changed |= ImGui::DragFloat("Shadow slope bias", &shadows.DepthBiasSlope, 0.05f, 0.0f, 16.0f, "%.2f");
        changed |= ImGui::SliderFloat("Shadow normal bias", &shadows.NormalBias, 0.0f, 10.0f, "%.2f texels");
        Vorn::ItemTooltip(
            "Works like the normal bias of a directional light elsewhere: smooth-shaded models read the shadow this "
            "many texels along their vertex normal, across the light. Too low: they shadow themselves; too high: "
            "shadows look thinner.");
        ImGui::TreePop();
    }
    return changed;
}

bool DrawPointShadowControls(PointShadowSettings& shadows) {
    bool changed = false;
    static constexpr const char* kFaces[] = {"256 (1.5 MiB per light)", "512 (6.1 MiB per light)",
                                             "1024 (24 MiB per light)"};
    static constexpr std::uint32_t kFaceSizes[] = {256, 512, 1024};
    // Index into both tables below the label list: 1024 gives 2, 256 gives 0, and everything else,
    // 512 included, gives 1. The labels and `kFaceSizes` must therefore keep the same order.
    int face = shadows.Resolution == 1024 ? 2 : shadows.Resolution == 256 ? 0 : 1;
    if (ImGui::Combo("Point shadow face resolution", &face, kFaces, 3)) {
        shadows.Resolution = kFaceSizes[face];
        changed = true;
    }
    changed |= SliderU8("Shadowed point lights", shadows.MaxLights, 1, 8);
    Vorn::ItemTooltip("The lights nearest the camera cast shadows; the others stay unshadowed.");
    // The setting is a fraction of the light's radius and the slider shows percent, so 0.5 appears
    // as 50%. It is converted back only after an edit; doing so each frame could shift the stored
    // value by rounding.
    float reach = shadows.Range * 100.0f;
    if (ImGui::SliderFloat("Point shadow reach", &reach, 25.0f, 100.0f, "%.0f%% of light radius",
                           ImGuiSliderFlags_AlwaysClamp)) {
        // Clamped again before the division, so an edit always stores a fraction from 0.25 to 1.
        shadows.Range = std::clamp(reach, 25.0f, 100.0f) / 100.0f;
        changed = true;
    }
    changed |= ImGui::SliderFloat("Point shadow strength", &shadows.Strength, 0.0f, 1.0f, "%.2f",
                                  ImGuiSliderFlags_AlwaysClamp);
    ImGui::TextWrapped(
        "Yelm, fairies and native local lights shadow only within their own radius. Rows of unchanged static lights "
        "are reused.");
    return changed;
}

}  // namespace

bool GraphicsSettingsPanel::DrawShadowSettings(GraphicsSettings& settings, const GraphicsCapabilities& published) {
    // A copy, because the lighting mode can rule shadows out on a device that supports them. The
    // change below affects this draw and leaves the published capabilities as they are.
    GraphicsCapabilities capabilities = published;
    const SurfaceLightingMode lighting = settings.Effects.SurfaceLighting;
    if (lighting != SurfaceLightingMode::PerPixel && lighting != SurfaceLightingMode::PerPixelPBR) {
        capabilities.Set(GraphicsCapability::NriDirectionalShadows, false, kModernLightingReason);
    }
    bool changed = false;
    Vorn::ImGuiCompat::SeparatorText("Directional shadows");
    // Read after the lighting check, so the state carries that reason as well. Both sections use
    // it.
    const GraphicsCapabilityState shadowState = capabilities.Get(GraphicsCapability::NriDirectionalShadows);
    // These numbers are cast directly to and from the mode enum by the field's two functions
    // below, so they have to stay in step with its enumerators.
    static constexpr SettingsUi::EffectModeOption kDirectionalModes[] = {{"Off", 0}, {"Virtual Shadow Maps", 1}};
    const SettingsUi::EffectModeField directionalMode{
        [](const GraphicsSettings& s) { return static_cast<std::uint8_t>(s.Effects.DirectionalShadows.Mode); },
        [](GraphicsSettings& s, std::uint8_t v) {
            s.Effects.DirectionalShadows.Mode = static_cast<DirectionalShadowMode>(v);
        }};
    // Taken before the combo is drawn, so the preview text shows the mode as it was at the start
    // of this frame.
    const bool directionalOn = settings.Effects.DirectionalShadows.Mode != DirectionalShadowMode::Off;
    changed |= SettingsUi::DrawEffectModeCombo("Shadow mode", directionalOn ? "Virtual Shadow Maps" : "Off",
                                               kDirectionalModes, settings, capabilities, directionalMode);
    // The mode is read again instead of reusing `directionalOn`, so a pick written by the combo
    // above shows or hides the controls in the same frame.
    if (settings.Effects.DirectionalShadows.Mode == DirectionalShadowMode::VirtualShadowMaps) {
        // An unavailable feature keeps its controls visible but greyed out, so the stored values
        // can still be read. The reason follows outside the disabled block.
        ImGui::BeginDisabled(!shadowState.available);
        changed |= DrawDirectionalShadowControls(settings.Effects.DirectionalShadows);
        ImGui::EndDisabled();
    }
    ShowUnavailable(shadowState);
    // The override note takes precedence: while it is active, the renderer's message about the
    // light is not asked for.
    if (runtime_.NativePresentationOverrideActive()) {
        ImGui::TextWrapped("Inactive while the F2 native override is enabled.");
    } else if (shadowState.available &&
               settings.Effects.DirectionalShadows.Mode == DirectionalShadowMode::VirtualShadowMaps) {
        // The renderer's last word on where the shadows went, when none shows.
        const std::string light = runtime_.DirectionalShadowLight();
        // An empty text means there is nothing to say, and no line is drawn.
        if (!light.empty()) {
            ImGui::TextWrapped("%s", light.c_str());
            SettingsUi::ReportItem("status/sun shadow light", light);
        }
    }
    ImGui::TextWrapped("Shadows apply to every scene and are saved automatically; the scene lights above are saved "
                       "per scene.");

    Vorn::ImGuiCompat::SeparatorText("Point light shadows");
    static constexpr SettingsUi::EffectModeOption kPointModes[] = {{"Off", 0}, {"Cube maps", 1}};
    const SettingsUi::EffectModeField pointMode{
        [](const GraphicsSettings& s) { return static_cast<std::uint8_t>(s.Effects.PointShadows.Mode); },
        [](GraphicsSettings& s, std::uint8_t v) { s.Effects.PointShadows.Mode = static_cast<PointShadowMode>(v); }};
    const bool pointOn = settings.Effects.PointShadows.Mode != PointShadowMode::Off;
    changed |= SettingsUi::DrawEffectModeCombo("Point shadow mode", pointOn ? "Cube maps" : "Off", kPointModes,
                                               settings, capabilities, pointMode);
    if (settings.Effects.PointShadows.Mode == PointShadowMode::CubeMaps) {
        // Point shadows depend on the same capability as directional ones, so a lighting mode
        // without per-pixel shading disables both sections, and the reason is repeated under each.
        ImGui::BeginDisabled(!shadowState.available);
        changed |= DrawPointShadowControls(settings.Effects.PointShadows);
        ImGui::EndDisabled();
    }
    ShowUnavailable(shadowState);
    return changed;
}

}  // namespace Fast::Tavro
