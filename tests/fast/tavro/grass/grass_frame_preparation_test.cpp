// The pure steps of the grass frame preparation: the shadow flag, the interaction clock, the jitter,
// the rule list, the placement request against the python3 reference, the unplaced status cascade
// and the active placement list.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_frame_preparation.h"
#include "fast/tavro/grass/grass_mask_level.h"
#include "fast/tavro/grass/grass_twin_rules.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "grass_overlay_fixture.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;

// Most rows change one thing in the usable case, so the printed name points at the condition that
// broke. The frame bound is inclusive: a history of frame 5 is accepted at frame index 5 and
// refused at 4, while frame 0 is refused at any index tried here. The row with a value that is not
// a number matters because such a value compares false both ways: a check written as "reject when
// value <= 0" would let it through, "accept when value > 0" does not.
TEST(GrassFrameShadowFlag, NeedsLightingTheResourceAndAUsableHistoryOfAnEarlierFrame) {
    // The braces fill handles, frame, count and value in that order, and the table rows below rely
    // on the same order.
    const GrassShadowHistoryFacts usable{true, 5, 3, 0.5f};
    struct Case {
        const char* name;
        bool lighting;
        bool resource;
        GrassShadowHistoryFacts history;
        std::uint64_t frameIndex;
        bool on;
    } const cases[] = {
        {"usable", true, true, usable, 9, true},
        {"made this frame", true, true, usable, 5, true},
        {"frame 0", true, true, {true, 0, 3, 0.5f}, 9, false},
        {"frame beyond the frame index", true, true, usable, 4, false},
        {"count 0", true, true, {true, 5, 0, 0.5f}, 9, false},
        {"value 0", true, true, {true, 5, 3, 0.0f}, 9, false},
        {"value not a number", true, true, {true, 5, 3, std::numeric_limits<float>::quiet_NaN()}, 9, false},
        {"handles missing", true, true, {false, 5, 3, 0.5f}, 9, false},
        {"no lighting", false, true, usable, 9, false},
        {"no shadow resource", true, false, usable, 9, false},
        {"empty snapshot", true, true, {}, 9, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrassFrameShadowFlag(c.lighting, c.resource, c.history, c.frameIndex), c.on) << c.name;
    }
}

// Covers the step before the flag: the facts are a plain extract of the snapshot, so they have to
// be taken again after the snapshot changes.
TEST(GrassFrameShadowFlag, ReadsTheHandlesLayoutFrameAndStrengthOfTheHistory) {
    NriDirectionalShadowHistorySnapshot snapshot;
    GrassShadowHistoryFacts facts = GrassShadowHistoryFactsOf(snapshot);
    EXPECT_FALSE(facts.handles);
    EXPECT_FALSE(GrassFrameShadowFlag(true, true, facts, 9));  // an empty snapshot: no shadows
    // Small integers stand in for Vulkan handles. They may be compared with null but not passed to
    // Vulkan or dereferenced, so the extraction has to get by with null checks.
    snapshot.atlasImage = reinterpret_cast<VkImage_T*>(1);
    snapshot.atlasView = reinterpret_cast<VkImageView_T*>(2);
    snapshot.sampler = reinterpret_cast<VkSampler_T*>(3);
    snapshot.state.frameId = 8;
    snapshot.state.layout.levelCount = 2;
    snapshot.state.strength = 0.7f;
    facts = GrassShadowHistoryFactsOf(snapshot);
    EXPECT_TRUE(facts.handles);
    EXPECT_EQ(facts.frame, 8u);
    EXPECT_EQ(facts.count, 2u);
    EXPECT_EQ(facts.value, 0.7f);
    EXPECT_TRUE(GrassFrameShadowFlag(true, true, facts, 9));
    // Losing one of the three handles is enough to clear the flag, even though the frame, count
    // and strength are still good.
    snapshot.sampler = nullptr;
    EXPECT_FALSE(GrassShadowHistoryFactsOf(snapshot).handles);
}

