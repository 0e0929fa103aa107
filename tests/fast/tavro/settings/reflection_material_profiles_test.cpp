/*
 * Checks how a texture bound to a draw is matched to a reflection rule and which reflectivity and
 * roughness come out. Rules are built from a profile's defaults, then resolved against a list of
 * texture identities; the result is empty when nothing matches. The tests cover the defaults, the
 * conditions of a match, the order of preference among several matches, and the limits put on the
 * values of the chosen rule.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fast/tavro/settings/reflection_material_profiles.h"

namespace Fast::Tavro {
namespace {

// Builds a rule that matches on hash and slot only, since width and height keep their defaults.
// The default mask 7 admits slots 0, 1 and 2. The profile's defaults overwrite reflectivity and
// roughness, so a test that wants other values must set them after this call.
ReflectionMaterialRule ProfileRule(std::uint32_t id, std::uint64_t hash, ReflectionMaterialProfile profile,
                                   std::uint8_t mask = 7) {
    ReflectionMaterialRule rule;
    rule.RuleId = id;
    rule.Target.ContentHash = hash;
    rule.Target.MapperSlotMask = mask;
    ApplyReflectionMaterialProfileDefaults(rule, profile);
    return rule;
}

TEST(ReflectionMaterialProfiles, DefaultParametersPerProfile) {
    struct Case {
        unsigned profile;
        float reflectivity;
        float roughness;
    };
    // Numbers outside the known profiles, here 4 and 255, get the same pair as profile 3.
    const Case cases[] = {{0, 0.78f, 0.10f}, {1, 0.88f, 0.22f}, {2, 0.58f, 0.32f},
                          {3, 0.65f, 0.35f}, {4, 0.65f, 0.35f}, {255, 0.65f, 0.35f}};
    for (const Case& c : cases) {
        const auto profile = static_cast<ReflectionMaterialProfile>(c.profile);
        const ReflectionMaterialParameters parameters = DefaultReflectionMaterialParameters(profile);
        EXPECT_EQ(parameters.reflectivity, c.reflectivity) << c.profile;
        EXPECT_EQ(parameters.roughness, c.roughness) << c.profile;

        ReflectionMaterialRule rule;
        // A value that is no profile's default, so the check below fails if the defaults do not
        // replace what the rule already held.
        rule.Reflectivity = 0.5f;
        ApplyReflectionMaterialProfileDefaults(rule, profile);
        EXPECT_EQ(rule.Profile, profile);
        EXPECT_EQ(rule.Reflectivity, c.reflectivity) << c.profile;
        EXPECT_EQ(rule.Roughness, c.roughness) << c.profile;
    }
}

TEST(ReflectionMaterialProfiles, MatchingRules) {
    ReflectionMaterialRule sized = ProfileRule(7, 0xabc, ReflectionMaterialProfile::Metal);
    sized.Target.Width = 128;
    sized.Target.Height = 64;
    struct Case {
        const char* name;
        ReflectionMaterialRule rule;
        ReflectionMaterialTextureIdentity texture;
        bool matches;
    };
    // A texture is given as hash, width, height and slot. The slot picks a bit of the mask: 0b101
    // admits slots 0 and 2 but not 1, and slot 8 has no bit in an eight-bit mask even when all of
    // them are set.
    const Case cases[] = {
        {"hash 0 never matches", ProfileRule(1, 0, ReflectionMaterialProfile::Water), {0, 16, 16, 0}, false},
        {"mask 0 never matches", ProfileRule(1, 0xabc, ReflectionMaterialProfile::Water, 0), {0xabc, 16, 16, 0}, false},
        {"size 0 matches any size", ProfileRule(1, 0xabc, ReflectionMaterialProfile::Water), {0xabc, 512, 8, 2}, true},
        {"other hash", ProfileRule(1, 0xabc, ReflectionMaterialProfile::Water), {0xabd, 16, 16, 0}, false},
        {"slot outside the mask", ProfileRule(1, 0xabc, ReflectionMaterialProfile::Water, 0b101), {0xabc, 16, 16, 1},
         false},
        {"slot above 7", ProfileRule(1, 0xabc, ReflectionMaterialProfile::Water, 0xff), {0xabc, 16, 16, 8}, false},
        {"equal size", sized, {0xabc, 128, 64, 0}, true},
        {"other width", sized, {0xabc, 64, 64, 0}, false},
        {"other height", sized, {0xabc, 128, 128, 0}, false},
    };
    for (const Case& c : cases) {
        // With one rule and one texture, a result can only come from this pair.
        const std::vector<ReflectionMaterialRule> rules{c.rule};
        const std::vector<ReflectionMaterialTextureIdentity> textures{c.texture};
        EXPECT_EQ(ResolveReflectionMaterialProfile(rules, textures).has_value(), c.matches)
            << c.name;
    }
}

TEST(ReflectionMaterialProfiles, TheLowestUnitWinsThenTheEarlierTexture) {
    const std::vector<ReflectionMaterialRule> rules{
        ProfileRule(1, 0x10, ReflectionMaterialProfile::Water),
        ProfileRule(2, 0x20, ReflectionMaterialProfile::Metal),
        ProfileRule(3, 0x20, ReflectionMaterialProfile::Polished),  // shadowed by rule 2
        ProfileRule(4, 0x30, ReflectionMaterialProfile::Custom),
    };
    const std::vector<ReflectionMaterialTextureIdentity> textures{
        {0x10, 8, 8, 1}, {0x20, 8, 8, 0}, {0x30, 8, 8, 0}};
    // Texture 0x10 comes first in the list and matches rule 1, but it sits in slot 1 and loses to
    // slot 0. Of the two textures in slot 0, 0x20 is listed before 0x30, and of its two rules the
    // earlier one, rule 2, is taken.
    const auto resolution = ResolveReflectionMaterialProfile(rules, textures);
    ASSERT_TRUE(resolution.has_value());
    EXPECT_EQ(resolution->ruleId, 2u);
    EXPECT_EQ(resolution->contentHash, 0x20u);
    EXPECT_EQ(resolution->mapperSlot, 0u);
    EXPECT_EQ(resolution->profile, ReflectionMaterialProfile::Metal);
    EXPECT_EQ(resolution->reflectivity, 0.88f);
    EXPECT_EQ(resolution->roughness, 0.22f);

    EXPECT_FALSE(ResolveReflectionMaterialProfile({}, textures).has_value());
    EXPECT_FALSE(ResolveReflectionMaterialProfile(rules, {}).has_value());
}

TEST(ReflectionMaterialProfiles, ChosenValuesAreCleaned) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        ReflectionMaterialProfile profile;
        float reflectivity, roughness;
        float expectedReflectivity, expectedRoughness;
    };
    // Finite values are held to a range, 0 to 1 for reflectivity and 0.02 to 1 for roughness: 1.5
    // becomes 1 and 0 becomes 0.02. A value that is not finite falls back to the profile's default
    // instead, so infinity on Polished gives 0.58, not 1. Each value is treated by itself: the NaN
    // on Metal leaves the roughness of 0.5 as it was.
    const Case cases[] = {
        {ReflectionMaterialProfile::Water, 1.5f, 0.0f, 1.0f, 0.02f},
        {ReflectionMaterialProfile::Water, -0.5f, 3.0f, 0.0f, 1.0f},
        {ReflectionMaterialProfile::Metal, nan, 0.5f, 0.88f, 0.5f},
        {ReflectionMaterialProfile::Polished, inf, -inf, 0.58f, 0.32f},
        {static_cast<ReflectionMaterialProfile>(9), 0.4f, nan, 0.4f, 0.35f},
    };
    for (const Case& c : cases) {
        ReflectionMaterialRule rule = ProfileRule(1, 0x77, c.profile);
        rule.Reflectivity = c.reflectivity;
        rule.Roughness = c.roughness;
        const std::vector<ReflectionMaterialRule> rules{rule};
        // Slot 2 is the highest that the default mask of ProfileRule admits.
        const std::vector<ReflectionMaterialTextureIdentity> textures{{0x77, 4, 4, 2}};
        const auto resolution = ResolveReflectionMaterialProfile(rules, textures);
        ASSERT_TRUE(resolution.has_value());
        EXPECT_EQ(resolution->reflectivity, c.expectedReflectivity) << c.reflectivity;
        EXPECT_EQ(resolution->roughness, c.expectedRoughness) << c.roughness;
    }
}

}  // namespace
}  // namespace Fast::Tavro
