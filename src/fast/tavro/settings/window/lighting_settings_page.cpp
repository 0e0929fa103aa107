// The tab "Lighting & GI": the surface lighting model and global illumination.
#include <imgui.h>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_option_widgets.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast::Tavro {

namespace {

// DrawScaleCombo casts between the index and GlobalIlluminationResolution, so the order here must
// match the enum's values.
constexpr const char* kScaleItems[] = {"Half", "Quarter"};
// Paired by position with kRadialCandidateItems, as kSectorLabels is with kSectorItems. A change
// to either list needs the same change in its partner and in the count passed to DrawSteppedCombo.
constexpr const char* kRadialItems[] = {"8", "16", "20", "24", "32"};
constexpr const char* kSectorLabels[] = {"32", "64", "128"};

// The default branch names ScreenSpaceGI and would also label an unknown value.
const char* GlobalIlluminationLabel(GlobalIlluminationMode mode) {
    switch (mode) {
        case GlobalIlluminationMode::Off: return "Off";
        case GlobalIlluminationMode::BrixelizerGI: return "Brixelizer GI";
        default: return "Screen-space GI";
    }
}

// Offers two families instead of the individual SurfaceLightingMode values; LightingModelValue
// picks the concrete mode of a family from the capabilities. A stored mode of either family
// therefore shows as plain "Modern" or "Native".
bool DrawLightingModel(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    const bool modern = IsModernLighting(settings.Effects.SurfaceLighting);
    if (!ImGui::BeginCombo("Lighting model", modern ? "Modern" : "Native")) return false;
    bool changed = false;
    for (const bool option : {true, false}) {
        const SurfaceLightingMode value = LightingModelValue(option, capabilities);
        // The first lambda writes the option into a candidate, the second decides whether the
        // result still carries it. Neither touches the live settings, which change only on a pick
        // below.
        const SettingsOptionCheck check = CheckSettingsOption(
            settings, capabilities, [value](GraphicsSettings& candidate) { candidate.Effects.SurfaceLighting = value; },
            [option](const GraphicsSettings& result) {
                // Compares the family, not the exact mode, so a result that holds another mode of
                // the same family still counts as this option.
                return IsModernLighting(result.Effects.SurfaceLighting) == option;
            });
        if (DrawCheckedOption(option ? "Modern" : "Native", modern == option, check)) {
            settings.Effects.SurfaceLighting = value;
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

// Works like DrawLightingModel, but the result must hold exactly the tried mode: a candidate that
// ends up as Off or as the other technique does not pass. `current` refers into the settings, so
// assigning it is the edit itself.
bool DrawGlobalIlluminationMode(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    GlobalIlluminationMode& current = settings.Effects.GlobalIllumination.Mode;
    if (!ImGui::BeginCombo("Global illumination", GlobalIlluminationLabel(current))) return false;
    bool changed = false;
    for (const GlobalIlluminationMode mode :
         {GlobalIlluminationMode::Off, GlobalIlluminationMode::BrixelizerGI, GlobalIlluminationMode::ScreenSpaceGI}) {
        const SettingsOptionCheck check = CheckSettingsOption(
            settings, capabilities,
            [mode](GraphicsSettings& candidate) { candidate.Effects.GlobalIllumination.Mode = mode; },
            [mode](const GraphicsSettings& result) { return result.Effects.GlobalIllumination.Mode == mode; });
        if (DrawCheckedOption(GlobalIlluminationLabel(mode), current == mode, check)) {
            current = mode;
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

// Opening the combo never alters the field, even when its value is not in the list. Picking the
// item already shown writes only if the field differs: a field of 18 matches no radial label, so
// choosing the displayed entry stores that entry's value and reports a change, while choosing it
// again reports none.
bool DrawSteppedCombo(const char* label, std::uint16_t& field, const std::uint16_t* values, const char* const* labels,
                      std::size_t count) {
    const std::size_t shown = SteppedItemIndex(field, values, count);
    if (!ImGui::BeginCombo(label, labels[shown])) return false;
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (ImGui::Selectable(labels[i], i == shown) && field != values[i]) {
            field = values[i];
            changed = true;
        }
        // Applies to the item submitted last, so it has to follow its own Selectable.
        if (i == shown) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
    return changed;
}

bool DrawScaleCombo(const char* label, GlobalIlluminationResolution& field) {
    int index = static_cast<int>(field);
    if (!ComboSetting(label, index, kScaleItems, 2)) return false;
    field = static_cast<GlobalIlluminationResolution>(index);
    return true;
}

// The slider edits an int copy, and the field is written only on a change. The limits must lie
// within 0..255 or the cast would wrap; the callers here use 1..4 and 0..4.
bool DrawByteSlider(const char* label, std::uint8_t& field, int min, int max) {
    int value = field;
    if (!SliderIntSetting(label, value, min, max, value)) return false;
    field = static_cast<std::uint8_t>(value);
    return true;
}

bool DrawScreenSpaceControls(GlobalIlluminationScreenSpaceSettings& ssgi) {
    ImGui::TextWrapped("Screen-space GI bounces the direct light of the native scene directionals, the added key "
                       "light and dynamic lights between surfaces visible on screen. Ambient and fill light are baked "
                       "into Tavro's colours and are never bounced.");
    bool changed = DrawByteSlider("SSGI sections", ssgi.Sections, 1, 4);
    // Each call stands to the left of `|| changed`. The other way round, short-circuiting would
    // skip the remaining widgets in the frame where an earlier one changed, and they would
    // flicker.
    changed = DrawSteppedCombo("SSGI radial candidates", ssgi.RadialCandidates, kRadialCandidateItems, kRadialItems,
                               5) ||
              changed;
    changed = DrawSteppedCombo("SSGI sectors", ssgi.Sectors, kSectorItems, kSectorLabels, 3) || changed;
    changed = SliderSetting("SSGI radius", ssgi.Radius, 10.0f, 1000.0f, "%.0f units") || changed;
    changed = SliderSetting("SSGI thickness", ssgi.Thickness, 1.0f, 200.0f, "%.1f units") || changed;
    changed = ImGui::Checkbox("SSGI temporal accumulation", &ssgi.Temporal) || changed;
    changed = DrawByteSlider("SSGI filter levels", ssgi.FilterLevels, 0, 4) || changed;
    // The format is worked out from the value before the slider edits it, so a new value gets its
    // own format on the next draw.
    changed = SliderSetting("SSGI highlight clamp", ssgi.HighlightClamp, 0.0f, 16.0f,
                            HighlightClampFormat(ssgi.HighlightClamp)) ||
              changed;
    changed = ImGui::Checkbox("SSGI validation", &ssgi.Validation) || changed;
    ImGui::TextWrapped("Radius and thickness are in Tavro scene units (child Jorv is about 45-50 units tall). Fewer "
                       "radial candidates darken the bounce. Validation composes the bounce without the intensity "
                       "gain and the highlight clamp.");
    return changed;
}

}  // namespace

bool GraphicsSettingsPanel::DrawLightingSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    Vorn::ImGuiCompat::SeparatorText("Surface lighting");
    bool changed = DrawLightingModel(settings, capabilities);
    // Read after the combo, so the explanations below already describe a model picked in this
    // frame.
    const SurfaceLightingMode lighting = settings.Effects.SurfaceLighting;
    if (IsModernLighting(lighting)) {
        ImGui::TextWrapped("Per-pixel lighting from native scene lights and selected local lights, with PBR "
                           "materials. Unsupported native materials keep their original shading.");
    } else {
        ImGui::TextWrapped("Original native shading. Supported PBR materials use the native scene lights; other "
                           "surfaces and projected shadows stay native. Lights & Shadows is available with Modern.");
    }
    // These two modes are the ones that use material packs; they differ in what a surface without
    // a pack falls back to, hence the two texts. Other modes get no pack hint.
    if (lighting == SurfaceLightingMode::PerPixelPBR || lighting == SurfaceLightingMode::NativePBR) {
        ImGui::TextWrapped(lighting == SurfaceLightingMode::PerPixelPBR
                               ? "PBR uses Razizi material packs configured in Advanced > Texture packs. Materials "
                                 "without a pack use native per-pixel lighting."
                               : "PBR uses Razizi material packs configured in Advanced > Texture packs. Surfaces "
                                 "without a supported material keep original native shading.");
        ImGui::TextWrapped("Edit individual materials, maps and PBR response in Advanced > Material editor.");
    }

    Vorn::ImGuiCompat::SeparatorText("Global illumination");
    changed = DrawGlobalIlluminationMode(settings, capabilities) || changed;
    GlobalIlluminationSettings& gi = settings.Effects.GlobalIllumination;
    // Off hides the controls but leaves their values stored, so switching back restores them.
    if (gi.Mode != GlobalIlluminationMode::Off) {
        const bool screenSpace = gi.Mode == GlobalIlluminationMode::ScreenSpaceGI;
        // The screen-space mode has its own scale field, separate from the one Brixelizer GI uses,
        // so changing one leaves the other alone. The conditional draws just one of the two
        // combos.
        changed = (screenSpace ? DrawScaleCombo("SSGI work scale", gi.ScreenSpace.WorkScale)
                               : DrawScaleCombo("GI resolution", gi.Resolution)) ||
                  changed;
        changed = SliderSetting("GI diffuse intensity", gi.DiffuseIntensity, 0.0f, 8.0f, "%.2f") || changed;
        changed = SliderSetting("GI native scene light", gi.SceneLight, 0.0f, 4.0f, "%.2f") || changed;
        changed = SliderSetting("GI key light", gi.KeyLight, 0.0f, 4.0f, "%.2f") || changed;
        changed = SliderSetting("GI dynamic lights", gi.DynamicLights, 0.0f, 4.0f, "%.2f") || changed;
        // The intensity and three light sliders above serve both techniques; sky light and
        // specular belong to this one.
        if (gi.Mode == GlobalIlluminationMode::BrixelizerGI) {
            changed = SliderSetting("GI sky light", gi.SkyLight, 0.0f, 4.0f, "%.2f") || changed;
            ImGui::TextWrapped("GI bounces the direct light of the native scene directionals, the added key light and "
                               "dynamic lights (native local lights, Yelm, fairies), and adds the sky light that open "
                               "surfaces receive (the native sky colour). Ambient and fill light are baked into "
                               "Tavro's colours and are never bounced.");
            ImGui::TextWrapped("Intensity, the strongest source and switching a source off apply at once; other "
                               "changes of the source mix settle over a few seconds.");
            changed = ImGui::Checkbox("GI specular reflections", &gi.Specular) || changed;
            // Tested after the checkbox, so the intensity slider appears in the frame that enables
            // specular.
            if (gi.Specular) {
                changed = SliderSetting("GI specular intensity", gi.SpecularIntensity, 0.0f, 2.0f, "%.2f") || changed;
                // Only informs: the specular settings stay editable and keep their values while
                // reflections are on.
                if (settings.Effects.Reflections.Mode != ReflectionMode::Off) {
                    ImGui::TextWrapped("Screen-space reflections are enabled and provide the reflections; GI "
                                       "specular applies when they are off.");
                }
            }
        } else if (screenSpace) {
            changed = DrawScreenSpaceControls(gi.ScreenSpace) || changed;
        }
        // The GI controls remain usable under the Native model, so this note explains why they
        // have no visible effect.
        if (!IsModernLighting(settings.Effects.SurfaceLighting)) {
            ImGui::TextWrapped("Active only with the Modern lighting model.");
        }
        // The status can still describe another mode just after a switch. If Brixelizer GI is
        // selected while the status reports ScreenSpaceGI, the modes differ and no reason is
        // shown, rather than one that belongs to the other technique. An empty reason is skipped
        // too.
        const GlobalIlluminationProviderStatus status = runtime_.GlobalIlluminationStatus();
        if (status.Mode == gi.Mode && !status.Available && !status.Reason.empty()) {
            ImGui::TextWrapped("GI not available yet: %s", status.Reason.c_str());
        }
    }
    // Both capability notes sit outside the Off test, so they explain an unavailable technique
    // even while GI is off.
    if (!capabilities.Has(GraphicsCapability::GlobalIllumination)) {
        ImGui::TextWrapped("Brixelizer GI unavailable: %s",
                           capabilities.Get(GraphicsCapability::GlobalIllumination).reason.c_str());
    }
    if (!capabilities.Has(GraphicsCapability::ScreenSpaceGlobalIllumination)) {
        ImGui::TextWrapped("Screen-space GI unavailable: %s",
                           capabilities.Get(GraphicsCapability::ScreenSpaceGlobalIllumination).reason.c_str());
    }
    return changed;
}

}  // namespace Fast::Tavro
