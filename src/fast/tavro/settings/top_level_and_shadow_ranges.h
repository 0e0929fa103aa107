#pragma once

#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/settings/graphics_settings.h"

// Range steps of validation that report nothing: the top-level sections and the two shadow
// sections.
namespace Fast::Tavro::Validation {

// Output size (at least 320 x 240) and refresh rate, render scale, camera, TAA and upscaler
// parameters.
void ClampTopLevelRanges(GraphicsSettings& settings);

// The directional shadow parameters, before the shadow mode is checked.
void ClampDirectionalShadowRanges(DirectionalShadowSettings& shadows);

// The directional PCF radius and the point-shadow parameters.
void ClampPointShadowRanges(EffectsSettings& effects);

}  // namespace Fast::Tavro::Validation
