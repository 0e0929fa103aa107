/*
 * Checks how validation repairs grass settings, mostly by sending one edited value through the
 * full settings validation and reading the grass that comes back. Numbers out of range are
 * corrected without an issue, whereas removed masks, shortened lists and regenerated rule ids are
 * reported. Further tests cover filling in a quality level's values and the saved preset, which is
 * left as it is until it is copied over the live grass. The last two call the mask normalisation
 * directly, which shows the fields that it treats differently from source rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/grass_mask_normalization.h"

namespace Fast::Tavro {
namespace {

// NaN compares unequal even to itself, so a field that stayed NaN fails any EXPECT_EQ.
constexpr float kGrassNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kGrassInfinity = std::numeric_limits<float>::infinity();

// Validates a copy, so the caller's grass stays unedited. Every capability is available, which
// keeps missing hardware support from adding issues of its own.
GraphicsSettingsValidation ValidateGrass(const InteractiveGrassSettings& grass) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    settings.Grass = grass;
    return GraphicsSettingsService::Validate(std::move(settings),
                                             GraphicsCapabilities::AllAvailable());
}

// One row of the table: set edits a default grass before validation, and expect reads the
// corrected grass afterwards.
struct GrassCase {
    std::string name;
    std::function<void(InteractiveGrassSettings&)> set;
    std::function<void(const InteractiveGrassSettings&)> expect;
};

TEST(GrassValidation, FieldRangesAreCorrectedSilently) {
    // The inner lambdas capture by value because they run long after this call's parameters are
    // gone. Angles above a full turn wrap, so 725 - 2 * 360 = 5, but negative ones become 0: -30
    // does not turn into 330. Non-finite angles become 0 as well.
    const auto wind = [](float degrees, float want) {
        return GrassCase{"wind direction " + std::to_string(degrees),
                         [=](InteractiveGrassSettings& g) { g.Wind.DirectionDegrees = degrees; },
                         [=](const InteractiveGrassSettings& g) {
                             EXPECT_EQ(g.Wind.DirectionDegrees, want);
                         }};
    };
    // The resolution snaps to the nearest supported size, and a tie goes down: 200 becomes 256,
    // while 48, midway between 32 and 64, becomes 32. Values outside the range end at 32 or 256.
    const auto field = [](std::uint16_t resolution, std::uint16_t want) {
        return GrassCase{"field resolution " + std::to_string(resolution),
                         [=](InteractiveGrassSettings& g) {
                             g.JorvInteraction.FieldResolution = resolution;
                         },
                         [=](const InteractiveGrassSettings& g) {
                             EXPECT_EQ(g.JorvInteraction.FieldResolution, want);
                         }};
    };
    // Each row starts from default grass, so fields that a row does not set hold their defaults.
    const std::vector<GrassCase> cases{
        // Not greater than 0 means "follow the draw distance", kept as 0 so that it still does after
        // the draw distance changes.
        {"reference distance 0 with a draw distance beyond the bound",
         [](InteractiveGrassSettings& g) {
             g.Performance.LodReferenceDistance = 0.0f;
             g.Budget.DrawDistance = 60000.0f;
         },
         [](const InteractiveGrassSettings& g) {
             EXPECT_EQ(g.Budget.DrawDistance, 50000.0f);
             // The draw distance was cut from 60000 to 50000, yet the 0 is not replaced by that
             // result. Writing 50000 here would freeze the reference at today's draw distance.
             EXPECT_EQ(g.Performance.LodReferenceDistance, 0.0f);
         }},
        {"reference distance 0 with a short draw distance",
         [](InteractiveGrassSettings& g) {
             g.Performance.LodReferenceDistance = 0.0f;
             g.Budget.DrawDistance = 0.5f;
         },
         [](const InteractiveGrassSettings& g) {
             EXPECT_EQ(g.Performance.LodReferenceDistance, 0.0f);
         }},
        {"reference distance NaN",
         [](InteractiveGrassSettings& g) {
             g.Performance.LodReferenceDistance = kGrassNaN;
             g.Budget.DrawDistance = 800.0f;
         },
         [](const InteractiveGrassSettings& g) {
             // NaN is not greater than 0, so it falls under the same rule as 0 and negative
             // numbers, and the 800 draw distance is not copied in.
             EXPECT_EQ(g.Performance.LodReferenceDistance, 0.0f);
         }},
        {"reference distance negative",
         [](InteractiveGrassSettings& g) { g.Performance.LodReferenceDistance = -5.0f; },
         [](const InteractiveGrassSettings& g) {
             EXPECT_EQ(g.Performance.LodReferenceDistance, 0.0f);
         }},
        {"reference distance below 1",
         [](InteractiveGrassSettings& g) { g.Performance.LodReferenceDistance = 0.25f; },
         [](const InteractiveGrassSettings& g) {
             // Any number above 0 counts as an explicit distance, so 0.25 is raised to the lower
             // bound of 1 and does not turn into the following 0.
             EXPECT_EQ(g.Performance.LodReferenceDistance, 1.0f);
         }},
        {"reference distance beyond the bound",
         [](InteractiveGrassSettings& g) { g.Performance.LodReferenceDistance = 70000.0f; },
         [](const InteractiveGrassSettings& g) {
             EXPECT_EQ(g.Performance.LodReferenceDistance, 50000.0f);
         }},
        {"LOD end below its start",
         [](InteractiveGrassSettings& g) {
             g.Performance.LodEndFraction = 0.2f;
             g.Performance.LodStartFraction = 0.45f;
         },
         [](const InteractiveGrassSettings& g) {
             // The end gives way, not the start: 0.2 is raised to the start's 0.45.
             EXPECT_EQ(g.Performance.LodEndFraction, 0.45f);
         }},
        {"segment LOD end below its start",
         [](InteractiveGrassSettings& g) {
             g.Performance.SegmentLodStartDistance = 20000.0f;
             g.Performance.SegmentLodEndDistance = 5.0f;
         },
         [](const InteractiveGrassSettings& g) {
             // The end is measured against the corrected start. The start drops from 20000 to
             // 10000, and the end of 5 is then raised to 10000, not to 20000.
             EXPECT_EQ(g.Performance.SegmentLodStartDistance, 10000.0f);
             EXPECT_EQ(g.Performance.SegmentLodEndDistance, 10000.0f);
         }},
        {"no blade segments",
         [](InteractiveGrassSettings& g) {
             g.Appearance.BladeSegments = 0;
             g.Performance.FarBladeSegments = 5;
         },
         [](const InteractiveGrassSettings& g) {
             // Far segments may not exceed the corrected near count: 0 becomes 1 first, and that
             // pulls the far count down from 5 to 1.
             EXPECT_EQ(g.Appearance.BladeSegments, 1);
             EXPECT_EQ(g.Performance.FarBladeSegments, 1);
         }},
        {"too many blade segments",
         [](InteractiveGrassSettings& g) {
             g.Appearance.BladeSegments = 20;
             g.Performance.FarBladeSegments = 15;
         },
         [](const InteractiveGrassSettings& g) {
             // The same cap at the upper end: 20 becomes 12, and the far count of 15 follows to
             // 12.
             EXPECT_EQ(g.Appearance.BladeSegments, 12);
             EXPECT_EQ(g.Performance.FarBladeSegments, 12);
         }},
        {"no far blade segments",
         [](InteractiveGrassSettings& g) { g.Performance.FarBladeSegments = 0; },
         [](const InteractiveGrassSettings& g) { EXPECT_EQ(g.Performance.FarBladeSegments, 1); }},
        wind(725.0f, 5.0f),
        wind(-30.0f, 0.0f),
        wind(kGrassNaN, 0.0f),
        wind(kGrassInfinity, 0.0f),
        wind(359.5f, 359.5f),
        field(96, 64),
        field(200, 256),
        field(0, 32),
        field(48, 32),
        field(65535, 256),
        {"rim fade end NaN after a far start",
         [](InteractiveGrassSettings& g) {
             g.Appearance.ToonRimFadeStart = 100000.0f;
             g.Appearance.ToonRimFadeEnd = kGrassNaN;
         },
         [](const InteractiveGrassSettings& g) {
             // The fallback for a missing end is 800, but the end must also lie at least 1 beyond
             // the start, so a start of 100000 gives 100001.
             EXPECT_EQ(g.Appearance.ToonRimFadeEnd, 100001.0f);
         }},
        {"rim fade end NaN after a near start",
         [](InteractiveGrassSettings& g) {
             g.Appearance.ToonRimFadeStart = kGrassNaN;
             g.Appearance.ToonRimFadeEnd = kGrassNaN;
         },
         [](const InteractiveGrassSettings& g) {
             // With both values missing, the fallbacks 200 and 800 already satisfy the gap and are
             // used as they are.
             EXPECT_EQ(g.Appearance.ToonRimFadeStart, 200.0f);
             EXPECT_EQ(g.Appearance.ToonRimFadeEnd, 800.0f);
         }},
        {"rim fade end before its start",
         [](InteractiveGrassSettings& g) {
             g.Appearance.ToonRimFadeStart = 500.0f;
             g.Appearance.ToonRimFadeEnd = 10.0f;
         },
         [](const InteractiveGrassSettings& g) {
             // A finite end before its start is moved to start + 1, here 500 + 1, and does not go
             // back to the 800 fallback.
             EXPECT_EQ(g.Appearance.ToonRimFadeEnd, 501.0f);
         }},
        {"blade size maxima below their minima",
         [](InteractiveGrassSettings& g) {
             g.Generation.BladeHeightMin = 3000.0f;
             g.Generation.BladeHeightMax = 1.0f;
             g.Generation.BladeWidthMin = 0.0f;
             g.Generation.BladeWidthMax = -5.0f;
         },
         [](const InteractiveGrassSettings& g) {
             // The minimum is corrected first, 3000 to 2000, and the maximum is raised to meet it.
             // The widths do the same at the lower bound, where both end at 0.01.
             EXPECT_EQ(g.Generation.BladeHeightMin, 2000.0f);
             EXPECT_EQ(g.Generation.BladeHeightMax, 2000.0f);
             EXPECT_EQ(g.Generation.BladeWidthMin, 0.01f);
             EXPECT_EQ(g.Generation.BladeWidthMax, 0.01f);
         }},
        {"fractions with their fallbacks",
         [](InteractiveGrassSettings& g) {
             g.Performance.DrawFadeFraction = kGrassNaN;
             g.Performance.DensityFadeFraction = kGrassInfinity;
             g.Performance.TuftTransitionFraction = -kGrassInfinity;
             g.Performance.MidrangeClusterCellExtent = kGrassNaN;
             g.Performance.MidrangeFarBladeFraction = 0.0f;
             g.Performance.SegmentLodSoftness = kGrassNaN;
             g.Performance.FarTuftDensity = 10.0f;
             g.Performance.FarTuftSpread = kGrassNaN;
         },
         [](const InteractiveGrassSettings& g) {
             // Non-finite numbers take the field's own fallback and are not treated as very large
             // or very small: infinity gives 0.1 here. Finite ones are clamped, so 0 becomes 0.02
             // and 10 becomes 4.
             EXPECT_EQ(g.Performance.DrawFadeFraction, 0.15f);
             EXPECT_EQ(g.Performance.DensityFadeFraction, 0.1f);
             EXPECT_EQ(g.Performance.TuftTransitionFraction, 0.2f);
             EXPECT_EQ(g.Performance.MidrangeClusterCellExtent, 22.0f);
             EXPECT_EQ(g.Performance.MidrangeFarBladeFraction, 0.02f);
             EXPECT_EQ(g.Performance.SegmentLodSoftness, 0.5f);
             EXPECT_EQ(g.Performance.FarTuftDensity, 4.0f);
             EXPECT_EQ(g.Performance.FarTuftSpread, 1.0f);
         }},
        {"counts and budget",
         [](InteractiveGrassSettings& g) {
             g.Budget.MaxInstancesPerRoom = 900000;
             g.Performance.FarTuftBladeCount = 1;
             g.Performance.MidrangeAdaptiveCapacity = 20000;
             g.Performance.CullingClusterSize = 1.0f;
         },
         [](const InteractiveGrassSettings& g) {
             // Counts stop at the nearest bound: 900000 comes down to 500000, a tuft of 1 blade
             // goes up to 2, a capacity of 20000 comes down to 10000 and a cluster size of 1 goes
             // up to 10.
             EXPECT_EQ(g.Budget.MaxInstancesPerRoom, 500000u);
             EXPECT_EQ(g.Performance.FarTuftBladeCount, 2);
             EXPECT_EQ(g.Performance.MidrangeAdaptiveCapacity, 10000u);
             EXPECT_EQ(g.Performance.CullingClusterSize, 10.0f);
         }},
        {"colours, component by component",
         [](InteractiveGrassSettings& g) {
             g.Appearance.RootColor = {-1.0f, 0.5f, 2.0f};
             g.Appearance.TipColor = {1.5f, -0.5f, 0.25f};
         },
         [](const InteractiveGrassSettings& g) {
             // Each component is clamped to 0..1 by itself. The colour is not rescaled, so the 0.5
             // between two corrected neighbours stays 0.5.
             EXPECT_EQ(g.Appearance.RootColor, (std::array<float, 3>{0.0f, 0.5f, 1.0f}));
             EXPECT_EQ(g.Appearance.TipColor, (std::array<float, 3>{1.0f, 0.0f, 0.25f}));
         }},
    };
    for (const GrassCase& grass : cases) {
        SCOPED_TRACE(grass.name);
        InteractiveGrassSettings settings;
        grass.set(settings);
        const GraphicsSettingsValidation result = ValidateGrass(settings);
        // Range corrections must stay silent; a row that produced an issue would fail here even
        // with the right numbers.
        EXPECT_TRUE(result.Issues.empty());
        grass.expect(result.Settings.Grass);
    }
}

// The defaults come out of validation as they went in, and a falloff distance left to follow the draw
// distance keeps following it through later changes of the draw distance, whatever their order.
TEST(GrassValidation, TheDefaultsAreValidAndTheFalloffKeepsFollowingTheDrawDistance) {
    const GraphicsSettings defaults;
    const GraphicsSettingsValidation validated =
        GraphicsSettingsService::Validate(defaults, GraphicsCapabilities::AllAvailable());
    EXPECT_TRUE(validated.Issues.empty());
    // Zero is the "follow" marker, and it must survive in both the live grass and the saved
    // preset.
    EXPECT_EQ(validated.Settings.Grass.Performance.LodReferenceDistance, 0.0f);
    EXPECT_EQ(validated.Settings.GrassSavedPreset.Performance.LodReferenceDistance, 0.0f);

    InteractiveGrassSettings grass = validated.Settings.Grass;
    // The series includes a draw distance of 0 and one above the 50000 bound, the two places where
    // a reference distance might be filled in by mistake.
    for (const float drawDistance : {1500.0f, 0.0f, 400.0f, 60000.0f, 900.0f}) {
        SCOPED_TRACE(drawDistance);
        grass.Budget.DrawDistance = drawDistance;
        // Each result is the input of the next round, so a reference distance fixed once would
        // stay wrong in the rounds that follow.
        grass = ValidateGrass(grass).Settings.Grass;
        EXPECT_EQ(grass.Performance.LodReferenceDistance, 0.0f);
    }
}

// Builds a mask from the fields that identify its target. Hash, width and height must be non-zero
// for the mask to be kept; the asset name is only a label used to tell entries apart.
GrassMaskRule Mask(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                   const std::string& asset = {}) {
    GrassMaskRule mask;
    mask.Rule.Target = {asset, hash, width, height, 7};
    return mask;
}

TEST(GrassValidation, MasksWithoutAFullTargetOrRepeatingOneAreRemoved) {
    InteractiveGrassSettings grass;
    // Hash 0x10 at 64 x 64 appears three times and only "first" stays. The same hash at 64 x 32 is
    // another target and stays too. The entries with hash 0 and width 0 go, so four of seven are
    // removed.
    grass.Masks = {Mask(0x10, 64, 64, "first"), Mask(0x10, 64, 64, "second"), Mask(0x20, 64, 64),
                   Mask(0x10, 64, 32), Mask(0x10, 64, 64, "third"), Mask(0, 64, 64),
                   Mask(0x30, 0, 64)};
    // Index 2 is the 0x20 mask. After the removal of "second" it is found at index 1, with its
    // strength raised to 0.
    grass.Masks[2].Strength = -1.0f;  // normalised like any kept mask

    const GraphicsSettingsValidation result = ValidateGrass(grass);
    // One issue per removed mask, not one for the whole list.
    ASSERT_EQ(result.Issues.size(), 4u);
    for (const GraphicsSettingsIssue& issue : result.Issues) {
        EXPECT_EQ(issue.Path, "Graphics.Grass.Masks");
        EXPECT_EQ(issue.Message, "invalid or duplicate mask target removed");
    }
    const std::vector<GrassMaskRule>& masks = result.Settings.Grass.Masks;
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks[0].Rule.Target.AssetName, "first");
    EXPECT_EQ(masks[1].Rule.Target.Rgba8Hash, 0x20u);
    EXPECT_EQ(masks[1].Strength, 0.0f);
    // Height 32 shows that the third survivor is the 64 x 32 target and not a repeat of the first.
    // The survivors keep their original order.
    EXPECT_EQ(masks[2].Rule.Target.Height, 32u);
}

TEST(GrassValidation, AnOnlyMaskWithHashZeroIsRemoved) {
    InteractiveGrassSettings grass;
    // A list of one has no duplicates to look for, but the target itself must still be checked.
    grass.Masks = {Mask(0, 64, 64)};
    const GraphicsSettingsValidation result = ValidateGrass(grass);
    EXPECT_TRUE(result.Settings.Grass.Masks.empty());
    EXPECT_EQ(result.Issues.size(), 1u);
}

TEST(GrassValidation, RuleListsPastTheLimitAreCut) {
    InteractiveGrassSettings grass;
    for (std::uint32_t i = 0; i < 300; ++i) {
        GrassPlacementRule source;
        // Ids and hashes start at 1 because a zero would count as missing and add issues beyond
        // the two expected.
        source.RuleId = i + 1;
        grass.Sources.push_back(source);
        grass.Masks.push_back(Mask(i + 1, 64, 64));
    }
    const GraphicsSettingsValidation result = ValidateGrass(grass);
    // A shortened list gives one issue however many entries are dropped, here 44 from each. The
    // checks below also fix the order, masks before placement rules.
    ASSERT_EQ(result.Issues.size(), 2u);
    EXPECT_EQ(result.Issues[0].Path, "Graphics.Grass.Masks");
    EXPECT_EQ(result.Issues[0].Message, "mask rules truncated to 256 entries");
    EXPECT_EQ(result.Issues[1].Path, "Graphics.Grass.Rules");
    EXPECT_EQ(result.Issues[1].Message, "grass placement rules truncated to 256 entries");
    EXPECT_EQ(result.Settings.Grass.Sources.size(), 256u);
    EXPECT_EQ(result.Settings.Grass.Masks.size(), 256u);
}

TEST(GrassValidation, SourceIdentitiesAreRegeneratedWithOneIssueEach) {
    InteractiveGrassSettings grass;
    // Default rules have no usable id, so both are replaced, and the new ids are given out in list
    // order starting at 1.
    grass.Sources.resize(2);
    const GraphicsSettingsValidation result = ValidateGrass(grass);
    ASSERT_EQ(result.Issues.size(), 2u);
    for (const GraphicsSettingsIssue& issue : result.Issues) {
        EXPECT_EQ(issue.Path, "Graphics.Grass.Rules.RuleId");
        EXPECT_EQ(issue.Message, "missing or duplicate grass rule id regenerated");
    }
    EXPECT_EQ(result.Settings.Grass.Sources[0].RuleId, 1u);
    EXPECT_EQ(result.Settings.Grass.Sources[1].RuleId, 2u);
}

TEST(GrassValidation, SourceRulesAreNormalised) {
    InteractiveGrassSettings grass;
    GrassPlacementRule rule;
    rule.RuleId = 4;
    // The last member is the slot mask. Zero would select no slot, and it comes back as 7, the
    // three low bits set.
    rule.Target = {"keep", 0x99, 3, 5, 0};
    // Black is limited to 0.999, which leaves room for a white level at least 0.001 higher. That
    // is why the white of 0.5 ends at 1 and not at its own value.
    rule.InputBlack = 1.0f;
    rule.InputWhite = 0.5f;
    rule.ResponseExponent = 20.0f;
    rule.OutputBlack = -1.0f;
    rule.OutputWhite = 3.0f;
    rule.MaximumSlopeDegrees = 100.0f;
    rule.NormalOffset = -5000.0f;
    // The first rectangle has its corners swapped and is put in order, the second has no width and
    // is dropped, and the third is clamped to the unit square. Two remain.
    rule.ActiveRects = {{0.8f, 0.9f, 0.2f, 0.1f}, {0.5f, 0.5f, 0.5f, 0.7f}, {-1.0f, 0.0f, 2.0f, 1.0f}};
    rule.SampleScale = 3.0f;  // twin-only fields are left to the recognition
    rule.Channel = static_cast<GrassSampleChannel>(9);
    grass.Sources = {rule};
    GrassPlacementRule manyRects;
    manyRects.RuleId = 5;
    // Only the three low bits count: 13 is binary 1101, and without the top bit it is 101, which
    // is 5.
    manyRects.Target.MapperSlotMask = 13;
    // Twenty valid rectangles are cut to 16, and the assertion on the issue list shows that this
    // is not reported, unlike the cuts to the rule lists themselves.
    manyRects.ActiveRects.assign(20, {0.0f, 0.0f, 0.5f, 0.5f});
    grass.Sources.push_back(manyRects);

    const GraphicsSettingsValidation result = ValidateGrass(grass);
    EXPECT_TRUE(result.Issues.empty());
    const GrassPlacementRule& out = result.Settings.Grass.Sources[0];
    EXPECT_EQ(out.Target.MapperSlotMask, 7);
    EXPECT_EQ(out.Target.AssetName, "keep");
    EXPECT_EQ(out.Target.Width, 3u);
    EXPECT_EQ(out.InputBlack, 0.999f);
    EXPECT_EQ(out.InputWhite, 1.0f);
    EXPECT_EQ(out.ResponseExponent, 8.0f);
    EXPECT_EQ(out.OutputBlack, 0.0f);
    EXPECT_EQ(out.OutputWhite, 1.0f);
    EXPECT_EQ(out.MaximumSlopeDegrees, 90.0f);
    EXPECT_EQ(out.NormalOffset, -1000.0f);
    EXPECT_EQ(out.SampleScale, 3.0f);
    // An unknown channel is kept on a source rule. Mask normalisation replaces it instead, so the
    // two kinds of rule must not share that step blindly.
    EXPECT_EQ(out.Channel, static_cast<GrassSampleChannel>(9));
    ASSERT_EQ(out.ActiveRects.size(), 2u);
    EXPECT_EQ(out.ActiveRects[0].MinU, 0.2f);
    EXPECT_EQ(out.ActiveRects[0].MinV, 0.1f);
    EXPECT_EQ(out.ActiveRects[0].MaxU, 0.8f);
    EXPECT_EQ(out.ActiveRects[0].MaxV, 0.9f);
    EXPECT_EQ(out.ActiveRects[1].MinU, 0.0f);
    EXPECT_EQ(out.ActiveRects[1].MaxU, 1.0f);
    EXPECT_EQ(out.ActiveRects[1].MinV, 0.0f);
    EXPECT_EQ(out.ActiveRects[1].MaxV, 1.0f);

    const GrassPlacementRule& many = result.Settings.Grass.Sources[1];
    EXPECT_EQ(many.Target.MapperSlotMask, 5);
    EXPECT_EQ(many.ActiveRects.size(), 16u);
}

TEST(GrassValidation, AQualityLevelWithoutItsBudgetGetsTheLevelsValues) {
    InteractiveGrassSettings named;
    // Only the level is named and the budget is still at its default, so validation fills in the
    // values of High, including the segment distance 2000 * 0.9 = 1800.
    named.Quality = GrassQuality::High;
    const InteractiveGrassSettings filled = ValidateGrass(named).Settings.Grass;
    EXPECT_EQ(filled.Quality, GrassQuality::High);
    EXPECT_EQ(filled.Budget.MaxInstancesPerRoom, 150000u);
    EXPECT_EQ(filled.Budget.DrawDistance, 2000.0f);
    EXPECT_EQ(filled.Performance.SegmentLodEndDistance, 1800.0f);

    // A budget of the user's own under a level is kept, as are Off and Custom without one.
    InteractiveGrassSettings edited = named;
    // One non-zero budget field is enough to keep the level from being applied: the instance count
    // stays 1000 and the draw distance stays 0 instead of becoming 2000.
    edited.Budget.MaxInstancesPerRoom = 1000;
    EXPECT_EQ(ValidateGrass(edited).Settings.Grass.Budget.MaxInstancesPerRoom, 1000u);
    EXPECT_EQ(ValidateGrass(edited).Settings.Grass.Budget.DrawDistance, 0.0f);
    for (const GrassQuality quality : {GrassQuality::Off, GrassQuality::Custom}) {
        InteractiveGrassSettings plain;
        plain.Quality = quality;
        EXPECT_EQ(ValidateGrass(plain).Settings.Grass.Budget.MaxInstancesPerRoom, 0u);
    }
}

TEST(GrassValidation, TheSavedPresetIsNotValidated) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    // Each value here would be corrected or reported if it stood in the live grass: the distance,
    // the angle, the 300 rules over the limit of 256 and the mask without a target.
    settings.GrassSavedPreset.Budget.DrawDistance = 1e9f;
    settings.GrassSavedPreset.Wind.DirectionDegrees = 725.0f;
    settings.GrassSavedPreset.Sources.resize(300);
    settings.GrassSavedPreset.Masks = {Mask(0, 0, 0)};
    const GraphicsSettingsValidation result =
        GraphicsSettingsService::Validate(std::move(settings), GraphicsCapabilities{});
    // The capabilities are empty in this test, and still nothing is reported, as the live grass is
    // at its defaults and the saved block is passed over.
    EXPECT_TRUE(result.Issues.empty());
    const InteractiveGrassSettings& saved = result.Settings.GrassSavedPreset;
    EXPECT_EQ(saved.Budget.DrawDistance, 1e9f);
    EXPECT_EQ(saved.Wind.DirectionDegrees, 725.0f);
    EXPECT_EQ(saved.Sources.size(), 300u);
    EXPECT_EQ(saved.Masks.size(), 1u);
}

// The page restores by copying the saved preset over the grass and applying it: whatever the saved
// preset holds is then brought into range as the grass.
TEST(GrassValidation, ARestoredSavedPresetIsCorrectedAsTheGrass) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    InteractiveGrassSettings& saved = settings.GrassSavedPreset;
    // Custom keeps the level filling out of the way, so the results below come from range
    // correction alone.
    saved.Quality = GrassQuality::Custom;
    saved.Budget.DrawDistance = 1e9f;
    saved.Wind.DirectionDegrees = 725.0f;
    saved.Appearance.HeightScale = -3.0f;
    saved.Performance.DrawFadeFraction = kGrassNaN;
    saved.Sources.resize(300);
    saved.Masks = {Mask(0, 0, 0)};
    // The copy has to happen before the settings are moved into validation. The reference into
    // them must not be read after that.
    settings.Grass = saved;
    const GraphicsSettingsValidation result =
        GraphicsSettingsService::Validate(std::move(settings), GraphicsCapabilities::AllAvailable());
    const InteractiveGrassSettings& grass = result.Settings.Grass;
    // These are the same corrections as for directly edited grass: 1e9 stops at 50000, 725 degrees
    // wraps to 5, and the height scale of -3 rises to its minimum of 0.05.
    EXPECT_EQ(grass.Budget.DrawDistance, 50000.0f);
    EXPECT_EQ(grass.Wind.DirectionDegrees, 5.0f);
    EXPECT_EQ(grass.Appearance.HeightScale, 0.05f);
    EXPECT_EQ(grass.Performance.DrawFadeFraction, 0.15f);
    EXPECT_EQ(grass.Sources.size(), 256u);
    EXPECT_TRUE(grass.Masks.empty());
}

TEST(GrassMaskNormalization, BringsEveryFieldIntoRange) {
    GrassMaskRule mask = Mask(0x42, 16, 16, "overlay");
    // Enumeration values outside the known ones are replaced by a fixed choice per field: mode 7
    // becomes Automatic, channel 5 becomes Alpha and wrap 4 becomes Material.
    mask.Mode = static_cast<GrassMaskMode>(7);
    // NaN gives full strength, whereas a negative strength gives 0. A missing number is thus not
    // treated as a low one.
    mask.Strength = kGrassNaN;
    mask.Rule.RuleId = 12;
    mask.Rule.Channel = static_cast<GrassSampleChannel>(5);
    mask.Rule.Wrap = static_cast<GrassWrapOverride>(4);
    mask.Rule.InputBlack = 0.5f;
    mask.Rule.InputWhite = 0.2f;
    mask.Rule.ResponseExponent = 20.0f;
    mask.Rule.OutputBlack = kGrassNaN;
    mask.Rule.OutputWhite = kGrassInfinity;
    // The slope limit is not corrected for masks and stays at 400, although a source rule with 100
    // is brought down to 90.
    mask.Rule.MaximumSlopeDegrees = 400.0f;
    // Scale, offset and inherited rule id are reset to 1, 0 and 0 whatever they held. Source rules
    // keep their sample scale.
    mask.Rule.SampleScale = 2.0f;
    mask.Rule.SampleOffset = 0.5f;
    mask.Rule.InheritedRuleId = 3;
    mask.Rule.ActiveRects = {{0.8f, 0.9f, 0.2f, 0.1f}, {0.5f, 0.0f, 0.5f, 1.0f},
                             {-1.0f, 0.0f, 2.0f, 1.0f}};
    // Adds 17 small rectangles to the 3 above, 20 in total, so that both the limit of 16 and the
    // removal of empty ones come into play.
    for (int i = 0; i < 17; ++i) {
        mask.Rule.ActiveRects.push_back({0.0f, 0.0f, 0.25f, 0.25f});
    }

    NormalizeGrassMaskRule(mask);
    EXPECT_EQ(mask.Mode, GrassMaskMode::Automatic);
    EXPECT_EQ(mask.Strength, 1.0f);
    EXPECT_EQ(mask.Rule.RuleId, 12u);
    EXPECT_EQ(mask.Rule.Target.AssetName, "overlay");
    EXPECT_EQ(mask.Rule.Channel, GrassSampleChannel::Alpha);
    EXPECT_EQ(mask.Rule.Wrap, GrassWrapOverride::Material);
    EXPECT_EQ(mask.Rule.InputBlack, 0.5f);
    // White must lie at least 0.001 above black, so 0.2 is raised. The expected value is written
    // as the same float sum because the comparison is exact.
    EXPECT_EQ(mask.Rule.InputWhite, 0.5f + 0.001f);
    EXPECT_EQ(mask.Rule.ResponseExponent, 8.0f);
    EXPECT_EQ(mask.Rule.OutputBlack, 0.0f);
    // Infinity falls back to 1 and NaN on the black side to 0, which together give the full output
    // range.
    EXPECT_EQ(mask.Rule.OutputWhite, 1.0f);
    EXPECT_EQ(mask.Rule.MaximumSlopeDegrees, 400.0f);
    EXPECT_EQ(mask.Rule.SampleScale, 1.0f);
    EXPECT_EQ(mask.Rule.SampleOffset, 0.0f);
    EXPECT_EQ(mask.Rule.InheritedRuleId, 0u);
    // The first 16 are kept, then the one of zero width goes.
    ASSERT_EQ(mask.Rule.ActiveRects.size(), 15u);
    EXPECT_EQ(mask.Rule.ActiveRects[0].MinU, 0.2f);
    EXPECT_EQ(mask.Rule.ActiveRects[0].MinV, 0.1f);
    EXPECT_EQ(mask.Rule.ActiveRects[0].MaxU, 0.8f);
    EXPECT_EQ(mask.Rule.ActiveRects[0].MaxV, 0.9f);
    EXPECT_EQ(mask.Rule.ActiveRects[1].MinU, 0.0f);
    EXPECT_EQ(mask.Rule.ActiveRects[1].MaxU, 1.0f);
    // The zero-width rectangle stood at index 1, so the clamped one has moved up and the first of
    // the added small ones is now at index 2.
    EXPECT_EQ(mask.Rule.ActiveRects[2].MaxU, 0.25f);
}

TEST(GrassMaskNormalization, StrengthAndLevelsAtTheirBounds) {
    GrassMaskRule mask;
    mask.Strength = -1.0f;
    // With both input levels missing, the fallbacks 0 and 1 span the full range, so no gap has to
    // be forced between them.
    mask.Rule.InputBlack = kGrassNaN;
    mask.Rule.InputWhite = kGrassNaN;
    // An exponent of 0 is raised to the lower bound of 0.05. The upper bound, 8, is covered by the
    // test above.
    mask.Rule.ResponseExponent = 0.0f;
    NormalizeGrassMaskRule(mask);
    EXPECT_EQ(mask.Strength, 0.0f);
    EXPECT_EQ(mask.Rule.InputBlack, 0.0f);
    EXPECT_EQ(mask.Rule.InputWhite, 1.0f);
    EXPECT_EQ(mask.Rule.ResponseExponent, 0.05f);
}

}  // namespace
}  // namespace Fast::Tavro
