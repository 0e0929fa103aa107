/*
 * Checks how a catalog texture, known by content hash and size, is tied to grass placement rules
 * and reflection material rules. The helpers build catalog entries and rules; each test puts rules
 * into plain settings structs, calls the lookup, assign, remove or describe functions on them, and
 * reads the lists back. Both rule kinds share one matching scheme: the hash must agree, and a
 * width or height of 0 in a rule accepts every size in that dimension. The assign and remove
 * functions edit the settings in place and return whether they changed something, so later steps
 * in a test often depend on what earlier ones left behind.
 */
#include "fast/tavro/settings/window/texture_assignments.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fast/tavro/settings/grass_quality_preset.h"
#include "fast/tavro/settings/reflection_material_profiles.h"

namespace {

using namespace Fast::Tavro;

// The format defaults to 0 because matching ignores it; only the case that proves this passes
// another value.
TextureCatalogEntry CatalogTexture(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                                   std::uint8_t format = 0) {
    return TextureCatalogEntry{.hash = hash, .width = width, .height = height, .format = format, .observations = 1};
}

// Sets only the id and the target, so the remaining fields keep the defaults of
// GrassPlacementRule. A width or height of 0 makes a wildcard in that dimension, and mask 7 has
// the three low bits set, which these tests treat as every unit enabled.
GrassPlacementRule GrassRule(std::uint32_t id, std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                             std::uint8_t mask = 7) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    rule.Target.Rgba8Hash = hash;
    rule.Target.Width = width;
    rule.Target.Height = height;
    rule.Target.MapperSlotMask = mask;
    return rule;
}

ReflectionMaterialRule ReflectionRule(std::uint32_t id, std::uint64_t hash, std::uint16_t width,
                                      std::uint16_t height, std::uint8_t mask = 7) {
    ReflectionMaterialRule rule;
    rule.RuleId = id;
    // Filled by position: hash, width, height, mask. Width and height have the same type here, so
    // swapping them would still compile and only show up as failed matches.
    rule.Target = {hash, width, height, mask};
    return rule;
}

TEST(TextureAssignments, MatchingPrefersExactSizeThenEarliestWildcard) {
    constexpr std::uint64_t H = 0xABCD;
    InteractiveGrassSettings grass;
    // The full wildcard stands first on purpose: a lookup that returned the first covering rule
    // would give 1 for a 64 x 32 entry, where the exact rule 2 is expected. Rule 4 differs in its
    // hash and must not be found by its open size.
    grass.Sources = {GrassRule(1, H, 0, 0), GrassRule(2, H, 64, 32), GrassRule(3, H, 0, 32), GrassRule(4, 0x1, 0, 0)};
    EffectsSettings effects;
    effects.Reflections.Materials = {ReflectionRule(1, H, 0, 0), ReflectionRule(2, H, 64, 32),
                                     ReflectionRule(3, H, 0, 32), ReflectionRule(4, 0x1, 0, 0)};
    struct Case {
        TextureCatalogEntry entry;
        std::uint32_t expectedId;  // 0: none
    };
    // For 16 x 32, rule 1 (0 x 0) and rule 3 (0 x 32) both cover the entry. Rule 1 wins by its
    // place in the list, although rule 3 is the narrower one. For 128 x 128, rule 3 drops out
    // because its height is fixed at 32.
    const Case cases[] = {
        {CatalogTexture(H, 64, 32), 2},       // exact rule after an earlier wildcard
        {CatalogTexture(H, 64, 32, 9), 2},    // the format is never compared
        {CatalogTexture(H, 128, 128), 1},     // only wildcards cover it
        {CatalogTexture(H, 16, 32), 1},       // two wildcards: the earlier
        {CatalogTexture(0x2, 64, 32), 0},     // unknown hash
    };
    for (const Case& c : cases) {
        const GrassPlacementRule* g = FindGrassTextureRule(std::as_const(grass), c.entry);
        const ReflectionMaterialRule* r = FindReflectionTextureRule(std::as_const(effects), c.entry);
        // A null result is mapped to 0, which can stand for "none" because the ids in this table
        // start at 1.
        EXPECT_EQ(g ? g->RuleId : 0u, c.expectedId) << c.entry.width << "x" << c.entry.height;
        EXPECT_EQ(r ? r->RuleId : 0u, c.expectedId) << c.entry.width << "x" << c.entry.height;
    }
    // A hash with only sized rules: a size none allows finds nothing.
    grass.Sources = {GrassRule(1, H, 64, 32), GrassRule(2, H, 0, 16)};
    // 64 x 64 fails rule 1 on height and rule 2 on height; 32 x 32 fails rule 1 on width and rule
    // 2 on height. 32 x 16 succeeds through rule 2, whose width is open.
    EXPECT_EQ(FindGrassTextureRule(grass, CatalogTexture(H, 64, 64)), nullptr);
    EXPECT_EQ(FindGrassTextureRule(grass, CatalogTexture(H, 32, 32)), nullptr);
    EXPECT_NE(FindGrassTextureRule(grass, CatalogTexture(H, 32, 16)), nullptr);

    GraphicsSettings settings;
    settings.Grass.Sources = {GrassRule(1, H, 0, 0)};
    settings.Effects.Reflections.Materials = {ReflectionRule(1, H, 64, 32)};
    settings.Effects.Reflections.Materials[0].Profile = ReflectionMaterialProfile::Polished;
    TextureAssignmentSummary summary = DescribeTextureAssignments(settings, CatalogTexture(H, 64, 32));
    EXPECT_TRUE(summary.grass);
    EXPECT_EQ(summary.reflectionProfile, ReflectionMaterialProfile::Polished);
    // At 8 x 8 the grass wildcard still covers the texture, but the reflection rule is fixed to 64
    // x 32. The two halves of the summary are therefore found independently, and the profile is
    // left without a value.
    summary = DescribeTextureAssignments(settings, CatalogTexture(H, 8, 8));
    EXPECT_TRUE(summary.grass);
    EXPECT_FALSE(summary.reflectionProfile);
}