// The clock has two sources, each with its own guard against stepping twice. The fallback goes by
// the frame index passed in, the published clock by its frameIdentity. State that must survive
// between calls lives in the GrassFrameClock passed by reference, so the order of the calls below
// is part of the test.
TEST(GrassFrameClock, FallsBackToSixtiethsOncePerFrameAndTakesTheVisualClockWhenValid) {
    GrassFrameClock clock;
    const VisualClockSnapshot invalid;
    const GrassFrameTime first = StepGrassFrameClock(invalid, 7, clock);
    EXPECT_EQ(first.step, 0.016666668f);
    // The fallback adds the float step widened to double. Writing 1.0 / 60.0 here would differ in
    // the low digits, and the comparison is exact.
    EXPECT_EQ(first.time, static_cast<double>(0.016666668f));
    const GrassFrameTime repeated = StepGrassFrameClock(invalid, 7, clock);  // the same frame again
    // A second call within frame 7 gets step 0 and the same time, so two users of the clock in one
    // frame cannot advance it twice.
    EXPECT_EQ(repeated.step, 0.0f);
    EXPECT_EQ(repeated.time, first.time);
    const GrassFrameTime next = StepGrassFrameClock(invalid, 8, clock);
    EXPECT_EQ(next.step, 0.016666668f);
    EXPECT_EQ(next.time, 2.0 * static_cast<double>(0.016666668f));

    VisualClockSnapshot valid;
    valid.valid = true;
    valid.time = 3.5;
    valid.step = 0.02f;
    valid.frameIdentity = 40;
    // The snapshot's own time and step are handed on as they are: 3.5 replaces the fallback's
    // roughly 0.033 rather than being added to it.
    const GrassFrameTime published = StepGrassFrameClock(valid, 9, clock);
    EXPECT_EQ(published.time, 3.5);
    EXPECT_EQ(published.step, 0.02f);
    // The frame index moves from 9 to 10 but the identity stays 40, so the step is 0 while the
    // time is still reported. Nothing new was published, and using 0.02 again would count the same
    // interval twice.
    const GrassFrameTime unchanged = StepGrassFrameClock(valid, 10, clock);  // same sequence number
    EXPECT_EQ(unchanged.step, 0.0f);
    EXPECT_EQ(unchanged.time, 3.5);
    // The reverse case: the frame index stays 10 and a new identity alone brings the step back.
    valid.frameIdentity = 41;
    EXPECT_EQ(StepGrassFrameClock(valid, 10, clock).step, 0.02f);
    EXPECT_EQ(clock.fallbackTime, 2.0 * static_cast<double>(0.016666668f));  // untouched meanwhile
}

// Clip space is two units wide, so a pixel offset scales by 2 / size per axis: 2 * 0.5 / 400 =
// 0.0025 and 2 * -0.25 / 200 = -0.0025. A target with a zero side gives no jitter on either axis
// instead of a division by zero.
TEST(GrassClipJitter, IsTwoPixelsPerTargetSideWhenApplied) {
    EXPECT_EQ(GrassClipJitter({0.5f, -0.25f}, 400, 200, true), (std::array<float, 2>{0.0025f, -0.0025f}));
    EXPECT_EQ(GrassClipJitter({0.5f, -0.25f}, 400, 200, false), (std::array<float, 2>{}));
    EXPECT_EQ(GrassClipJitter({0.5f, -0.25f}, 0, 200, true), (std::array<float, 2>{}));
}

// With nothing inherited, the result is the settings' sources in their own order. Rule 4 staying
// ahead of rule 2 shows that the list is not sorted by RuleId.
TEST(GrassFrameRules, InheritedTwinRulesComeAfterTheSourceRules) {
    GrassTwinRules twins;  // asks nothing yet: none inherited
    InteractiveGrassSettings settings;
    settings.Sources.resize(2);
    settings.Sources[0].RuleId = 4;
    settings.Sources[1].RuleId = 2;
    const std::vector<GrassPlacementRule> rules = GrassFrameRules(settings, twins);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].RuleId, 4u);
    EXPECT_EQ(rules[1].RuleId, 2u);
}

// Formats a value the way the reference prints it: 16 lower-case digits with leading zeros and a
// newline, so 0x1234 becomes 0000000000001234. The outputs are compared as whole strings, which
// makes the padding and the newline count.
std::string HexWord(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(value));
    return text;
}

