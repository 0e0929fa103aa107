/*
 * Works out which share of blades is kept at a distance and with how many segments and planes a
 * blade is drawn. Distances are divided by a reference distance, a density curve gives the kept
 * share, and a tuft correction scales it. A blade is visible while its fixed value, hashed from
 * its id, does not exceed that share, so blades drop out in a constant order. GrassLodEvaluator
 * repeats the far end of ResolveFull with precomputed constants, so a change to the formulas has
 * to be made in both.
 */
#include "fast/tavro/grass/grass_lod.h"

#include <cmath>
#include <limits>

namespace Fast::Tavro {

namespace {

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// +0, -0 or a positive finite value.
bool Accepted(float d) { return d == 0.0f || (d > 0.0f && std::isfinite(d)); }

float Reference(const GrassLodPolicy& p) { return p.lodReferenceDistance > 0.0f ? p.lodReferenceDistance : p.drawDistance; }

// Smooth band weight of v between a and b; a step at a when the band is empty.
float Band(float v, float a, float b) {
    float t;
    if (b > a) {
        // Smoothstep: v = 0.3 between 0.2 and 0.6 gives t = 0.25 and a weight of 0.15625.
        t = Clamp01((v - a) / (b - a));
    } else {
        t = v >= a ? 1.0f : 0.0f;
    }
    return t * t * (3.0f - 2.0f * t);
}

float DensityRetention(const GrassLodPolicy& p, float x) {
    if (x <= p.lodStartFraction) return 1.0f;
    // Past the reference distance the density falls with the inverse square and joins the curve
    // below at x = 1, where both give farDensity.
    if (x > 1.0f) return p.farDensity / (x * x);
    const float span = 1.0f - p.lodStartFraction;
    const float t = Clamp01((1.0f - x) / (span > 1e-6f ? span : 1e-6f));
    const float t2 = t * t;
    // With start 0.2 and farDensity 0.1, x = 0.6 gives t = 0.5 and 0.9 * 0.0625 + 0.1 = 0.15625.
    return (1.0f - p.farDensity) * t2 * t2 + p.farDensity;
}

float TuftWeight(const GrassLodPolicy& p, float x) {
    return Band(x, p.lodEndFraction, p.lodEndFraction + p.tuftTransitionFraction);
}

// g + (1 - g) ln(1 - g), with a series near 0 where the closed form cancels.
float MeanGrowth(float g) {
    if (g <= 0.0f) return 0.0f;
    // Needed before the logarithm: at g = 1 the closed form would be 0 times minus infinity, which
    // is NaN.
    if (g >= 1.0f) return 1.0f;
    if (g < 0.01f) return (((0.05f * g + 0.083333336f) * g + 0.16666667f) * g + 0.5f) * g * g;
    return g + (1.0f - g) * std::log1p(-g);
}

float TuftBlades(const GrassLodPolicy& p) { return p.farTuftBlades < 1 ? 1.0f : static_cast<float>(p.farTuftBlades); }

float TuftRetentionScale(const GrassLodPolicy& p, float g) {
    // Runs from 1 at g = 0 to farTuftDensity / blades at g = 1: density 1.5 with 5 blades ends at
    // 0.3, so fewer but wider-spread tufts replace single blades.
    return (g * (p.farTuftDensity - 1.0f) + 1.0f) / (MeanGrowth(g) * (TuftBlades(p) - 1.0f) + 1.0f);
}

float ClampRetention(float value) {
    if (value < 0.0f) value = 0.0f;
    return value > 1.0f ? 1.0f : value;
}

float NormalisedRetention(const GrassLodPolicy& p, float x) {
    const float scale = p.farTufts ? TuftRetentionScale(p, TuftWeight(p, x)) : 1.0f;
    return ClampRetention(scale * DensityRetention(p, x));
}

bool InRange(const GrassLodPolicy& p, float d) { return Accepted(d) && p.drawDistance > 0.0f && !(d > p.drawDistance); }

GrassLodResolution ResolveFull(const GrassLodPolicy& p, float d, float v) {
    GrassLodResolution result;
    // The default result is not visible but carries a retention of 1, so callers have to test
    // `visible` first.
    if (!InRange(p, d)) return result;
    float s = 0.0f;
    if (d > p.segmentLodStartDistance) {
        s = p.segmentLodEndDistance > p.segmentLodStartDistance
                ? Clamp01((d - p.segmentLodStartDistance) / (p.segmentLodEndDistance - p.segmentLodStartDistance))
                : 1.0f;
    }
    const std::uint8_t nearCount = p.nearSegments;
    const std::uint8_t farCount = p.farSegments;
    const auto halfNear = static_cast<std::uint8_t>((nearCount + 1) / 2);
    // Half the near count rounded up, but not below the far count: 5 near and 2 far give 3, and so
    // do 4 near and 3 far.
    const std::uint8_t middle = farCount > halfNear ? farCount : halfNear;
    // The choice value decorrelates the segment and tuft choices from the thinning, which uses v.
    // v * 2^24 lies in [0, 2^24) for stable values; anything else is brought into range first so
    // the conversion is defined.
    const float scaled = v * 16777216.0f;
    std::uint32_t bits = 0;
    if (scaled > -4294967296.0f && scaled < 4294967296.0f) {
        // Undoes the 2^-24 scaling of a stable value, so 0.5 becomes 8388608; the hash below then
        // turns that integer into a second value. NaN and infinity keep 0.
        bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled));
    } else if (std::isfinite(scaled)) {
        bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(scaled, 4294967296.0f)));
    }
    const float r = GrassStableVisibilityValue(bits);
    // Half the width of each blend band. Softness 0.5 gives bands of about 0.25 to 0.417 and 0.583
    // to 0.75; softness 0 gives hard steps.
    const float k = p.segmentLodSoftness / 6.0f;
    const float w1 = Band(s, 0.33333334f - k, 0.33333334f + k);
    const float w2 = Band(s, 0.6666667f - k, 0.6666667f + k);
    // The far count is tested first because its band starts later. At s = 0.5 with softness 0.5,
    // w1 is 1 and w2 is 0, so the middle count is used.
    result.segments = r < w2 ? farCount : r < w1 ? middle : nearCount;
    const float x = d / Reference(p);
    const bool distant = r < TuftWeight(p, x);
    // The drop to one plane happens even with tufts switched off.
    result.planes = distant ? 1 : 2;
    result.tuft = distant && p.farTufts;
    result.retention = NormalisedRetention(p, x);
    result.visible = v <= result.retention;
    return result;
}

}  // namespace