TEST(TextureAssignments, AssigningAnExistingGrassRule) {
    constexpr std::uint64_t H = 0x77;
    InteractiveGrassSettings grass;
    grass.Quality = GrassQuality::High;
    grass.Sources = {GrassRule(5, H, 32, 32, 7)};
    grass.Sources[0].InputBlack = 0.6f;
    const InteractiveGrassSettings before = grass;

    // Exact rule with every unit enabled: nothing to change.
    EXPECT_FALSE(AssignTextureToGrass(grass, CatalogTexture(H, 32, 32)));
    ASSERT_EQ(grass.Sources.size(), 1u);
    EXPECT_EQ(grass.Sources[0].Target.MapperSlotMask, 7);

    // A mask of 0 does not hide the rule from matching: the assignment finds it, restores the mask
    // to 7 and reports a change, though the size already fits.
    grass.Sources[0].Target.MapperSlotMask = 0;
    EXPECT_TRUE(AssignTextureToGrass(grass, CatalogTexture(H, 32, 32)));
    EXPECT_EQ(grass.Sources[0].Target.MapperSlotMask, 7);

    // The only match is a wildcard: it is pinned to the entry's size; no rule is added.
    grass.Sources = {GrassRule(5, H, 0, 0, 3)};
    grass.Sources[0].InputBlack = 0.6f;
    EXPECT_TRUE(AssignTextureToGrass(grass, CatalogTexture(H, 128, 64)));
    ASSERT_EQ(grass.Sources.size(), 1u);
    EXPECT_EQ(grass.Sources[0].Target.Width, 128);
    EXPECT_EQ(grass.Sources[0].Target.Height, 64);
    // Only an empty mask is replaced. A partial one such as 3 survives pinning, as do the rule's
    // tuned values like InputBlack.
    EXPECT_EQ(grass.Sources[0].Target.MapperSlotMask, 3);
    EXPECT_FLOAT_EQ(grass.Sources[0].InputBlack, 0.6f);
    EXPECT_EQ(grass.Quality, before.Quality);
}