// Nearly every input has a value of its own, so a request field filled from the wrong source shows
// up as a mismatch. The two hashes are checked against the reference first, then the copied
// fields, then the fields that depend on the midrange switch.
TEST(GrassPlacementRequest, FieldsComeFromTheMeshRuleAndSettings) {
    GrassSceneMesh mesh = grass_test::Source(0x1234);
    mesh.anchorKey = 0xABCD000011112222ull;
    mesh.geometryVersion = 0x0F0F0F0F12345678ull;
    mesh.textureContentHash = 0x5151;
    mesh.rgba8Hash = 0x6262;
    mesh.textureSlot = 2;
    mesh.wrapU = GrassTextureWrap::Mirror;
    GrassPlacementRule rule;
    rule.RuleId = 9;
    rule.Target.Rgba8Hash = 0x7373;
    rule.NormalOffset = 1.5f;
    InteractiveGrassSettings settings;
    settings.Budget.MaxInstancesPerRoom = 5000;
    settings.Performance.CullingClusterSize = 250.0f;
    settings.Performance.MidrangeClusterCellExtent = 30.0f;
    settings.Performance.MidrangeAdaptiveEnabled = true;
    settings.Performance.MidrangeAdaptiveCapacity = 64;
    settings.Appearance.HeightScale = 1.25f;
    // The rule version is computed by the caller and passed in. It reaches the request through the
    // placement version, so it has to come from the same rule and settings as the rest.
    const std::uint64_t ruleVersion = GrassPlacementRuleVersion(rule, settings.Generation);
    const auto overlays = std::make_shared<const GrassOverlaySet>();

    const GrassAsyncPlacementRequest r =
        BuildGrassPlacementRequest(mesh, rule, ruleVersion, settings, 77, true, overlays);
    const std::string script = TAVRO_GRASS_REQUEST_REFERENCE;
    char args[256];
    // The cluster size travels as its bit pattern (250.0f is 1132068864), so both sides hash the
    // same 32 bits and no decimal rounding gets in between. This hash covers the geometry version,
    // the rule version and the cluster size.
    std::snprintf(args, sizeof args, " version %llu %llu %u", static_cast<unsigned long long>(mesh.geometryVersion),
                  static_cast<unsigned long long>(ruleVersion), std::bit_cast<std::uint32_t>(250.0f));
    EXPECT_EQ(grass_test::RunReference(script + args), HexWord(r.key.placementVersion));
    // The world hash takes the placement version as one of its inputs, so a change of geometry,
    // rule or cluster size changes it too. The literal 9 is the RuleId set above.
    std::snprintf(args, sizeof args, " world %llu %llu %llu %llu %llu 9 2",
                  static_cast<unsigned long long>(mesh.anchorKey), static_cast<unsigned long long>(mesh.instanceKey),
                  static_cast<unsigned long long>(mesh.geometryId),
                  static_cast<unsigned long long>(r.key.placementVersion), 0x5151ull);
    EXPECT_EQ(grass_test::RunReference(script + args), HexWord(r.world));
    // Without an anchor key the instance key takes its place.
    mesh.anchorKey = 0;
    const GrassAsyncPlacementRequest plain =
        BuildGrassPlacementRequest(mesh, rule, ruleVersion, settings, 77, true, overlays);
    // Reusing the placement version of the first request is right here, because the anchor key is
    // not among that version's inputs. The reference is given 0 in the anchor's place.
    std::snprintf(args, sizeof args, " world 0 %llu %llu %llu %llu 9 2",
                  static_cast<unsigned long long>(mesh.instanceKey), static_cast<unsigned long long>(mesh.geometryId),
                  static_cast<unsigned long long>(r.key.placementVersion), 0x5151ull);
    EXPECT_EQ(grass_test::RunReference(script + args), HexWord(plain.world));

    EXPECT_EQ(r.key.geometry, mesh.geometryId);
    EXPECT_EQ(r.key.texture, 0x5151u);
    EXPECT_EQ(r.key.ruleId, 9u);
    EXPECT_EQ(r.sourceVersion, mesh.geometryVersion);
    EXPECT_EQ(r.frame, 77u);
    EXPECT_EQ(r.meshHash, 0x1234u);
    EXPECT_EQ(r.textureHash, 0x5151u);
    EXPECT_EQ(r.textureSlot, 2u);
    EXPECT_EQ(r.wrapU, GrassTextureWrap::Mirror);
    EXPECT_EQ(r.transform, mesh.worldFromLocal);
    EXPECT_FALSE(r.identity);
    EXPECT_EQ(r.vertices, mesh.vertices);
    // Two texture hashes meet here: the mask comes from the rule's target, while the colour
    // texture on the next line comes from the mesh.
    EXPECT_EQ(r.maskTexture, 0x7373u);
    EXPECT_EQ(r.colorTexture, 0x6262u);
    EXPECT_EQ(r.budget, 5000u);
    EXPECT_EQ(r.cullingClusterSize, 250.0f);
    EXPECT_EQ(r.normalOffset, 1.5f);
    EXPECT_EQ(r.heightScale, 1.25f);
    // The cell extent is reported as 0 although the settings say 30, and the adaptive flag is
    // false although its setting is true: both are gated by MidrangeClustersEnabled. The adaptive
    // capacity is not gated and passes through as 64.
    EXPECT_EQ(r.midrangeCellExtent, 0.0f);  // midrange clusters are off
    EXPECT_FALSE(r.midrangeAdaptive);
    EXPECT_EQ(r.midrangeAdaptiveCapacity, 64u);
    EXPECT_TRUE(r.shadow);
    EXPECT_EQ(r.overlays, overlays);

    // Turning on this one switch lets the extent and the adaptive flag set earlier come through,
    // with no other setting changed.
    settings.Performance.MidrangeClustersEnabled = true;
    const GrassAsyncPlacementRequest midrange =
        BuildGrassPlacementRequest(mesh, rule, ruleVersion, settings, 77, false, nullptr);
    EXPECT_EQ(midrange.midrangeCellExtent, 30.0f);
    EXPECT_TRUE(midrange.midrangeAdaptive);
    EXPECT_FALSE(midrange.shadow);
}

