#pragma once

// The level-of-detail policy of the grass settings: what fraction of blades survives at a
// distance, which blades those are (a stable per-blade value), and how each surviving blade is
// drawn. The GPU selection repeats these formulas step for step, in single precision.

#include <cstdint>

#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

struct GrassLodPolicy {
    float drawDistance = 0.0f;
    float lodStartFraction = 0.0f;
    float lodEndFraction = 0.0f;
    float farDensity = 0.0f;
    float segmentLodStartDistance = 200.0f;
    float segmentLodEndDistance = 800.0f;
    std::uint8_t nearSegments = 1;
    std::uint8_t farSegments = 1;
    float lodReferenceDistance = 0.0f;
    bool farTufts = false;
    std::uint8_t farTuftBlades = 5;
    float tuftTransitionFraction = 0.2f;
    float farTuftDensity = 1.0f;
    float segmentLodSoftness = 0.5f;

    // Member by member, floats by IEEE equality (a NaN field never compares equal).
    bool operator==(const GrassLodPolicy& other) const;
};

struct GrassLodResolution {
    bool visible = false;
    std::uint8_t segments = 1;
    std::uint8_t planes = 2;
    float retention = 1.0f;
    bool tuft = false;
};

GrassLodPolicy BuildGrassLodPolicy(const InteractiveGrassSettings& settings);

// Exact fraction of blades kept at a distance; 0 for a distance that is not +-0 or positive
// finite, without a draw distance, or beyond it.
float GrassLodRetention(const GrassLodPolicy& policy, float distance);
float GrassLodRetention(const InteractiveGrassSettings& settings, float distance);
// Not below the exact retention at this or any farther distance (up to one ulp of rounding): the
// bound a whole cluster is tested with at its nearest distance.
float GrassLodRetentionUpperBound(const GrassLodPolicy& policy, float distance);

// The blade's fixed place in the thinning order, in [0, 1) with 24 significant bits.
float GrassStableVisibilityValue(std::uint32_t id);

GrassLodResolution ResolveGrassLodWithStableVisibility(const GrassLodPolicy& policy, float distance, float stableValue);
GrassLodResolution ResolveGrassLodWithStableVisibility(const InteractiveGrassSettings& settings, float distance,
                                                       float stableValue);
GrassLodResolution ResolveGrassLod(const InteractiveGrassSettings& settings, float distance, std::uint32_t id);

// One frame's policy, prepared once; Resolve gives exactly what the full resolution gives and skips
// most of it for blades past both saturation distances.
class GrassLodEvaluator {
public:
    explicit GrassLodEvaluator(const GrassLodPolicy& policy);

    GrassLodResolution Resolve(float distance, float stableValue) const;

    const GrassLodPolicy& Policy() const { return policy_; }
    float ReferenceDistance() const { return reference_distance_; }
    float SaturationFraction() const { return saturation_fraction_; }
    float TuftScale() const { return tuft_scale_; }
    bool FastPath() const { return fast_path_; }

private:
    GrassLodPolicy policy_;
    float reference_distance_ = 0.0f;
    float saturation_fraction_ = 0.0f;
    float tuft_scale_ = 1.0f;
    bool fast_path_ = false;
    float fast_from_ = 0.0f;  // quick rejection bound of the fast path
};

}  // namespace Fast::Tavro
