#pragma once

#include <array>
#include <cstddef>

#include "fast/tavro/settings/toon_settings.h"

namespace Fast::Tavro {

struct ToonThresholdBounds {
    float lower = 0.0f;
    float upper = 0.0f;
};

// The slider range of threshold `index` (1-based, between band index and index + 1) of `bands`
// bands: it stays 0.001 clear of its neighbours and inside (0, 1); an upper bound below the lower
// is raised to it.
inline ToonThresholdBounds ToonLightBandThresholdBounds(
    const std::array<float, kMaximumToonLightBands - 1>& thresholds, std::size_t bands, std::size_t index) {
    ToonThresholdBounds bounds;
    bounds.lower = index == 1 ? 0.001f : thresholds[index - 2] + 0.001f;
    bounds.upper = index + 1 == bands ? 0.999f : thresholds[index] - 0.001f;
    if (bounds.upper < bounds.lower) bounds.upper = bounds.lower;
    return bounds;
}

}  // namespace Fast::Tavro
