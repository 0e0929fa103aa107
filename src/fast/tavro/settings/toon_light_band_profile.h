#pragma once

#include <cstdint>

#include "fast/tavro/settings/toon_settings.h"

namespace Fast::Tavro {

// Evenly spaced levels and thresholds for the band count (taken as 2..6; the stored count is left
// as it is); the inactive entries become 1.
void ResetToonLightBandProfile(ToonStyleSettings& style);

// Changes the band count (taken as 2..6) and resamples the old profile onto it: the levels as a
// polyline over the bands, the thresholds as a curve from (0, 0) to (1, 1) through the old
// thresholds at their evenly spaced positions. Nothing changes when the count stays the same.
void ResizeToonLightBandProfile(ToonStyleSettings& style, std::uint8_t requestedBands);

namespace Validation {

// The band count to 2..6; levels and thresholds to 0..1 (a non-finite one from the even profile);
// the active thresholds ascending, at least 0.001 apart and below 1; then the style's ranges.
// Single precision throughout.
void ValidateToonStyle(ToonStyleSettings& style);

}  // namespace Validation
}  // namespace Fast::Tavro
