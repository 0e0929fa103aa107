/*
 * Writes a quality level into a grass settings block from a table of constants. The switch picks
 * the row, and a quality without a row returns once it is stored. The segment distances are
 * products of the row's draw distance and fractions, so those are written first.
 */
#include "fast/tavro/settings/grass_quality_preset.h"

#include <algorithm>
#include <cstdint>

namespace Fast::Tavro {
namespace {

struct GrassQualityLevel {
    std::uint32_t MaxInstancesPerRoom;
    float DrawDistance;
    float LodStartFraction;
    float LodEndFraction;
    float FarDensity;
};

// The values follow the member order of GrassQualityLevel. The start fraction lies below the end
// fraction in each row, which keeps the derived distances in order.
constexpr GrassQualityLevel kLow{25000, 600.0f, 0.35f, 0.65f, 0.15f};
constexpr GrassQualityLevel kMedium{75000, 1200.0f, 0.45f, 0.8f, 0.3f};
constexpr GrassQualityLevel kHigh{150000, 2000.0f, 0.6f, 0.9f, 0.55f};

}  // namespace

void ApplyGrassQualityPreset(InteractiveGrassSettings& settings, GrassQuality quality) {
    settings.Quality = quality;
    const GrassQualityLevel* level = nullptr;
    switch (quality) {
        case GrassQuality::Low: level = &kLow; break;
        case GrassQuality::Medium: level = &kMedium; break;
        case GrassQuality::High: level = &kHigh; break;
        default: return;
    }

    GrassPerformanceSettings& performance = settings.Performance;
    performance.FrustumCulling = true;
    performance.CullingClusterSize = 300.0f;
    settings.Budget.MaxInstancesPerRoom = level->MaxInstancesPerRoom;
    settings.Budget.DrawDistance = level->DrawDistance;
    performance.LodStartFraction = level->LodStartFraction;
    performance.LodEndFraction = level->LodEndFraction;
    performance.FarDensity = level->FarDensity;
    // High allows two far segments but no more than the near blades have: near 5 gives 2, near 1
    // gives 1. The other levels use 1.
    performance.FarBladeSegments =
        quality == GrassQuality::High
            ? std::min<std::uint8_t>(settings.Appearance.BladeSegments, 2)
            : std::uint8_t{1};

    const float drawDistance = settings.Budget.DrawDistance;
    performance.LodReferenceDistance = drawDistance;
    // For Medium, 1200 * 0.45 starts the ramp at 540 and 1200 * 0.8 ends it at 960.
    performance.SegmentLodStartDistance = drawDistance * performance.LodStartFraction;
    performance.SegmentLodEndDistance = drawDistance * performance.LodEndFraction;
}

}  // namespace Fast::Tavro