// The counts are read from left to right and the first zero among the first three decides: 6, 7 or
// 8. The row {0, 5, 5, 5} shows that later counts do not matter then, and pending being true in
// these rows shows that it does not override them. Once the first three are nonzero and the fourth
// is 0, pending chooses between 9 and 10. A fourth count of 4 with nothing pending gives 11.
TEST(GrassUnplacedStatus, CascadesFromMasksToVisibility) {
    struct Case {
        GrassGatherCounts counts;
        bool pending;
        std::uint8_t status;
    } const cases[] = {
        {{0, 5, 5, 5}, true, 6}, {{1, 0, 0, 0}, true, 7}, {{1, 2, 0, 0}, true, 8},
        {{1, 2, 1, 0}, true, 9}, {{1, 2, 1, 0}, false, 10}, {{1, 2, 1, 4}, false, 11},
    };
    for (const Case& c : cases) EXPECT_EQ(GrassUnplacedStatus(c.counts, c.pending), c.status);
}

// Gives the placement anchors but no shadow grid. The active list needs no more, and the static
// set test uses it as the placement that cannot take shadows.
std::shared_ptr<const GrassWorldPlacement> PreparedPlacement(std::size_t anchors) {
    auto placement = std::make_shared<GrassWorldPlacement>();
    placement->anchors.resize(anchors);
    return placement;
}

// The offsets are a running sum of the anchor counts: the first placement starts at 0, the second
// at 3, and the total is 3 + 5 = 8.
TEST(GrassActiveList, RootOffsetsRunOnAndListsCompareByPlacementAndCount) {
    const auto a = PreparedPlacement(3);
    const auto b = PreparedPlacement(5);
    std::vector<GrassPreparedPlacement> prepared(2);
    prepared[0].placement = a;
    prepared[1].placement = b;
    std::uint64_t total = 0;
    // Besides returning the list, this writes rootOffset into the prepared entries and sets total,
    // which is why the argument cannot be const.
    const std::vector<GrassActivePlacement> list = BuildGrassActiveList(prepared, total);
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(prepared[0].rootOffset, 0u);
    EXPECT_EQ(prepared[1].rootOffset, 3u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].anchorCount, 5u);

    // Works on a copy because building the list changes its entries. The copy shares the
    // placements, so an unchanged order compares equal.
    std::vector<GrassPreparedPlacement> again = prepared;
    EXPECT_TRUE(SameGrassActiveList(list, BuildGrassActiveList(again, total)));
    // After the swap the total is still 8 and the same placements are present, yet the lists
    // differ: order counts, since it decides the root offsets.
    std::swap(again[0], again[1]);
    EXPECT_FALSE(SameGrassActiveList(list, BuildGrassActiveList(again, total)));
    again.pop_back();
    EXPECT_FALSE(SameGrassActiveList(list, BuildGrassActiveList(again, total)));
}

