/*
 * Splits the four light gains into one overall strength and relative weights, and decides from two
 * weight sets whether accumulated history has to restart.
 */
#include "fast/tavro/settings/global_illumination_sources.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

float CleanedGain(float gain) {
    return std::isfinite(gain) && gain > 0.0f ? gain : 0.0f;
}

}  // namespace

GlobalIlluminationSourceWeights ResolveGlobalIlluminationSources(
    const GlobalIlluminationSettings& settings) {
    const bool screenSpace = settings.Mode == GlobalIlluminationMode::ScreenSpaceGI;
    const std::array<float, 4> gains{
        CleanedGain(settings.SceneLight),
        CleanedGain(settings.KeyLight),
        CleanedGain(settings.DynamicLights),
        screenSpace ? 0.0f : CleanedGain(settings.SkyLight),
    };

    GlobalIlluminationSourceWeights result;
    result.Strength = *std::max_element(gains.begin(), gains.end());
    if (result.Strength > 0.0f) {
        for (std::size_t i = 0; i < gains.size(); ++i) {
            // Gains of 2, 1, 0 and 0.25 give strength 2 and weights 1, 0.5, 0 and 0.125. With
            // strength 0 the weights keep their zeros, which avoids a division by zero.
            result.Weights[i] = gains[i] / result.Strength;
        }
    }
    return result;
}

bool RestartsGlobalIlluminationHistory(const std::array<float, 4>& previous,
                                       const std::array<float, 4>& current) {
    if (previous == current) {
        return false;
    }
    if (std::all_of(previous.begin(), previous.end(), [](float weight) { return weight == 0.0f; })) {
        return true;
    }
    // Only a drop to exactly 0 restarts. A weight going from 1 to 0.5, or a source added to a
    // non-empty mix, does not.
    for (std::size_t i = 0; i < previous.size(); ++i) {
        if (previous[i] > 0.0f && current[i] == 0.0f) {
            return true;
        }
    }
    return false;
}

}  // namespace Fast::Tavro