bool GrassLodPolicy::operator==(const GrassLodPolicy& o) const {
    return drawDistance == o.drawDistance && lodStartFraction == o.lodStartFraction &&
           lodEndFraction == o.lodEndFraction && farDensity == o.farDensity &&
           segmentLodStartDistance == o.segmentLodStartDistance && segmentLodEndDistance == o.segmentLodEndDistance &&
           nearSegments == o.nearSegments && farSegments == o.farSegments &&
           lodReferenceDistance == o.lodReferenceDistance && farTufts == o.farTufts &&
           farTuftBlades == o.farTuftBlades && tuftTransitionFraction == o.tuftTransitionFraction &&
           farTuftDensity == o.farTuftDensity && segmentLodSoftness == o.segmentLodSoftness;
}

GrassLodPolicy BuildGrassLodPolicy(const InteractiveGrassSettings& settings) {
    const GrassPerformanceSettings& perf = settings.Performance;
    GrassLodPolicy p;
    p.drawDistance = settings.Budget.DrawDistance;
    p.lodStartFraction = perf.LodStartFraction < 0.0f ? 0.0f : perf.LodStartFraction > 1.0f ? 1.0f : perf.LodStartFraction;
    // The end is held between the start and 1, so a start of 0.4 with an end of 0.3 gives 0.4 for
    // both.
    p.lodEndFraction = perf.LodEndFraction < p.lodStartFraction ? p.lodStartFraction
                       : perf.LodEndFraction > 1.0f             ? 1.0f
                                                                : perf.LodEndFraction;
    p.farDensity = perf.FarDensity;
    p.segmentLodStartDistance = perf.SegmentLodStartDistance;
    p.segmentLodEndDistance = perf.SegmentLodEndDistance;
    p.nearSegments = settings.Appearance.BladeSegments;
    // Distant blades never get more segments than near ones.
    p.farSegments = perf.FarBladeSegments < settings.Appearance.BladeSegments ? perf.FarBladeSegments
                                                                              : settings.Appearance.BladeSegments;
    p.lodReferenceDistance = perf.LodReferenceDistance > 0.0f ? perf.LodReferenceDistance : settings.Budget.DrawDistance;
    p.farTufts = perf.FarTuftsEnabled && !perf.MidrangeClustersEnabled;
    p.farTuftBlades = perf.FarTuftBladeCount;
    p.tuftTransitionFraction = perf.TuftTransitionFraction;
    p.farTuftDensity = perf.FarTuftDensity;
    p.segmentLodSoftness = perf.SegmentLodSoftness;
    return p;
}

float GrassLodRetention(const GrassLodPolicy& policy, float distance) {
    if (!InRange(policy, distance)) return 0.0f;
    return NormalisedRetention(policy, distance / Reference(policy));
}

float GrassLodRetention(const InteractiveGrassSettings& settings, float distance) {
    return GrassLodRetention(BuildGrassLodPolicy(settings), distance);
}