// Offsets are stored in 32 bits while the counts are summed in 64, so the sum has to be checked
// before it is narrowed.
TEST(GrassActiveList, RootIdsMustFitThirtyTwoBits) {
    std::uint64_t total = 0;
    // The largest accepted total: 0xFFFFFFFE + 1 = 0xFFFFFFFF, with the second offset at
    // 0xFFFFFFFE.
    const std::vector<std::uint64_t> fits{0xFFFFFFFEull, 1};
    EXPECT_EQ(GrassRootOffsets(fits, total), (std::vector<std::uint32_t>{0, 0xFFFFFFFEu}));
    EXPECT_EQ(total, 0xFFFFFFFFull);
    // Three ways to overflow: a sum one past the limit, a single count that is too large, and a
    // sum that wraps in 64 bits. In the last, 0xFFFFFFFF plus the largest 64-bit value wraps to
    // 0xFFFFFFFE, so a check of the finished sum alone would accept it.
    for (const std::vector<std::uint64_t>& counts :
         {std::vector<std::uint64_t>{0xFFFFFFFFull, 1}, std::vector<std::uint64_t>{1ull << 40},
          std::vector<std::uint64_t>{0xFFFFFFFFull, ~0ull}}) {
        // A marker value: finding 5 again after the exception shows that the total is written on
        // success alone.
        total = 5;
        try {
            GrassRootOffsets(counts, total);
            ADD_FAILURE() << "no overflow";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "interactive grass static anchor index overflow");
        }
        EXPECT_EQ(total, 5u);
    }
}

// Builds a placement with a complete shadow grid: one reference per anchor, with indices local to
// this placement. Shadowed(3, 2, 2) has points on surfaces 0 and 1 and references (0, 1), (1, 0),
// (0, 1). Points must be nonzero when there are anchors, and surfaces when there are points,
// because both are used as divisors.
std::shared_ptr<const GrassWorldPlacement> Shadowed(std::size_t anchors, std::size_t points, std::size_t surfaces) {
    auto placement = std::make_shared<GrassWorldPlacement>();
    placement->anchors.resize(anchors);
    for (std::size_t i = 0; i < points; ++i) {
        GrassShadowGridPoint& point = placement->shadowGridPoints.emplace_back();
        point.surface = static_cast<std::uint32_t>(i % surfaces);
    }
    placement->shadowSurfaces.resize(surfaces);
    for (std::size_t i = 0; i < anchors; ++i) {
        placement->shadowGridReferences.push_back(
            {static_cast<std::uint32_t>(i % points), static_cast<std::uint32_t>((i + 1) % points), 0.25f});
    }
    return placement;
}

// Owns the storage that a rebuild writes into. The anchor spans look into the placements' own
// arrays, and the shared pointers in placements keep those arrays alive.
struct StaticSet {
    std::vector<std::shared_ptr<const GrassWorldPlacement>> placements;
    std::vector<std::uint32_t> rootOffsets;
    std::vector<std::span<const GrassWorldAnchor>> anchors;
    std::uint64_t anchorCount = 0;
    std::vector<GrassShadowGridPoint> points;
    std::vector<GrassShadowGridReference> references;
    std::vector<GrassShadowSurface> surfaces;

    // The members are bound by position, so their order has to match GrassStaticSetLists. A
    // rebuild writes through the result into this object, which therefore has to outlive it.
    GrassStaticSetLists Lists() {
        return {placements, rootOffsets, anchors, anchorCount, points, references, surfaces};
    }
};

