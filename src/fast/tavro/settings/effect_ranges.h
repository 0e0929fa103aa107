#pragma once

#include "fast/tavro/settings/ambient_occlusion_settings.h"
#include "fast/tavro/settings/global_illumination_settings.h"
#include "fast/tavro/settings/reflection_settings.h"

// Range steps of validation for the effect sections; none of them reports an issue. The modes are
// checked against the capabilities separately.
namespace Fast::Tavro::Validation {

void ClampAmbientOcclusionRanges(AmbientOcclusionSettings& ao);

// Intensities, source gains and the working resolution.
void ClampGlobalIlluminationRanges(GlobalIlluminationSettings& gi);

void ClampScreenSpaceGlobalIlluminationRanges(GlobalIlluminationScreenSpaceSettings& screenSpace);

// The ray-march parameters; the rule list is validated on its own.
void ClampReflectionRanges(ReflectionSettings& reflections);

}  // namespace Fast::Tavro::Validation