TEST(TextureAssignments, NewRuleIdsFillTheFirstGap) {
    struct Case {
        std::vector<std::uint32_t> ids;
        std::uint32_t expected;
    };
    // The lists need not be sorted, duplicates count once and id 0 does not occupy a place. With
    // {1, 0xFFFFFFFF} the answer is 2: taking the highest id plus one would wrap around to 0.
    const Case cases[] = {
        {{}, 1}, {{1, 2, 4}, 3}, {{0, 0}, 1}, {{4, 2, 1}, 3}, {{2, 3}, 1}, {{1, 1, 2}, 3},
        {{1, 0xFFFFFFFFu}, 2}, {{1, 2, 3}, 4},
    };
    for (const Case& c : cases) {
        std::vector<GrassPlacementRule> grass;
        std::vector<ReflectionMaterialRule> reflections;
        for (std::uint32_t id : c.ids) {
            grass.push_back(GrassRule(id, 1, 0, 0));
            reflections.push_back(ReflectionRule(id, 1, 0, 0));
        }
        EXPECT_EQ(NextFreeGrassRuleId(grass), c.expected);
        EXPECT_EQ(NextFreeReflectionRuleId(reflections), c.expected);
    }
}

TEST(TextureAssignments, NewGrassRuleSwitchesGrassOnOnlyFromOff) {
    const TextureCatalogEntry entry = CatalogTexture(0x99, 64, 128);
    {
        InteractiveGrassSettings grass;
        grass.Quality = GrassQuality::Off;
        // Ids 1, 2 and 4 leave 3 as the first gap. The new rule takes that id but is appended at
        // the end, so ids do not follow list order.
        grass.Sources = {GrassRule(1, 0x5, 0, 0), GrassRule(2, 0x6, 0, 0), GrassRule(4, 0x7, 0, 0)};
        // The copy is taken before the assignment and given the Medium preset directly, so the
        // budget checks below follow the preset instead of repeating its numbers.
        InteractiveGrassSettings expected = grass;
        ApplyGrassQualityPreset(expected, GrassQuality::Medium);
        EXPECT_TRUE(AssignTextureToGrass(grass, entry));
        ASSERT_EQ(grass.Sources.size(), 4u);
        const GrassPlacementRule& rule = grass.Sources.back();
        EXPECT_EQ(rule.RuleId, 3u);
        EXPECT_TRUE(rule.Target.AssetName.empty());
        EXPECT_EQ(rule.Target.Rgba8Hash, 0x99u);
        EXPECT_EQ(rule.Target.Width, 64);
        EXPECT_EQ(rule.Target.Height, 128);
        EXPECT_EQ(rule.Target.MapperSlotMask, 7);
        EXPECT_EQ(rule.Channel, GrassSampleChannel::Luminance);
        EXPECT_EQ(rule.Wrap, GrassWrapOverride::Material);
        EXPECT_FALSE(rule.Invert);
        EXPECT_FLOAT_EQ(rule.InputBlack, 0.35f);
        EXPECT_FLOAT_EQ(rule.InputWhite, 1.0f);
        EXPECT_FLOAT_EQ(rule.ResponseExponent, 1.0f);
        EXPECT_FLOAT_EQ(rule.OutputBlack, 0.0f);
        EXPECT_FLOAT_EQ(rule.OutputWhite, 1.0f);
        EXPECT_FLOAT_EQ(rule.MaximumSlopeDegrees, 48.0f);
        EXPECT_FLOAT_EQ(rule.NormalOffset, 0.5f);
        EXPECT_TRUE(rule.ActiveRects.empty());
        EXPECT_FLOAT_EQ(rule.SampleScale, 1.0f);
        EXPECT_FLOAT_EQ(rule.SampleOffset, 0.0f);
        EXPECT_EQ(rule.InheritedRuleId, 0u);

        EXPECT_EQ(grass.Quality, GrassQuality::Medium);
        EXPECT_EQ(grass.Budget.MaxInstancesPerRoom, expected.Budget.MaxInstancesPerRoom);
        EXPECT_FLOAT_EQ(grass.Budget.DrawDistance, expected.Budget.DrawDistance);
        EXPECT_FLOAT_EQ(grass.Wind.DirectionDegrees, 35.0f);
        EXPECT_FLOAT_EQ(grass.Wind.Strength, 0.35f);
        EXPECT_FLOAT_EQ(grass.Wind.Speed, 1.2f);
    }
    // Grass that is already on, Custom included, gains the rule and nothing else. The wind and
    // distance values differ from those expected after switching on from Off, so an unwanted reset
    // would be noticed.
    for (const GrassQuality quality : {GrassQuality::Low, GrassQuality::High, GrassQuality::Custom}) {
        InteractiveGrassSettings grass;
        grass.Quality = quality;
        grass.Wind.DirectionDegrees = 10.0f;
        grass.Wind.Strength = 0.9f;
        grass.Wind.Speed = 3.0f;
        grass.Budget.DrawDistance = 1234.0f;
        EXPECT_TRUE(AssignTextureToGrass(grass, entry));
        EXPECT_EQ(grass.Sources.size(), 1u);
        EXPECT_EQ(grass.Quality, quality);
        EXPECT_FLOAT_EQ(grass.Wind.DirectionDegrees, 10.0f);
        EXPECT_FLOAT_EQ(grass.Wind.Strength, 0.9f);
        EXPECT_FLOAT_EQ(grass.Wind.Speed, 3.0f);
        EXPECT_FLOAT_EQ(grass.Budget.DrawDistance, 1234.0f);
    }
}

