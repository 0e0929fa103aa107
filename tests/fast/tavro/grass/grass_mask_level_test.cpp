// Wrap resolution, mask levels, active rectangles and the rule version.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "fast/tavro/grass/grass_mask_level.h"
#include "fast/tavro/grass/grass_texture_wrap.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;

// Holds the texture wrap, the mask level, the active rectangles and the rule version to exact
// values, mostly through tables of one input per row. PlainRule supplies a neutral rule, so a
// level row changes just the fields it is about. For the version, ReferenceVersion hands a rule
// and its generation settings to an external script as name=value arguments, and Hex prints the
// C++ hash in the same text form so the two can be compared as strings.
TEST(GrassTextureWrap, RuleOverrideWinsAndEverythingElseDefersToTheMaterial) {
    struct Case {
        // A raw byte, so rows can hold values the table expects to act like 0: 9 and 255 give the
        // material's wrap back, as 0 does.
        std::uint8_t override;
        GrassTextureWrap material;
        GrassTextureWrap expected;
    } const cases[] = {
        {0, GrassTextureWrap::Mirror, GrassTextureWrap::Mirror}, {1, GrassTextureWrap::Mirror, GrassTextureWrap::Clamp},
        {2, GrassTextureWrap::Clamp, GrassTextureWrap::Repeat},  {3, GrassTextureWrap::Clamp, GrassTextureWrap::Mirror},
        {9, GrassTextureWrap::Repeat, GrassTextureWrap::Repeat}, {255, GrassTextureWrap::Clamp, GrassTextureWrap::Clamp},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveGrassTextureWrap(static_cast<GrassWrapOverride>(c.override), c.material), c.expected)
            << "override " << int{c.override};
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Expected values are exact in binary, so plain equality works. Repeat keeps the fraction
    // above the floor: -0.25 becomes 0.75 and 1.0 becomes 0. Mirror reflects, so -0.5 becomes 0.5
    // and 1.0 stays 1.0. An unknown wrap and a non-finite coordinate both give 0, even under
    // Clamp.
    struct Wrap {
        float x;
        GrassTextureWrap wrap;
        float expected;
    } const wraps[] = {
        {1.0f, GrassTextureWrap::Mirror, 1.0f},  {2.0f, GrassTextureWrap::Mirror, 0.0f},
        {-0.5f, GrassTextureWrap::Mirror, 0.5f}, {-0.25f, GrassTextureWrap::Repeat, 0.75f},
        {1.0f, GrassTextureWrap::Repeat, 0.0f},  {0.3f, static_cast<GrassTextureWrap>(7), 0.0f},
        {nan, GrassTextureWrap::Clamp, 0.0f},    {-std::numeric_limits<float>::infinity(), GrassTextureWrap::Mirror, 0.0f},
    };
    for (const Wrap& w : wraps) EXPECT_EQ(WrapGrassTextureCoordinate(w.x, w.wrap), w.expected) << w.x;
}

// Sets the five level fields so that a sample x comes out as 0 + x^1 * (1 - 0) = x, apart from the
// cut near zero. The other fields keep their defaults, and the rows rely on those leaving the
// sample alone.
GrassPlacementRule PlainRule() {
    GrassPlacementRule rule;
    rule.InputBlack = 0.0f;
    rule.InputWhite = 1.0f;
    rule.ResponseExponent = 1.0f;
    rule.OutputBlack = 0.0f;
    rule.OutputWhite = 1.0f;
    return rule;
}

