/*
 * Brings a grass settings block into range in place. ValidateGrassSettings clamps the single
 * fields first, fills in a quality level whose budget is zero, then goes through the mask and
 * source lists. Field clamps are silent, while truncated lists, removed masks and regenerated
 * source ids are reported as issues. The order matters, because some limits are fields clamped
 * just before and the level fill reads the clamped budget.
 */
#include "fast/tavro/settings/grass_validation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "fast/tavro/settings/grass_mask_normalization.h"
#include "fast/tavro/settings/grass_quality_preset.h"
#include "fast/tavro/settings/rule_identities.h"
#include "fast/tavro/settings/validation_support.h"

namespace Fast::Tavro::Validation {
namespace {

// The issue texts below spell out 256, so they have to change together with this value.
constexpr std::size_t kMaximumGrassRules = 256;
constexpr std::size_t kMaximumValidActiveRects = 16;

// FarBladeSegments is not limited here: its ceiling lies in the appearance block, so ClampFields
// handles it once both blocks are done.
void ClampPerformance(GrassPerformanceSettings& performance) {
    GrassPerformanceSettings& p = performance;
    // 0 stands for "follow the draw distance" (the default); anything else not greater than 0 (NaN
    // included) means the same and is written as 0, so the ramp keeps following later draw distances.
    p.LodReferenceDistance = p.LodReferenceDistance > 0.0f ? Clamp(p.LodReferenceDistance, 1.0f, 50000.0f) : 0.0f;
    p.CullingClusterSize = Clamp(p.CullingClusterSize, 10.0f, 5000.0f);
    p.LodStartFraction = Clamp(p.LodStartFraction, 0.0f, 1.0f);
    // The start just clamped is the lower bound, so the ramp cannot end before it begins: start
    // 0.6 with end 0.4 gives end 0.6.
    p.LodEndFraction = ClampLowerBoundWins(p.LodEndFraction, p.LodStartFraction, 1.0f);
    p.FarDensity = Clamp(p.FarDensity, 0.01f, 1.0f);
    p.FarTuftBladeCount = Clamp<std::uint8_t>(p.FarTuftBladeCount, 2, 9);
    p.DrawFadeFraction = ClampFinite(p.DrawFadeFraction, 0.0f, 1.0f, 0.15f);
    p.DensityFadeFraction = ClampFinite(p.DensityFadeFraction, 0.0f, 1.0f, 0.1f);
    p.TuftTransitionFraction = ClampFinite(p.TuftTransitionFraction, 0.0f, 1.0f, 0.2f);
    p.FarTuftDensity = ClampFinite(p.FarTuftDensity, 0.1f, 4.0f, 1.0f);
    p.FarTuftSpread = ClampFinite(p.FarTuftSpread, 0.25f, 4.0f, 1.0f);
    p.MidrangeClusterCellExtent = ClampFinite(p.MidrangeClusterCellExtent, 1.0f, 100.0f, 22.0f);
    p.MidrangeAdaptiveCapacity = Clamp<std::uint32_t>(p.MidrangeAdaptiveCapacity, 50, 10000);
    p.MidrangeFarBladeFraction = ClampFinite(p.MidrangeFarBladeFraction, 0.02f, 1.0f, 0.25f);
    p.SegmentLodSoftness = ClampFinite(p.SegmentLodSoftness, 0.0f, 1.0f, 0.5f);
    p.SegmentLodStartDistance = Clamp(p.SegmentLodStartDistance, 0.0f, 10000.0f);
    // Start and end share the ceiling of 10000, so the lower bound taken from the start cannot
    // pass the upper one.
    p.SegmentLodEndDistance =
        ClampLowerBoundWins(p.SegmentLodEndDistance, p.SegmentLodStartDistance, 10000.0f);
}

void ClampAppearance(GrassAppearanceSettings& a) {
    for (float& component : a.RootColor) {
        component = Clamp(component, 0.0f, 1.0f);
    }
    for (float& component : a.TipColor) {
        component = Clamp(component, 0.0f, 1.0f);
    }
    a.TextureColorInfluence = Clamp(a.TextureColorInfluence, 0.0f, 1.0f);
    a.TextureRootBrightness = Clamp(a.TextureRootBrightness, 0.0f, 4.0f);
    a.TextureTipBrightness = Clamp(a.TextureTipBrightness, 0.0f, 4.0f);
    a.HeightScale = Clamp(a.HeightScale, 0.05f, 8.0f);
    a.ToonRimFadeStart = ClampFinite(a.ToonRimFadeStart, 0.0f, 100000.0f, 200.0f);
    // The end stays at least 1 past the start, and its ceiling is the start's ceiling plus 1,
    // which leaves room even at start 100000. A non-finite end is placed 600 past the start: 200
    // gives 800, while 100000 gives 100001.
    a.ToonRimFadeEnd =
        std::isfinite(a.ToonRimFadeEnd)
            ? ClampLowerBoundWins(a.ToonRimFadeEnd, a.ToonRimFadeStart + 1.0f, 100001.0f)
            : std::min(a.ToonRimFadeStart + 600.0f, 100001.0f);
    a.BladeCurvature = Clamp(a.BladeCurvature, 0.0f, 2.0f);
    a.BladeDroop = Clamp(a.BladeDroop, 0.0f, 0.95f);
    a.ShapeVariation = Clamp(a.ShapeVariation, 0.0f, 1.0f);
    a.BladeTwistDegrees = Clamp(a.BladeTwistDegrees, 0.0f, 180.0f);
    a.BladeSegments = Clamp<std::uint8_t>(a.BladeSegments, 1, 12);
}

// The direction wraps instead of stopping at a limit: 450 becomes 90 and 360 becomes 0. A negative
// angle is not wrapped, so -90 becomes 0 and not 270.
void ClampWind(GrassWindSettings& w) {
    // Infinity has no remainder either: it falls back like a negative angle.
    w.DirectionDegrees = std::isfinite(w.DirectionDegrees) && w.DirectionDegrees >= 0.0f
                             ? std::fmod(w.DirectionDegrees, 360.0f)
                             : 0.0f;
    w.Strength = Clamp(w.Strength, 0.0f, 4.0f);
    w.Speed = Clamp(w.Speed, 0.0f, 10.0f);
    w.SpatialScale = Clamp(w.SpatialScale, 0.01f, 100.0f);
    w.GustStrength = Clamp(w.GustStrength, 0.0f, 4.0f);
    w.GustFrequency = Clamp(w.GustFrequency, 0.01f, 4.0f);
    w.Turbulence = Clamp(w.Turbulence, 0.0f, 2.0f);
    w.Randomness = Clamp(w.Randomness, 0.0f, 1.0f);
}

void ClampInteraction(GrassInteractionSettings& j) {
    static constexpr std::array<std::uint16_t, 4> kFieldResolutions{32, 64, 128, 256};
    j.CollisionPush = Clamp(j.CollisionPush, 0.0f, 4.0f);
    j.VelocityResponse = Clamp(j.VelocityResponse, 0.0f, 3.0f);
    j.ColliderRadiusMultiplier = Clamp(j.ColliderRadiusMultiplier, 0.1f, 5.0f);
    j.ColliderHeightMultiplier = Clamp(j.ColliderHeightMultiplier, 0.0f, 5.0f);
    j.RecoverySeconds = Clamp(j.RecoverySeconds, 0.05f, 30.0f);
    j.Damping = Clamp(j.Damping, 0.1f, 4.0f);
    j.MaximumBend = Clamp(j.MaximumBend, 0.05f, 2.0f);
    j.FieldRadius = Clamp(j.FieldRadius, 100.0f, 2500.0f);
    // The field has to have one of the four listed sizes, so a value between them moves to the
    // closest: 100 becomes 128.
    j.FieldResolution = SnapToNearest(j.FieldResolution, kFieldResolutions);
    j.VerticalMargin = Clamp(j.VerticalMargin, 0.0f, 300.0f);
}

// Seed is the one field without a range. Placements hash these values, so moving a limit changes
// the placements of settings that reach it.
void ClampGeneration(GrassGenerationSettings& g) {
    g.InstancesPerSquareMeter = Clamp(g.InstancesPerSquareMeter, 0.0f, 4096.0f);
    g.MinimumSpacing = Clamp(g.MinimumSpacing, 0.0f, 1000.0f);
    g.IndividualRandomness = Clamp(g.IndividualRandomness, 0.0f, 1.0f);
    g.ClusterStrength = Clamp(g.ClusterStrength, 0.0f, 1.0f);
    g.ClusterScale = Clamp(g.ClusterScale, 1.0f, 10000.0f);
    g.ClusterCoverage = Clamp(g.ClusterCoverage, 0.01f, 1.0f);
    g.BladeHeightMin = Clamp(g.BladeHeightMin, 0.01f, 2000.0f);
    // The minimum wins over a smaller maximum: heights 50 and 42 become 50 and 50. The minimum
    // must therefore be clamped first, and the same holds for the widths.
    g.BladeHeightMax = ClampLowerBoundWins(g.BladeHeightMax, g.BladeHeightMin, 2000.0f);
    g.BladeWidthMin = Clamp(g.BladeWidthMin, 0.01f, 500.0f);
    g.BladeWidthMax = ClampLowerBoundWins(g.BladeWidthMax, g.BladeWidthMin, 500.0f);
}

void ClampFields(InteractiveGrassSettings& grass) {
    // Only a ceiling is applied, because 0 has to stay 0: ValidateGrassSettings reads it as a sign
    // that the budget was not filled in.
    grass.Budget.MaxInstancesPerRoom =
        AtMost<std::uint32_t>(grass.Budget.MaxInstancesPerRoom, 500000);
    grass.Budget.DrawDistance = Clamp(grass.Budget.DrawDistance, 0.0f, 50000.0f);
    ClampPerformance(grass.Performance);
    ClampAppearance(grass.Appearance);
    // Far blades never have more segments than near ones.
    std::uint8_t& farSegments = grass.Performance.FarBladeSegments;
    // Relies on ClampAppearance having brought BladeSegments to 1 to 12; an unclamped 0 would put
    // the upper bound below the lower one. Far 5 with near 3 becomes 3.
    farSegments = Clamp<std::uint8_t>(farSegments, 1, grass.Appearance.BladeSegments);
    ClampWind(grass.Wind);
    ClampInteraction(grass.JorvInteraction);
    ClampGeneration(grass.Generation);
}

// Filters the list in one pass: rules that stay slide towards the front in their old order, and
// the first rule with a given target wins.
void ValidateMasks(std::vector<GrassMaskRule>& masks, std::vector<GraphicsSettingsIssue>& issues) {
    // Cut before duplicates are looked for, so the 257th rule is lost even if earlier ones are
    // then removed.
    if (masks.size() > kMaximumGrassRules) {
        masks.resize(kMaximumGrassRules);
        Correct(issues, "Graphics.Grass.Masks", "mask rules truncated to 256 entries");
    }
    using Target = std::tuple<std::uint64_t, std::uint16_t, std::uint16_t>;
    // Holds the targets kept so far. They are the three values FindGrassMaskRule compares, so a
    // lookup in the finished list has at most one match.
    std::vector<Target> seen;  // ascending
    seen.reserve(masks.size());
    std::size_t kept = 0;
    for (GrassMaskRule& mask : masks) {
        NormalizeGrassMaskRule(mask);
        const GrassTextureSelector& selector = mask.Rule.Target;
        const Target target{selector.Rgba8Hash, selector.Width, selector.Height};
        const auto place = std::lower_bound(seen.begin(), seen.end(), target);
        // A zero in one of the three values makes the target unusable, even if no other rule has
        // it.
        const bool complete = selector.Rgba8Hash != 0 && selector.Width != 0 && selector.Height != 0;
        if (!complete || (place != seen.end() && *place == target)) {
            // One issue is added per removed rule, so four rules with one target give three
            // issues.
            Correct(issues, "Graphics.Grass.Masks", "invalid or duplicate mask target removed");
            continue;
        }
        // Inserting at the position the search returned keeps the list ascending, which the next
        // binary search depends on.
        seen.insert(place, target);
        // Avoids moving a rule onto itself, which could empty its name and rectangles. With
        // targets A, A, B the second is skipped and B moves from index 2 to index 1.
        if (&masks[kept] != &mask) {
            masks[kept] = std::move(mask);
        }
        ++kept;
    }
    // Cuts off the tail, which holds only rejected or moved-from rules.
    masks.resize(kept);
}

// Differs from NormalizeGrassMaskRule: channel, wrap and the twin fields are left alone, while the
// unit mask, slope and normal offset are limited.
void NormalizeSourceRule(GrassPlacementRule& rule) {
    std::uint8_t& slots = rule.Target.MapperSlotMask;
    // Only bits 0 to 2 name texture units. A mask with none of them left would allow no unit, so
    // it becomes all three: 10 becomes 2, while 8 becomes 0 and then 7.
    slots &= 7u;
    if (slots == 0) {
        slots = 7;
    }
    rule.InputBlack = Clamp(rule.InputBlack, 0.0f, 0.999f);
    // Uses the black level clamped just above, so that the input range cannot have zero width.
    rule.InputWhite = ClampLowerBoundWins(rule.InputWhite, rule.InputBlack + 0.001f, 1.0f);
    rule.ResponseExponent = Clamp(rule.ResponseExponent, 0.05f, 8.0f);
    rule.OutputBlack = Clamp(rule.OutputBlack, 0.0f, 1.0f);
    rule.OutputWhite = Clamp(rule.OutputWhite, 0.0f, 1.0f);
    rule.MaximumSlopeDegrees = Clamp(rule.MaximumSlopeDegrees, 0.0f, 90.0f);
    rule.NormalOffset = Clamp(rule.NormalOffset, -1000.0f, 1000.0f);

    std::vector<GrassMaskRect>& rects = rule.ActiveRects;
    if (rects.size() > kMaximumValidActiveRects) {
        rects.resize(kMaximumValidActiveRects);
    }
    const auto edge = [](float value) {
        return std::isfinite(value) ? Clamp(value, 0.0f, 1.0f) : 0.0f;
    };
    for (GrassMaskRect& rect : rects) {
        // The copy is needed because each new edge is computed from both old ones: with MinU 0.8
        // and MaxU 0.3, writing MinU first would lose the 0.8 that MaxU has to receive.
        const GrassMaskRect before = rect;
        rect.MinU = edge(std::min(before.MinU, before.MaxU));
        rect.MinV = edge(std::min(before.MinV, before.MaxV));
        // Edges are ordered before they are limited, so an infinite right edge is still the larger
        // one when it turns into 0: 0.2 to infinity ends as 0.2 to 0 and is removed below.
        rect.MaxU = edge(std::max(before.MinU, before.MaxU));
        rect.MaxV = edge(std::max(before.MinV, before.MaxV));
    }
    // If no rectangle is left, the empty list stands for the whole texture.
    std::erase_if(rects, [](const GrassMaskRect& rect) {
        return !(rect.MaxU > rect.MinU && rect.MaxV > rect.MinV);
    });
}

void ValidateSources(std::vector<GrassPlacementRule>& sources,
                     std::vector<GraphicsSettingsIssue>& issues) {
    // Cut first, so that identities are compared only among the rules that stay.
    if (sources.size() > kMaximumGrassRules) {
        sources.resize(kMaximumGrassRules);
        Correct(issues, "Graphics.Grass.Rules", "grass placement rules truncated to 256 entries");
    }
    // The callback only records the issue. A source with a repeated id is not dropped here, unlike
    // a mask with a repeated target.
    AssignUniqueRuleIdentities(sources, [&](const GrassPlacementRule&) {
        Correct(issues, "Graphics.Grass.Rules.RuleId",
                "missing or duplicate grass rule id regenerated");
    });
    for (GrassPlacementRule& rule : sources) {
        NormalizeSourceRule(rule);
    }
}

}  // namespace

void ValidateGrassSettings(InteractiveGrassSettings& grass,
                           std::vector<GraphicsSettingsIssue>& issues) {
    ClampFields(grass);
    // A level named in the document without the budget it stands for (a file edited by hand, not the
    // page, which applies the level when it is picked) would draw nothing: give it the level's values,
    // which are in range. After the clamp, so that a second validation finds nothing to do.
    const bool level = grass.Quality == GrassQuality::Low || grass.Quality == GrassQuality::Medium ||
                       grass.Quality == GrassQuality::High;
    // Both values must be zero, so a budget of 0 instances with a distance of 600 is left as it
    // is. A negative distance was clamped to 0 above and counts as unset.
    if (level && grass.Budget.MaxInstancesPerRoom == 0 && grass.Budget.DrawDistance == 0.0f) {
        // Reads the near blade segments, which are at least 1 after the clamp, so the far segments
        // derived for High are at least 1 too.
        ApplyGrassQualityPreset(grass, grass.Quality);
    }
    ValidateMasks(grass.Masks, issues);
    ValidateSources(grass.Sources, issues);
}

}  // namespace Fast::Tavro::Validation