// Removing one texture drops every rule that covers it, not just the best match; otherwise a
// wildcard would go on covering it. The cost is that other sizes of the same hash lose that
// wildcard too.
TEST(TextureAssignments, RemovalTakesCoveringWildcardsAlong) {
    constexpr std::uint64_t H = 0x31;
    InteractiveGrassSettings grass;
    grass.Sources = {GrassRule(1, H, 0, 0), GrassRule(2, 0x5, 0, 0), GrassRule(3, H, 64, 64), GrassRule(4, H, 32, 0),
                     GrassRule(5, H, 0, 32)};
    EXPECT_TRUE(RemoveTextureFromGrass(grass, CatalogTexture(H, 64, 64)));
    std::vector<std::uint32_t> left;
    for (const GrassPlacementRule& rule : grass.Sources) left.push_back(rule.RuleId);
    // For 64 x 64, rules 1 (0 x 0) and 3 (exact) go. Rule 2 has another hash, rule 4 needs width
    // 32 and rule 5 needs height 32, so they stay in their order. A second removal finds nothing
    // and returns false.
    EXPECT_EQ(left, (std::vector<std::uint32_t>{2, 4, 5}));
    EXPECT_FALSE(RemoveTextureFromGrass(grass, CatalogTexture(H, 64, 64)));
    EXPECT_EQ(grass.Sources.size(), 3u);

    EffectsSettings effects;
    effects.Reflections.Materials = {ReflectionRule(1, H, 0, 0), ReflectionRule(2, 0x5, 0, 0),
                                     ReflectionRule(3, H, 64, 64), ReflectionRule(4, H, 32, 0)};
    EXPECT_TRUE(RemoveTextureReflectionProfile(effects, CatalogTexture(H, 64, 64)));
    ASSERT_EQ(effects.Reflections.Materials.size(), 2u);
    EXPECT_EQ(effects.Reflections.Materials[0].RuleId, 2u);
    EXPECT_EQ(effects.Reflections.Materials[1].RuleId, 4u);
    EXPECT_FALSE(RemoveTextureReflectionProfile(effects, CatalogTexture(H, 64, 64)));
}

