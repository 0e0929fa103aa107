// CPU blade instances: the 68-byte record of a fixture anchor against the python3 reference, the
// bend limit, the actors' pushes, the root check of the pass, and the sampled interaction counts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_blade_instances.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "grass_python_reference.h"
#include "tavro_test/grass_synthetic_placement.h"

namespace {

using namespace Fast::Tavro;

// Writes two lower-case digits per byte in memory order, so a record can be compared with printed
// text and a mismatch shows which byte differs.
std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Two digits and the terminating zero that snprintf adds; with a smaller buffer the second
    // digit would be cut off.
    char two[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// An actor standing on y = 0 and moving along +x: the previous position lies 0.2 behind in the
// direction opposite to the velocity, so both describe the same motion.
GrassInteractor ActorAt(float x, float z) {
    GrassInteractor actor;
    actor.kind = 1;
    actor.identity = 7;
    actor.position = {x, 0.0f, z};
    actor.previousPosition = {x - 0.2f, 0.0f, z};
    actor.velocity = {3.0f, 0.0f, 0.0f};
    actor.radius = 0.5f;
    actor.height = 2.0f;
    return actor;
}

TEST(GrassBladeInstances, AFixtureAnchorsRecordMatchesTheReference) {
    GrassWorldAnchor anchor;
    anchor.position = {1.5f, -2.25f, 3.0f};
    anchor.height = 0.75f;
    anchor.halfWidth = 0.03125f;
    anchor.phase = 0.4f;
    anchor.widthAxis = 0xB1E02EE0u;
    anchor.normal = 0xEC781F40u;
    anchor.seed = 0x12345678u;
    anchor.color = 0xFF102030u;
    anchor.surfaceReference = 0x0102030405060708ull;
    std::array<std::uint8_t, kGrassBladeInstanceBytes> record{};
    WriteGrassBladeInstance(anchor, {0.25f, -0.125f}, record);
    // The arguments repeat the anchor's fields in the order set above, then the two bend
    // components. A value changed in one place must be changed in the other, or the two records
    // describe different blades.
    const std::string expected = grass_test::RunReference(
        std::string(TAVRO_GRASS_INSTANCE_REFERENCE) +
        " 1.5 -2.25 3 0.75 0.03125 0.4 0xB1E02EE0 0xEC781F40 0x12345678 0xFF102030 0x0102030405060708 0.25 -0.125");
    // Stops on empty output, so a reference that printed nothing is not reported as a wrong
    // record.
    ASSERT_FALSE(expected.empty());
    // The reference ends its output with a line break, which the hex text does not have.
    EXPECT_EQ(Hex(record) + "\n", expected);
}

TEST(GrassBladeInstances, BendsLongerThanTheLimitAreCutToIt) {
    struct Case {
        std::array<float, 2> bend;
        float limit;
        std::array<float, 2> expected;
    };
    // The cases cover a cut along each axis, a bend below its limit, a zero bend with a zero
    // limit, and a diagonal cut. In the last, {0.6, 0.8} has length 1 and limit 0.5, so both
    // components are halved to {0.3, 0.4} and the direction stays. The zero case also rules out a
    // 0/0, since NaN fails EXPECT_NEAR.
    for (const Case& c : {Case{{3.0f, 0.0f}, 1.0f, {1.0f, 0.0f}}, Case{{0.0f, -3.0f}, 1.0f, {0.0f, -1.0f}},
                          Case{{0.3f, 0.4f}, 1.0f, {0.3f, 0.4f}}, Case{{0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}},
                          Case{{0.6f, 0.8f}, 0.5f, {0.3f, 0.4f}}}) {
        const std::array<float, 2> out = LimitGrassBend(c.bend, c.limit);
        EXPECT_NEAR(out[0], c.expected[0], 1e-6f);
        EXPECT_NEAR(out[1], c.expected[1], 1e-6f);
    }
    EXPECT_EQ(std::hypot(0.3f, 0.4f), 0.5f);
    // Compared exactly, not within a tolerance: a bend inside the limit has to come back bit for
    // bit, without being scaled by a factor close to 1.
    EXPECT_EQ(LimitGrassBend({0.3f, 0.4f}, 1.0f), (std::array<float, 2>{0.3f, 0.4f})) << "0.5 stays as it is";
}

TEST(GrassBladeInstances, ActorsPushBladesWithinTheLimitAndAnOutsideRootStaysUpright) {
    InteractiveGrassSettings settings;
    settings.JorvInteraction.MaximumBend = 0.6f;
    const GrassInteractionField field(64, 1200.0f);
    GrassWorldAnchor anchor;
    anchor.position = {10.25f, 0.0f, 20.0f};
    anchor.height = 1.0f;
    // With no actors the bend is exactly zero, not merely small.
    EXPECT_EQ(ResolveGrassBladeBend(anchor, field, {}, settings), (std::array<float, 2>{0.0f, 0.0f}));

    // The root is 0.25 from the actor's axis and the actor's radius is 0.5, so the blade is in
    // contact and must bend.
    const std::vector<GrassInteractor> one{ActorAt(10.0f, 20.0f)};
    const std::array<float, 2> single = ResolveGrassBladeBend(anchor, field, one, settings);
    EXPECT_GT(std::hypot(single[0], single[1]), 0.0f);
    // Three equal actors at one place push the same way, so their sum may not be shorter than one
    // push, yet it has to stay within MaximumBend. The 1e-6 allows for rounding in the scaling.
    const std::vector<GrassInteractor> three(3, ActorAt(10.0f, 20.0f));
    const std::array<float, 2> summed = ResolveGrassBladeBend(anchor, field, three, settings);
    EXPECT_LE(std::hypot(summed[0], summed[1]), 0.6f + 1e-6f);
    EXPECT_GE(std::hypot(summed[0], summed[1]), std::hypot(single[0], single[1]));

    // Both root ids resolve to the same anchor, so one actor gives two box pairs and two contacts.
    // The temporary vector behind the span lives until the end of this full expression, which
    // covers the call but nothing after it.
    const GrassInteractionSample sample =
        SampleGrassInteraction(std::span<const std::uint32_t>(std::vector<std::uint32_t>{0, 0}), one, settings,
                               [&](std::uint32_t) -> const GrassWorldAnchor& { return anchor; });
    EXPECT_EQ(sample.actors, 1u);
    EXPECT_EQ(sample.sampledRoots, 2u);
    EXPECT_EQ(sample.boxPairs, 2u);
    EXPECT_EQ(sample.contacts, 2u);
    // Both sampled roots are the same blade, so the largest bend is the length already resolved
    // for it above.
    EXPECT_FLOAT_EQ(sample.maxBend, std::hypot(single[0], single[1]));
    EXPECT_EQ(FormatGrassInteractionLine(60, {}),
              "[grass-interaction] frame=60 actors=0 sampled_roots=0 sampled_box_pairs=0 sampled_contacts=0 "
              "max_bend=0.0000\n");
}

TEST(GrassBladeInstances, TheDiagnosticSamplesEveryRootBelow8192) {
    const GrassWorldAnchor anchor;
    // Runs the sampler over the given number of roots with no actors; the ids are all 0 because
    // just the count of visited roots matters here.
    const auto sampled = [&](std::size_t roots) {
        const std::vector<std::uint32_t> ids(roots, 0);
        return SampleGrassInteraction(std::span<const std::uint32_t>(ids), {}, InteractiveGrassSettings{},
                                      [&](std::uint32_t) -> const GrassWorldAnchor& { return anchor; })
            .sampledRoots;
    };
    EXPECT_EQ(sampled(0), 0u);
    EXPECT_EQ(sampled(4095), 4095u);
    EXPECT_EQ(sampled(8191), 8191u);
    // The counts agree with a stride of roots / 4096, at least 1, and a rounded-up division: 8191
    // gives stride 1 and 8191 samples, 8192 gives stride 2 and 4096, and 12289 gives stride 3 and
    // 4097.
    EXPECT_EQ(sampled(8192), 4096u);
    EXPECT_EQ(sampled(12289), 4097u);
}

TEST(GrassBladeInstances, ThePassWritesOneRecordPerRootAndRefusesForeignRoots) {
    const auto placement = tavro_test::MakeSyntheticGrassPlacement(tavro_test::SmallGrassScene());
    InteractiveGrassPass pass;
    InteractiveGrassPass::Impl& impl = pass.Implementation();
    // The same placement is entered twice, the second copy starting at root 4096, so valid roots
    // run from 0 to 8191. Offsets, anchor lists and the total have to agree with each other.
    impl.staticSet.placements = {placement, placement};
    impl.staticSet.rootOffsets = {0, 4096};
    impl.staticSet.anchors = {placement->anchors, placement->anchors};
    impl.staticSet.anchorCount = 8192;
    // Out of order and from both copies: 4097 is anchor 1 of the second, 3 is anchor 3 of the
    // first, and 8191 is the last anchor of the second. Record i must belong to roots[i], not to
    // the i-th smallest root.
    const std::vector<std::uint32_t> roots{4097, 3, 8191};
    std::vector<std::uint8_t> bytes(roots.size() * kGrassBladeInstanceBytes);
    impl.WriteCpuInstances(roots, {}, InteractiveGrassSettings{}, bytes);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        std::array<std::uint8_t, kGrassBladeInstanceBytes> one{};
        // The pass was given no actors, so the expected record has a zero bend; the modulo maps a
        // root of either copy to its anchor.
        WriteGrassBladeInstance(placement->anchors[roots[i] % 4096], {0.0f, 0.0f}, one);
        EXPECT_EQ(Hex(std::span(bytes).subspan(i * kGrassBladeInstanceBytes, kGrassBladeInstanceBytes)), Hex(one));
    }
    // 8192 is the first root past the set. It follows a valid root, so checking just the first
    // entry would not be enough.
    const std::vector<std::uint32_t> foreign{5, 8192};
    try {
        impl.WriteCpuInstances(foreign, {}, InteractiveGrassSettings{}, bytes);
        ADD_FAILURE() << "a root beyond the static set";
    } catch (const std::runtime_error& e) {
        // The message is compared too, so a runtime_error thrown for another reason does not pass
        // as the root check.
        EXPECT_STREQ(e.what(), "interactive grass visible anchor is invalid");
    }
}

}  // namespace