TEST(GrassMaskLevel, FollowsTheLevelStepsAtTheirEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two rows sit on either side of the cut: 0.5/255 is about 0.00196 and gives 0,
    // while 0.002 passes unchanged.
    struct Case {
        const char* what;
        float sample;
        // Lambdas without captures convert to this plain function pointer, so an edit can depend
        // on nothing but the rule it is given.
        void (*edit)(GrassPlacementRule&);
        float expected;
    } const cases[] = {
        {"half a level step is cut", 0.5f / 255.0f, [](GrassPlacementRule&) {}, 0.0f},
        {"just above it passes", 0.002f, [](GrassPlacementRule&) {}, 0.002f},
        {"non-finite sample", nan, [](GrassPlacementRule&) {}, 0.0f},
        {"inverted non-finite sample gives the white level", nan,
         [](GrassPlacementRule& r) {
             // The NaN counts as 0 before the inversion, which turns it into 1, and 1 maps to
             // OutputWhite, here 0.75.
             r.Invert = true;
             r.OutputWhite = 0.75f;
         },
         0.75f},
        {"crossed inputs make a step at black (below)", 0.5999f,
         [](GrassPlacementRule& r) {
             // With black above white there is no span to divide by, so the level jumps from 0 to
             // 1 at InputBlack: 0.5999 gives 0 and 0.601 gives 1.
             r.InputBlack = 0.6f;
             r.InputWhite = 0.4f;
         },
         0.0f},
        {"crossed inputs make a step at black (above)", 0.601f,
         [](GrassPlacementRule& r) {
             r.InputBlack = 0.6f;
             r.InputWhite = 0.4f;
         },
         1.0f},
        {"exponent 0 acts as 0.05", 0.25f, [](GrassPlacementRule& r) { r.ResponseExponent = 0.0f; },
         std::pow(0.25f, 0.05f)},
        {"exponent 20 acts as 8", 0.5f, [](GrassPlacementRule& r) { r.ResponseExponent = 20.0f; },
         std::pow(0.5f, 8.0f)},
        {"twin remap before the levels", 0.25f,
         [](GrassPlacementRule& r) {
             // 0.25 * 2 + 0.1 = 0.6. The next row reaches 0.9 * 4 = 3.6 and has to stop at 1.
             r.SampleScale = 2.0f;
             r.SampleOffset = 0.1f;
         },
         0.6f},
        {"twin remap clamps to 1", 0.9f, [](GrassPlacementRule& r) { r.SampleScale = 4.0f; }, 1.0f},
        {"output range between two positive ends", 1.0f,
         [](GrassPlacementRule& r) {
             r.OutputBlack = 0.2f;
             r.OutputWhite = 0.6f;
         },
         0.6f},
        {"reversed output range", 0.0f,
         [](GrassPlacementRule& r) {
             // Level 0 maps to OutputBlack, so an empty sample gives 0.9 here and not 0.
             r.OutputBlack = 0.9f;
             r.OutputWhite = 0.3f;
         },
         0.9f},
        {"reversed output range never passes white", 0.999f,
         [](GrassPlacementRule& r) {
             // 0.9 + 0.999 * (0.3 - 0.9) = 0.3006, still just above the white end.
             r.OutputBlack = 0.9f;
             r.OutputWhite = 0.3f;
         },
         0.9f + 0.999f * (0.3f - 0.9f)},
        {"output ends outside 0..1 are clamped", 1.0f,
         [](GrassPlacementRule& r) {
             // Unclamped ends would give -3 + 1 * 10 = 7 for a full sample.
             r.OutputBlack = -3.0f;
             r.OutputWhite = 7.0f;
         },
         1.0f},
    };
    for (const Case& c : cases) {
        // A fresh rule for each row, so no edit carries over to the next.
        GrassPlacementRule rule = PlainRule();
        c.edit(rule);
        // Compares within a few units in the last place, because the power and the remaps round.
        EXPECT_FLOAT_EQ(EvaluateGrassMaskLevel(c.sample, rule), c.expected) << c.what;
        const float level = EvaluateGrassMaskLevel(c.sample, rule);
        // A NaN level would fail this too, since both comparisons are false for NaN.
        EXPECT_TRUE(level >= 0.0f && level <= 1.0f) << c.what;
    }
}

TEST(GrassMaskLevel, RectanglesAreInclusiveAndDoNotWrap) {
    GrassPlacementRule rule = PlainRule();
    EXPECT_TRUE(GrassMaskPositionActive(rule, 5.0f, -3.0f));  // no rectangles: everything active
    // The two rectangles leave a gap between u 0.25 and 0.5, where (0.3, 0.1) falls. (0.25, 0.25)
    // lies on both upper edges of the first and (0.5, 0) on both lower edges of the second, and
    // both count as inside.
    rule.ActiveRects = {{0.0f, 0.0f, 0.25f, 0.25f}, {0.5f, 0.0f, 1.0f, 1.0f}};
    struct Case {
        float u, v;
        bool active;
    } const cases[] = {{0.25f, 0.25f, true}, {0.3f, 0.1f, false}, {1.0f, 0.5f, true},
                       {1.01f, 0.5f, false}, {0.5f, 0.0f, true},  {0.1f, 0.26f, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(GrassMaskPositionActive(rule, c.u, c.v), c.active) << c.u << "," << c.v;
        // The overload with a position gives 0 outside the rectangles and exactly the plain level
        // inside, hence no tolerance.
        EXPECT_EQ(EvaluateGrassMaskLevel(0.8f, rule, c.u, c.v), c.active ? EvaluateGrassMaskLevel(0.8f, rule) : 0.0f);
    }
}

// Passes a float as its bit pattern in decimal, so -0, NaN payloads and the last digit reach the
// script unchanged.
std::string Bits(float value) { return std::to_string(std::bit_cast<std::uint32_t>(value)); }

// Builds the script's command line and returns what it prints. A field that joins the version has
// to be added here as well, or the two hashes part. Target.AssetName and InheritedRuleId are left
// out because the version does not depend on them.
std::string ReferenceVersion(const GrassPlacementRule& r, const GrassGenerationSettings& g) {
    std::string args = TAVRO_GRASS_RULE_VERSION_REFERENCE;
    const auto add = [&](const char* name, const std::string& value) { args += std::string(" ") + name + "=" + value; };
    add("RuleId", std::to_string(r.RuleId));
    add("Rgba8Hash", std::to_string(r.Target.Rgba8Hash));
    add("Width", std::to_string(r.Target.Width));
    add("Height", std::to_string(r.Target.Height));
    add("MapperSlotMask", std::to_string(r.Target.MapperSlotMask));
    add("Channel", std::to_string(static_cast<int>(r.Channel)));
    add("Wrap", std::to_string(static_cast<int>(r.Wrap)));
    add("Invert", r.Invert ? "1" : "0");
    add("InputBlack", Bits(r.InputBlack));
    add("InputWhite", Bits(r.InputWhite));
    add("ResponseExponent", Bits(r.ResponseExponent));
    add("OutputBlack", Bits(r.OutputBlack));
    add("OutputWhite", Bits(r.OutputWhite));
    add("MaximumSlopeDegrees", Bits(r.MaximumSlopeDegrees));
    add("NormalOffset", Bits(r.NormalOffset));
    add("SampleScale", Bits(r.SampleScale));
    add("SampleOffset", Bits(r.SampleOffset));
    // One rect argument per rectangle, in list order, since the order is part of the version. A
    // rule without rectangles adds none.
    for (const GrassMaskRect& rect : r.ActiveRects) {
        add("rect", Bits(rect.MinU) + "," + Bits(rect.MinV) + "," + Bits(rect.MaxU) + "," + Bits(rect.MaxV));
    }
    add("InstancesPerSquareMeter", Bits(g.InstancesPerSquareMeter));
    add("MinimumSpacing", Bits(g.MinimumSpacing));
    add("Seed", std::to_string(g.Seed));
    add("IndividualRandomness", Bits(g.IndividualRandomness));
    add("ClusterStrength", Bits(g.ClusterStrength));
    add("ClusterScale", Bits(g.ClusterScale));
    add("ClusterCoverage", Bits(g.ClusterCoverage));
    add("BladeHeightMin", Bits(g.BladeHeightMin));
    add("BladeHeightMax", Bits(g.BladeHeightMax));
    add("BladeWidthMin", Bits(g.BladeWidthMin));
    add("BladeWidthMax", Bits(g.BladeWidthMax));
    return grass_test::RunReference(args);
}

// Sixteen digits with leading zeros and a newline, to equal the script's output byte for byte. The
// cast matches the format on platforms where the 64-bit type is not unsigned long long.
std::string Hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(value));
    return text;
}