float GrassLodRetentionUpperBound(const GrassLodPolicy& policy, float distance) {
    if (!InRange(policy, distance)) return 0.0f;
    const float x = distance / Reference(policy);
    if (!policy.farTufts || policy.farTuftDensity <= 1.0f) return NormalisedRetention(policy, x);
    // The exact numerator g * (density - 1) + 1 grows with distance and could raise the result
    // further out. Its largest value, the density itself, is used instead: at density 1.5 and g =
    // 0.5 that is 1.5 in place of 1.25.
    const float bound = policy.farTuftDensity * DensityRetention(policy, x) /
                        ((static_cast<float>(policy.farTuftBlades) - 1.0f) * MeanGrowth(TuftWeight(policy, x)) + 1.0f);
    // A NaN bound fails the comparison and gives 1, so it rejects nothing.
    return bound < 1.0f ? bound : 1.0f;
}

float GrassStableVisibilityValue(std::uint32_t id) {
    id ^= id >> 16;
    id *= 0x7FEB352Du;
    id ^= id >> 15;
    id *= 0x846CA68Bu;
    // Folding the top 8 bits into the upper 24 keeps the value below 2^24, which a float holds
    // exactly, so the result stays below 1. Id 0 hashes to 0.
    const std::uint32_t v = (id >> 8) ^ (id >> 24);
    return static_cast<float>(v) * 5.9604645e-08f;
}

GrassLodResolution ResolveGrassLodWithStableVisibility(const GrassLodPolicy& p, float d, float v) {
    return ResolveFull(p, d, v);
}

GrassLodResolution ResolveGrassLodWithStableVisibility(const InteractiveGrassSettings& settings, float distance,
                                                       float stableValue) {
    return ResolveGrassLodWithStableVisibility(BuildGrassLodPolicy(settings), distance, stableValue);
}

GrassLodResolution ResolveGrassLod(const InteractiveGrassSettings& settings, float distance, std::uint32_t id) {
    return ResolveGrassLodWithStableVisibility(settings, distance, GrassStableVisibilityValue(id));
}

GrassLodEvaluator::GrassLodEvaluator(const GrassLodPolicy& policy)
    : policy_(policy),
      reference_distance_(Reference(policy)),
      saturation_fraction_(policy.lodEndFraction + policy.tuftTransitionFraction) {
    // TuftRetentionScale at g = 1, with its additions kept instead of shortened to density /
    // blades, so that the rounding matches the full path.
    if (policy_.farTufts) tuft_scale_ = ((policy_.farTuftDensity - 1.0f) + 1.0f) / ((TuftBlades(policy_) - 1.0f) + 1.0f);
    const float k = policy_.segmentLodSoftness / 6.0f;
    // The shortcut needs both segment bands finished at s = 1. With softness 3 the second band
    // would end near 1.17, leaving some blades on the middle count, so the fast path is off.
    fast_path_ = Band(1.0f, 0.33333334f - k, 0.33333334f + k) == 1.0f &&
                 Band(1.0f, 0.6666667f - k, 0.6666667f + k) == 1.0f && policy_.tuftTransitionFraction >= 0.0f &&
                 reference_distance_ > 0.0f;
    // Below this distance d / R stays short of the saturation fraction whatever the rounding; the
    // bound is only a quick rejection, the exact test still decides. Nothing is ruled out when it
    // cannot be had.
    const double below = double{saturation_fraction_} * double{reference_distance_} * (1.0 - 1e-6);
    // Converting a double beyond the float range is undefined, so such a bound becomes minus
    // infinity and the exact test does all the work.
    fast_from_ = std::fabs(below) <= 3.4028234663852886e38 ? static_cast<float>(below)
                                                           : -std::numeric_limits<float>::infinity();
    if (policy_.segmentLodEndDistance > fast_from_) fast_from_ = policy_.segmentLodEndDistance;
}

GrassLodResolution GrassLodEvaluator::Resolve(float d, float v) const {
    // Blades short of the saturation distance fail the first comparison, so the fast path costs
    // them one test; the exact conditions follow.
    if (fast_path_ && d >= fast_from_ && d >= policy_.segmentLodEndDistance && d > policy_.segmentLodStartDistance &&
        policy_.drawDistance >= d && Accepted(d) && policy_.drawDistance > 0.0f &&
        d / reference_distance_ >= saturation_fraction_) {
        GrassLodResolution result;
        // Here every band weight is 1 and the hashed value is always below 1, so the far segments
        // and the single plane follow without computing the hash.
        result.segments = policy_.farSegments;
        result.planes = 1;
        result.tuft = policy_.farTufts;
        result.retention = ClampRetention(DensityRetention(policy_, d / reference_distance_) * tuft_scale_);
        result.visible = v <= result.retention;
        return result;
    }
    return ResolveFull(policy_, d, v);
}

}  // namespace Fast::Tavro