// Anchors are viewed in place, while points, references and surfaces are copied into joined lists,
// so the indices of later placements must move up by what came before them.
TEST(GrassStaticSet, ConcatenatesPlacementsAndMovesShadowIndices) {
    std::vector<GrassPreparedPlacement> prepared(2);
    prepared[0].placement = Shadowed(3, 2, 2);
    prepared[1].placement = Shadowed(2, 3, 1);
    std::uint64_t total = 0;
    // Has to run before the rebuild: it assigns the root offsets and computes the total that the
    // rebuild is given.
    BuildGrassActiveList(prepared, total);
    StaticSet set;
    set.points.resize(9);  // stale content goes
    RebuildGrassStaticSet(prepared, true, total, set.Lists());
    EXPECT_EQ(set.anchorCount, 5u);
    EXPECT_EQ(set.rootOffsets, (std::vector<std::uint32_t>{0, 3}));
    ASSERT_EQ(set.anchors.size(), 2u);
    // The same address means that the anchors were not copied.
    EXPECT_EQ(set.anchors[1].data(), prepared[1].placement->anchors.data());
    ASSERT_EQ(set.points.size(), 5u);
    EXPECT_EQ(set.points[1].surface, 1u);
    EXPECT_EQ(set.points[2].surface, 2u);  // surface 0 of the second placement, after its two
    EXPECT_EQ(set.surfaces.size(), 3u);
    ASSERT_EQ(set.references.size(), 5u);
    // The first placement's three references fill 0 to 2, so entry 3 is the second placement's
    // first. Its local pair (0, 1) moves up by the two points ahead of it and becomes (2, 3), and
    // the weight stays as it was.
    EXPECT_EQ(set.references[3].first, 2u);  // point 0 of the second placement
    EXPECT_EQ(set.references[3].second, 3u);
    EXPECT_EQ(set.references[3].weight, 0.25f);

    // Without the shadow flag the shadow lists stay empty and grids are not required.
    prepared.push_back({});
    prepared[2].placement = PreparedPlacement(4);
    // Run again because a third placement changes the total to 3 + 2 + 4 = 9.
    BuildGrassActiveList(prepared, total);
    RebuildGrassStaticSet(prepared, false, total, set.Lists());
    EXPECT_EQ(set.placements.size(), 3u);
    EXPECT_EQ(set.anchorCount, 9u);
    EXPECT_TRUE(set.points.empty());
    EXPECT_TRUE(set.references.empty());
    EXPECT_TRUE(set.surfaces.empty());

    // With it, a placement whose grid does not cover it fails and leaves nothing behind.
    try {
        RebuildGrassStaticSet(prepared, true, total, set.Lists());
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "grass shadow grid does not cover the immutable placement");
    }
    // The previous rebuild had filled these lists with three placements, so finding them empty
    // shows that a failure clears older content as well as anything gathered from the first two
    // placements.
    EXPECT_TRUE(set.placements.empty());
    EXPECT_TRUE(set.anchors.empty());
    EXPECT_TRUE(set.points.empty());
    EXPECT_EQ(set.anchorCount, 0u);
}

// Starts from a complete grid and takes away one part at a time.
TEST(GrassStaticSet, AShadowGridCoversWithOneReferencePerAnchorAndSomePointsAndSurfaces) {
    EXPECT_TRUE(GrassPlacementHasShadowGrid(*Shadowed(3, 2, 1)));
    // Shadowed returns a pointer to const, so a mutable copy is made before anything is removed.
    auto placement = std::make_shared<GrassWorldPlacement>(*Shadowed(3, 2, 1));
    // Leaves two references for three anchors, so the last anchor would have no grid entry to
    // read.
    placement->shadowGridReferences.pop_back();
    EXPECT_FALSE(GrassPlacementHasShadowGrid(*placement));
    placement = std::make_shared<GrassWorldPlacement>(*Shadowed(3, 2, 1));
    placement->shadowSurfaces.clear();
    EXPECT_FALSE(GrassPlacementHasShadowGrid(*placement));
    placement = std::make_shared<GrassWorldPlacement>(*Shadowed(3, 2, 1));
    placement->shadowGridPoints.clear();
    EXPECT_FALSE(GrassPlacementHasShadowGrid(*placement));
}

}  // namespace
