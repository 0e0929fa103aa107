#pragma once

#include <array>

#include "fast/tavro/settings/global_illumination_settings.h"

namespace Fast::Tavro {

// The normalised mix of the bounced sources, in the order SceneLight, KeyLight, DynamicLights,
// SkyLight.
struct GlobalIlluminationSourceWeights {
    std::array<float, 4> Weights{};  // the largest is 1 unless all are 0
    float Strength = 0.0f;           // the largest cleaned gain
};

// Negative, zero and non-finite gains count as 0; the screen-space technique takes no sky light.
GlobalIlluminationSourceWeights ResolveGlobalIlluminationSources(
    const GlobalIlluminationSettings& settings);

// True when a source was switched off, or when the previous mix had no source at all.
bool RestartsGlobalIlluminationHistory(const std::array<float, 4>& previous,
                                       const std::array<float, 4>& current);

}  // namespace Fast::Tavro