TEST(GrassPlacementRuleVersion, EqualsTheWordHashOfThreeFixtureRules) {
    GrassPlacementRule plain;
    GrassPlacementRule twin;
    twin.RuleId = 0xfffffffeu;
    // The hash has its highest and lowest bits set, so dropping its upper 32 bits would leave 1
    // and change the version.
    twin.Target = {"", 0x8000000000000001ull, 512, 256, 5};
    twin.Channel = GrassSampleChannel::Alpha;
    twin.Wrap = GrassWrapOverride::Mirror;
    twin.Invert = true;
    twin.InputBlack = -0.0f;  // raw pattern: not the same word as +0
    // A NaN with a payload, which enters the hash by its bits and not as a number.
    twin.OutputWhite = std::bit_cast<float>(0x7fc00001u);
    twin.SampleScale = 0.5f;
    twin.SampleOffset = 0.25f;
    // Not passed to the script, so equal hashes also show that this field does not count.
    twin.InheritedRuleId = 42;
    GrassPlacementRule rects = plain;
    rects.RuleId = 7;
    // The last rectangle reaches outside 0..1 and is hashed as it stands, without clamping.
    rects.ActiveRects = {{0.0f, 0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 1.0f, 1.0f}, {-1.0f, 2.0f, 3.0f, 4.0f}};
    GrassGenerationSettings generation;
    generation.Seed = 0x9e3779b9u;
    generation.ClusterStrength = 0.75f;

    for (const GrassPlacementRule* rule : {&plain, &twin, &rects}) {
        const std::string expected = ReferenceVersion(*rule, generation);
        ASSERT_FALSE(expected.empty()) << "reference script failed";
        EXPECT_EQ(Hex(GrassPlacementRuleVersion(*rule, generation)), expected) << "rule " << rule->RuleId;
    }

    // Starts from the rule with rectangles and changes only the asset name and the inherited id,
    // which must leave the version alone.
    GrassPlacementRule named = rects;
    named.Target.AssetName = "ground/grass_a";
    named.InheritedRuleId = 3;
    EXPECT_EQ(GrassPlacementRuleVersion(named, generation), GrassPlacementRuleVersion(rects, generation));
    GrassPlacementRule reordered = rects;
    // The same rectangles in another order make another version.
    std::swap(reordered.ActiveRects[0], reordered.ActiveRects[2]);
    EXPECT_NE(GrassPlacementRuleVersion(reordered, generation), GrassPlacementRuleVersion(rects, generation));
    GrassGenerationSettings other = generation;
    // The generation settings count too: a change to one blade width is enough.
    other.BladeWidthMax += 1.0f;
    EXPECT_NE(GrassPlacementRuleVersion(rects, other), GrassPlacementRuleVersion(rects, generation));
}

}  // namespace
