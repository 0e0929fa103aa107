/*
 * Builds, resamples and validates the light band profile of a toon style. Reset and resize both
 * write the even profile, and resize then overwrites the active entries with values interpolated
 * from the old ones. Validation uses the same even formulas as fallback for non-finite entries,
 * then orders the active thresholds and clamps the remaining style values. Each entry point passes
 * the band count through BandCount first, because the formulas divide by bands - 1.
 */
#include "fast/tavro/settings/toon_light_band_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "fast/tavro/settings/validation_support.h"

namespace Fast::Tavro {
namespace {

constexpr std::size_t kLevelCount = kMaximumToonLightBands;
constexpr std::size_t kThresholdCount = kMaximumToonLightBands - 1;

std::size_t BandCount(std::uint8_t bands) {
    return Validation::Clamp<std::uint8_t>(bands, 2, kMaximumToonLightBands);
}

// For 4 bands this gives 0, 1/3, 2/3, 1, and 1 for the two inactive entries.
float EvenLevel(std::size_t index, std::size_t bands) {
    return index < bands ? static_cast<float>(index) / static_cast<float>(bands - 1) : 1.0f;
}

// Each threshold lies midway between two neighbouring even levels: for 4 bands 1/6, 1/2 and 5/6,
// then 1.
float EvenThreshold(std::size_t index, std::size_t bands) {
    return index + 1 < bands ? (static_cast<float>(index) + 0.5f) / static_cast<float>(bands - 1)
                             : 1.0f;
}

void WriteEvenProfile(ToonStyleSettings& style, std::size_t bands) {
    for (std::size_t i = 0; i < kLevelCount; ++i) {
        style.LightBandLevels[i] = EvenLevel(i, bands);
    }
    for (std::size_t k = 0; k < kThresholdCount; ++k) {
        style.LightBandThresholds[k] = EvenThreshold(k, bands);
    }
}

// The old thresholds as a curve over 0..1 with its ends pinned at (0, 0) and (1, 1).
float SampleThresholdCurve(const std::array<float, kThresholdCount>& thresholds,
                           std::size_t bands, float position) {
    std::array<float, kThresholdCount + 2> positions{};
    std::array<float, kThresholdCount + 2> values{};
    const std::size_t inner = bands - 1;
    for (std::size_t k = 0; k < inner; ++k) {
        positions[k + 1] = EvenThreshold(k, bands);
        values[k + 1] = thresholds[k];
    }
    positions[inner + 1] = 1.0f;
    values[inner + 1] = 1.0f;

    // Finds the segment holding the position. Going from 4 bands to 3, position 0.25 lies between
    // 1/6 and 1/2, so right is 2 and the fraction 0.25. The positions ascend strictly, so the
    // divisor is never 0.
    std::size_t right = 1;
    while (right < inner + 1 && positions[right] < position) {
        ++right;
    }
    const float fraction =
        (position - positions[right - 1]) / (positions[right] - positions[right - 1]);
    return std::lerp(values[right - 1], values[right], fraction);
}

}  // namespace

void ResetToonLightBandProfile(ToonStyleSettings& style) {
    WriteEvenProfile(style, BandCount(style.LightBands));
}

void ResizeToonLightBandProfile(ToonStyleSettings& style, std::uint8_t requestedBands) {
    const std::size_t bands = BandCount(requestedBands);
    const std::size_t oldBands = BandCount(style.LightBands);
    if (bands == oldBands) {
        return;
    }
    // Copied first, because the even profile written below overwrites both arrays. That write is
    // also what sets the entries beyond the new count to 1.
    const std::array<float, kLevelCount> oldLevels = style.LightBandLevels;
    const std::array<float, kThresholdCount> oldThresholds = style.LightBandThresholds;
    style.LightBands = static_cast<std::uint8_t>(bands);
    WriteEvenProfile(style, bands);

    for (std::size_t i = 0; i < bands; ++i) {
        const float t = static_cast<float>(i * (oldBands - 1)) / static_cast<float>(bands - 1);
        // The last band lands exactly on the last old level, so j is held one lower to keep j + 1
        // active. From 4 bands to 3, i = 2 gives t = 3, j = 2 and a blend of 1, which is old level
        // 3.
        const std::size_t j = std::min(static_cast<std::size_t>(t), oldBands - 2);
        style.LightBandLevels[i] =
            std::lerp(oldLevels[j], oldLevels[j + 1], t - static_cast<float>(j));
    }
    for (std::size_t k = 0; k + 1 < bands; ++k) {
        style.LightBandThresholds[k] =
            SampleThresholdCurve(oldThresholds, oldBands, EvenThreshold(k, bands));
    }
}

namespace Validation {

void ValidateToonStyle(ToonStyleSettings& style) {
    // Comes first, as the fallback values and the number of active thresholds depend on the
    // corrected count.
    style.LightBands = static_cast<std::uint8_t>(BandCount(style.LightBands));
    const std::size_t bands = style.LightBands;

    for (std::size_t i = 0; i < kLevelCount; ++i) {
        float& level = style.LightBandLevels[i];
        level = std::isfinite(level) ? Clamp(level, 0.0f, 1.0f) : EvenLevel(i, bands);
    }
    auto& thresholds = style.LightBandThresholds;
    // Must precede the sort: a NaN would break the ordering std::sort relies on.
    for (std::size_t k = 0; k < kThresholdCount; ++k) {
        float& threshold = thresholds[k];
        threshold = std::isfinite(threshold) ? Clamp(threshold, 0.0f, 1.0f) : EvenThreshold(k, bands);
    }
    // Inactive thresholds stay out of the sort, or a small one could move into the active range.
    const std::size_t active = bands - 1;
    std::sort(thresholds.begin(), thresholds.begin() + static_cast<std::ptrdiff_t>(active));
    // Each active threshold at least 0.001 above the one before, with room left below 1.
    float low = 0.001f;
    for (std::size_t k = 0; k < active; ++k) {
        // Leaves 0.001 for each threshold still to come: three active ones all at 1 become 0.997,
        // 0.998 and 0.999, and all at 0 become 0.001, 0.002 and 0.003.
        const float high = 1.0f - 0.001f * static_cast<float>(active - k);
        thresholds[k] = ClampLowerBoundWins(thresholds[k], low, high);
        low = thresholds[k] + 0.001f;
    }

    const auto clampColor = [](std::array<float, 3>& color) {
        for (float& component : color) {
            component = Clamp(component, 0.0f, 1.0f);
        }
    };
    style.BandSoftness = Clamp(style.BandSoftness, 0.0f, 0.5f);
    style.Saturation = Clamp(style.Saturation, 0.0f, 2.0f);
    clampColor(style.ShadowTint);
    style.ShadowStrength = Clamp(style.ShadowStrength, 0.0f, 1.0f);
    style.RimStrength = Clamp(style.RimStrength, 0.0f, 2.0f);
    style.RimWidth = Clamp(style.RimWidth, 0.25f, 12.0f);
    clampColor(style.RimTint);
    style.OutlineWidth = Clamp(style.OutlineWidth, 0.5f, 12.0f);
    style.OutlineSoftness = Clamp(style.OutlineSoftness, 0.0f, 1.0f);
    style.OutlineDepthSensitivity = Clamp(style.OutlineDepthSensitivity, 0.0f, 8.0f);
    style.OutlineNormalSensitivity = Clamp(style.OutlineNormalSensitivity, 0.0f, 8.0f);
    clampColor(style.OutlineTint);
    style.OutlineOpacity = Clamp(style.OutlineOpacity, 0.0f, 1.0f);
}

}  // namespace Validation
}  // namespace Fast::Tavro