TEST(TextureAssignments, ReflectionAssignmentAppliesTheProfileDefaults) {
    constexpr std::uint64_t H = 0x42;
    EffectsSettings effects;
    effects.Reflections.Materials = {ReflectionRule(2, H, 0, 0, 0)};
    // An odd starting reflectivity shows that assigning a profile overwrites the parameters of an
    // existing rule, unlike a grass assignment, which keeps them.
    effects.Reflections.Materials[0].Reflectivity = 0.01f;
    EXPECT_TRUE(AssignTextureReflectionProfile(effects, CatalogTexture(H, 16, 8), ReflectionMaterialProfile::Metal));
    ASSERT_EQ(effects.Reflections.Materials.size(), 1u);
    // This reference points into the vector. The next assignment appends a rule and may reallocate
    // the storage, so pinned must not be read after it.
    const ReflectionMaterialRule& pinned = effects.Reflections.Materials[0];
    const ReflectionMaterialParameters metal = DefaultReflectionMaterialParameters(ReflectionMaterialProfile::Metal);
    EXPECT_EQ(pinned.RuleId, 2u);
    EXPECT_EQ(pinned.Target.Width, 16);
    EXPECT_EQ(pinned.Target.Height, 8);
    EXPECT_EQ(pinned.Target.MapperSlotMask, 7);
    EXPECT_EQ(pinned.Profile, ReflectionMaterialProfile::Metal);
    EXPECT_FLOAT_EQ(pinned.Reflectivity, metal.reflectivity);
    EXPECT_FLOAT_EQ(pinned.Roughness, metal.roughness);

    EXPECT_TRUE(AssignTextureReflectionProfile(effects, CatalogTexture(0x43, 4, 4), ReflectionMaterialProfile::Custom));
    ASSERT_EQ(effects.Reflections.Materials.size(), 2u);
    const ReflectionMaterialRule& added = effects.Reflections.Materials[1];
    const ReflectionMaterialParameters custom = DefaultReflectionMaterialParameters(ReflectionMaterialProfile::Custom);
    // The pinned rule holds id 2, so the first gap is 1, even though the added rule stands second
    // in the list.
    EXPECT_EQ(added.RuleId, 1u);
    EXPECT_EQ(added.Target.ContentHash, 0x43u);
    EXPECT_EQ(added.Target.MapperSlotMask, 7);
    EXPECT_EQ(added.Profile, ReflectionMaterialProfile::Custom);
    EXPECT_FLOAT_EQ(added.Reflectivity, custom.reflectivity);
    EXPECT_FLOAT_EQ(added.Roughness, custom.roughness);
}

TEST(TextureAssignments, ProfileNames) {
    struct Case {
        int profile;
        const char* name;
    };
    // 200 matches no named profile and falls back to the CUSTOM name.
    const Case cases[] = {{0, "WATER"}, {1, "METAL"}, {2, "POLISHED"}, {3, "CUSTOM"}, {200, "CUSTOM"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReflectionMaterialProfileName(static_cast<ReflectionMaterialProfile>(c.profile)), c.name);
    }
}

TEST(TextureAssignments, AFullListRefusesANewRuleWithItsText) {
    InteractiveGrassSettings grass;
    grass.Quality = GrassQuality::Off;
    EffectsSettings effects;
    // Fills both lists to the limit with ids 1 to 256 and hashes 1000 to 1255, so hash 7 used
    // below is covered by no rule and would need a new one.
    for (std::uint32_t i = 0; i < 256; ++i) {
        grass.Sources.push_back(GrassRule(i + 1, 1000 + i, 8, 8));
        effects.Reflections.Materials.push_back(ReflectionRule(i + 1, 1000 + i, 8, 8));
    }
    std::string message;
    // False is also the answer when an existing rule needs no change, so the text and the
    // unchanged list size are checked as well.
    EXPECT_FALSE(AssignTextureToGrass(grass, CatalogTexture(7, 8, 8), &message));
    EXPECT_EQ(message, "The list holds at most 256 rules.");
    EXPECT_EQ(grass.Sources.size(), 256u);
    EXPECT_EQ(grass.Quality, GrassQuality::Off);  // nothing switched on for a refused rule

    message.clear();
    EXPECT_FALSE(AssignTextureReflectionProfile(effects, CatalogTexture(7, 8, 8), ReflectionMaterialProfile::Water,
                                                &message));
    EXPECT_EQ(message, "The list holds at most 256 rules.");
    EXPECT_EQ(effects.Reflections.Materials.size(), 256u);

    // A texture already covered is still adapted in a full list.
    message.clear();
    // Index 3 holds hash 1003 at 8 x 8. Opening its width lets it cover the 32 x 8 entry, which is
    // then pinned in place to width 32. With the width left at 8, nothing would match and a new
    // rule would be needed.
    effects.Reflections.Materials[3].Target.Width = 0;
    EXPECT_TRUE(AssignTextureReflectionProfile(effects, CatalogTexture(1003, 32, 8), ReflectionMaterialProfile::Metal,
                                               &message));
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(effects.Reflections.Materials[3].Target.Width, 32);
}

}  // namespace
