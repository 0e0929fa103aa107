/*
 * Maps a raw sample through a rule's scale, offset, inversion, input range, exponent and output
 * range to a level, and gates that level by the rule's rectangles. The overload with coordinates
 * runs the rectangle test first and skips the curve for a position outside. The version function
 * hashes the same rule fields along with the generation settings, so a new field that shapes the
 * level also has to enter the hash, or results keyed by the version go stale.
 */
#include "fast/tavro/grass/grass_mask_level.h"

#include <bit>
#include <cmath>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_lerp.h"

namespace Fast::Tavro {

namespace {

// NaN fails both comparisons and comes back unchanged.
float ClampLevel(float value, float lo, float hi) { return value < lo ? lo : value > hi ? hi : value; }

// Feeds the low byte first, by shifting, so the result does not depend on the byte order of the
// machine.
void Word(std::uint64_t& state, std::uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) state = (state ^ ((word >> (8 * byte)) & 0xffu)) * kGrassFnvPrime;
}
// Hashes the bit pattern, so 0.0 and -0.0 lead to different versions although they compare equal.
void Word(std::uint64_t& state, float value) { Word(state, std::uint64_t{std::bit_cast<std::uint32_t>(value)}); }

}  // namespace

float EvaluateGrassMaskLevel(float sample, const GrassPlacementRule& rule) {
    // A sample that is not finite becomes 0 before the inversion, so an inverting rule turns it
    // into 1.
    float a = std::isfinite(sample) ? ClampLevel(sample * rule.SampleScale + rule.SampleOffset, 0.0f, 1.0f) : 0.0f;
    if (rule.Invert) a = 1.0f - a;
    const float lo = ClampLevel(rule.InputBlack, 0.0f, 0.999999f);
    // Keeps the white point above the black point even when the rule has them equal or swapped, so
    // the division below has a positive divisor. With black 0.2, white 0.6 and a = 0.4, f is 0.2 /
    // 0.4 = 0.5, and an exponent of 2 makes it 0.25.
    const float hi = lo + 0.000001f > rule.InputWhite ? lo + 0.000001f : std::fmin(rule.InputWhite, 1.0f);
    const float range = hi - lo;
    float f = ClampLevel((a - lo) / (range > 0.000001f ? range : 0.000001f), 0.0f, 1.0f);
    f = std::pow(f, ClampLevel(rule.ResponseExponent, 0.05f, 8.0f));
    const float ob = ClampLevel(rule.OutputBlack, 0.0f, 1.0f);
    const float ow = ClampLevel(rule.OutputWhite, 0.0f, 1.0f);
    const float level = GrassLerp(ob, ow, f);
    return level > 0.0019607844f ? level : 0.0f;
}

bool GrassMaskPositionActive(const GrassPlacementRule& rule, float u, float v) {
    if (rule.ActiveRects.empty()) return true;
    for (const GrassMaskRect& rect : rule.ActiveRects) {
        if (rect.MinU <= u && u <= rect.MaxU && rect.MinV <= v && v <= rect.MaxV) return true;
    }
    return false;
}

float EvaluateGrassMaskLevel(float sample, const GrassPlacementRule& rule, float u, float v) {
    return GrassMaskPositionActive(rule, u, v) ? EvaluateGrassMaskLevel(sample, rule) : 0.0f;
}

std::uint64_t GrassPlacementRuleVersion(const GrassPlacementRule& rule, const GrassGenerationSettings& settings) {
    std::uint64_t h = kGrassFnvStandardBasis;
    Word(h, std::uint64_t{rule.RuleId});
    Word(h, rule.Target.Rgba8Hash);
    Word(h, std::uint64_t{rule.Target.Width});
    Word(h, std::uint64_t{rule.Target.Height});
    Word(h, std::uint64_t{rule.Target.MapperSlotMask});
    Word(h, std::uint64_t{static_cast<std::uint8_t>(rule.Channel)});
    Word(h, std::uint64_t{static_cast<std::uint8_t>(rule.Wrap)});
    Word(h, std::uint64_t{rule.Invert ? 1u : 0u});
    for (const float value : {rule.InputBlack, rule.InputWhite, rule.ResponseExponent, rule.OutputBlack,
                              rule.OutputWhite, rule.MaximumSlopeDegrees, rule.NormalOffset, rule.SampleScale,
                              rule.SampleOffset}) {
        Word(h, value);
    }
    // The count goes in ahead of the rectangles, so a list of another length cannot blend into the
    // settings that follow.
    Word(h, std::uint64_t{rule.ActiveRects.size()});
    for (const GrassMaskRect& rect : rule.ActiveRects) {
        Word(h, rect.MinU);
        Word(h, rect.MinV);
        Word(h, rect.MaxU);
        Word(h, rect.MaxV);
    }
    Word(h, settings.InstancesPerSquareMeter);
    Word(h, settings.MinimumSpacing);
    Word(h, std::uint64_t{settings.Seed});
    for (const float value : {settings.IndividualRandomness, settings.ClusterStrength, settings.ClusterScale,
                              settings.ClusterCoverage, settings.BladeHeightMin, settings.BladeHeightMax,
                              settings.BladeWidthMin, settings.BladeWidthMax}) {
        Word(h, value);
    }
    return h == 0 ? 1 : h;  // 0 means "no version" to the callers
}

}  // namespace Fast::Tavro
