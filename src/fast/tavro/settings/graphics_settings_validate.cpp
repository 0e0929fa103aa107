/*
 * Turns requested settings and the machine's capabilities into corrected settings plus a list of
 * issues. Validate works on its own copy: range clamps and capability checks edit it in place one
 * after another, the checks adding to one shared issue list, and both are moved out together at
 * the end. An Authentic preset then has its look put back to the defaults, by the same helper that
 * WithAuthenticLook runs alone.
 */
#include <utility>

#include "fast/tavro/settings/capability_rules.h"
#include "fast/tavro/settings/effect_ranges.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/grass_validation.h"
#include "fast/tavro/settings/reflection_rule_list_validation.h"
#include "fast/tavro/settings/toon_light_band_profile.h"
#include "fast/tavro/settings/top_level_and_shadow_ranges.h"

namespace Fast::Tavro {
namespace {

// An Authentic value keeps the default look whatever was edited; the machine's own settings and
// the user's rule lists stay.
void ResetToAuthenticLook(GraphicsSettings& settings) {
    // A default-constructed value serves as the authentic look; it is built on the first call and
    // reused by later ones.
    static const GraphicsSettings kDefaults;
    // Copied member by member, so whatever else AA and FrameRate hold keeps its value.
    settings.RenderScale = kDefaults.RenderScale;
    settings.AA.Mode = kDefaults.AA.Mode;
    settings.AA.MsaaSamples = kDefaults.AA.MsaaSamples;
    settings.FrameRate.Mode = kDefaults.FrameRate.Mode;
    settings.Camera = kDefaults.Camera;

    // Starting from the whole default block resets a newly added grass field without a change
    // here. The lists have to be moved out before the assignment overwrites them.
    InteractiveGrassSettings grass = kDefaults.Grass;
    grass.Sources = std::move(settings.Grass.Sources);
    grass.Masks = std::move(settings.Grass.Masks);
    settings.Grass = std::move(grass);

    // The same exchange for the effects, where only the reflection material rules outlive the
    // reset.
    EffectsSettings effects = kDefaults.Effects;
    effects.Reflections.Materials = std::move(settings.Effects.Reflections.Materials);
    settings.Effects = std::move(effects);
}

}  // namespace

// Resets whatever Preset says and leaves Preset itself as it is; no capability is looked at.
GraphicsSettings GraphicsSettingsService::WithAuthenticLook(GraphicsSettings settings) {
    ResetToAuthenticLook(settings);
    return settings;
}

GraphicsSettingsValidation GraphicsSettingsService::Validate(
    GraphicsSettings settings, const GraphicsCapabilities& capabilities) {
    using namespace Validation;
    std::vector<GraphicsSettingsIssue> issues;
    // Refers into the by-value parameter, so edits made through it are part of what is returned.
    EffectsSettings& effects = settings.Effects;

    ClampTopLevelRanges(settings);
    CheckSurfaceLighting(effects, capabilities, issues);
    ClampAmbientOcclusionRanges(effects.AO);
    ClampDirectionalShadowRanges(effects.DirectionalShadows);
    CheckDirectionalShadowMode(effects.DirectionalShadows, capabilities, issues);
    ClampPointShadowRanges(effects);
    CheckPointShadowMode(effects.PointShadows, capabilities, issues);
    ClampGlobalIlluminationRanges(effects.GlobalIllumination);
    CheckBrixelizerGlobalIllumination(effects.GlobalIllumination, capabilities, issues);
    ClampScreenSpaceGlobalIlluminationRanges(effects.GlobalIllumination.ScreenSpace);
    CheckScreenSpaceGlobalIllumination(effects.GlobalIllumination, capabilities, issues);
    ClampReflectionRanges(effects.Reflections);
    ValidateReflectionMaterialRules(effects.Reflections.Materials, issues);
    ValidateToonStyle(effects.Toon);
    // Needed for Authentic too, because the source and mask lists normalised here survive the
    // reset below.
    ValidateGrassSettings(settings.Grass, issues);
    CheckAntiAliasingMode(settings.AA, capabilities, issues);
    CheckMsaaSamples(settings.AA, capabilities, issues);
    CheckWindowMode(settings.Window, capabilities, issues);
    CheckVSync(settings, capabilities, issues);
    CheckAmbientOcclusionMode(effects.AO, capabilities, issues);
    CheckReflectionMode(effects.Reflections, capabilities, issues);
    // Runs last so that it overrides what the steps above chose. Issues they recorded stay in the
    // list even where the field is then reset.
    if (settings.Preset == GraphicsPreset::Authentic) {
        ResetToAuthenticLook(settings);
    }
    return {std::move(settings), std::move(issues)};
}

}  // namespace Fast::Tavro
