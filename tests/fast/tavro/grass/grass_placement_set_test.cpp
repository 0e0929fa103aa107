// Grass placement sets: cells and their order, bounds, anchor order inside a cluster, independence
// from the input order and the thread count, the per-cluster anchor limit and the cell range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_parallel_work.h"
#include "fast/tavro/grass/grass_placement_set.h"

namespace {

using namespace Fast::Tavro;

// Feeds small hand-made and large random anchor lists to BuildGrassPlacementSet and checks the
// clusters and the anchor order that come back. At makes the input anchors, ExpectWellFormed
// checks the layout of one set, and SameClusters compares two sets. The large tests give their
// anchors distinct seeds, so a seed stands for one anchor after the build has reordered them.
// Thread counts go through a shared override that must be back at 0 before other tests run, which
// ThreadOverride sees to.
GrassAnchor At(float x, float y, float z, std::uint32_t seed, float height = 20.0f) {
    GrassAnchor a;
    a.position = {x, y, z};
    a.seed = seed;
    a.height = height;
    return a;
}

// Holds the shared thread override for one scope. The destructor stores 0, not the value found on
// entry, so an inner object nested in an outer one would end the outer override too.
class ThreadOverride {
public:
    explicit ThreadOverride(unsigned threads) { GrassHardwareThreadOverride().store(threads); }
    ~ThreadOverride() { GrassHardwareThreadOverride().store(0); }
};

// Floats are compared exactly, so a centre or radius that differs only in rounding counts as a
// difference. The anchors themselves are not compared; callers check their seeds separately.
bool SameClusters(const GrassPlacementSet& a, const GrassPlacementSet& b) {
    if (a.clusters.size() != b.clusters.size()) return false;
    for (std::size_t c = 0; c < a.clusters.size(); ++c) {
        const GrassAnchorCluster& x = a.clusters[c];
        const GrassAnchorCluster& y = b.clusters[c];
        if (x.firstAnchor != y.firstAnchor || x.anchorCount != y.anchorCount || x.center != y.center ||
            x.radius != y.radius || x.height != y.height) {
            return false;
        }
    }
    return true;
}

// The set's own invariants: contiguous clusters and ascending stable values inside each.
void ExpectWellFormed(const GrassPlacementSet& set) {
    // Index at which the next cluster has to begin. For counts 65,535 and 4,465 it runs 0, 65,535,
    // 70,000, and the last value must equal the number of anchors.
    std::uint32_t next = 0;
    for (const GrassAnchorCluster& c : set.clusters) {
        // A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(c.firstAnchor, next);
        ASSERT_GE(c.anchorCount, 1u);
        ASSERT_LE(c.anchorCount, kGrassClusterAnchorLimit);
        // Starts at the second anchor and looks back by one, so a cluster of one anchor compares
        // nothing. Equal values pass.
        for (std::uint32_t a = c.firstAnchor + 1; a < c.firstAnchor + c.anchorCount; ++a) {
            ASSERT_LE(GrassStableVisibilityValue(set.anchors[a - 1].seed), GrassStableVisibilityValue(set.anchors[a].seed));
        }
        next += c.anchorCount;
    }
    ASSERT_EQ(next, set.anchors.size());
}

TEST(GrassPlacementSet, CellsBoundsAndOrder) {
    EXPECT_TRUE(BuildGrassPlacementSet({}, 1.0f).clusters.empty());

    // One anchor: radius 0, its position and height; a negative height counts as 0.
    for (const float height : {12.0f, -3.0f}) {
        const GrassPlacementSet one = BuildGrassPlacementSet({At(3, 4, 5, 9, height)}, 10.0f);
        ASSERT_EQ(one.clusters.size(), 1u);
        // The outer parentheses are needed: the macro would otherwise split its arguments at the
        // commas inside the braces.
        EXPECT_EQ(one.clusters[0].center, (std::array<float, 3>{3, 4, 5}));
        EXPECT_EQ(one.clusters[0].radius, 0.0f);
        EXPECT_EQ(one.clusters[0].height, std::max(height, 0.0f));
    }

    // -0.5 and 0.5 lie in cells -1 and 0, the one at -0.5 first; cell sizes 0 and -2 act as 1.
    for (const float cell : {1.0f, 0.0f, -2.0f}) {
        // The anchors are passed in the opposite order to the one expected. Rounding towards zero
        // instead of down would put both in cell 0 and give a single cluster.
        const GrassPlacementSet two = BuildGrassPlacementSet({At(0.5f, 0, 0, 1), At(-0.5f, 0, 0, 2)}, cell);
        ASSERT_EQ(two.clusters.size(), 2u) << cell;
        EXPECT_EQ(two.anchors[0].position[0], -0.5f);
        EXPECT_EQ(two.clusters[0].center[0], -0.5f);
        EXPECT_EQ(two.clusters[1].center[0], 0.5f);
    }

    // One cell: the box centre, the farthest anchor and the tallest blade.
    const GrassPlacementSet box = BuildGrassPlacementSet({At(1, 1, 1, 5, 10), At(3, 1, 1, 6, 30), At(1, 5, 1, 7, 20)}, 10.0f);
    ASSERT_EQ(box.clusters.size(), 1u);
    // The box spans 1 to 3 in x and 1 to 5 in y, so its centre is (2, 3, 1). The mean of the
    // positions would be about (1.67, 2.33, 1).
    EXPECT_EQ(box.clusters[0].center, (std::array<float, 3>{2, 3, 1}));
    // Each of the three anchors is 1 away in x and 2 in y, which gives the root of 5.
    EXPECT_FLOAT_EQ(box.clusters[0].radius, std::sqrt(5.0f));
    EXPECT_EQ(box.clusters[0].height, 30.0f);
    ExpectWellFormed(box);
}

TEST(GrassPlacementSet, InputOrderDoesNotMatter) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::vector<GrassAnchor> anchors;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        // The multiplier is odd, so the products differ modulo 2^32 and no two anchors share a
        // seed.
        anchors.push_back(At(coordinate(random), coordinate(random) * 0.1f, coordinate(random), 1 + i * 2654435761u));
    }
    const GrassPlacementSet reference = BuildGrassPlacementSet(anchors, 16.0f);
    ExpectWellFormed(reference);
    // Guards against a trivial input: with edge 16, x and z reach cells -4 to 3 and y cells -1 and
    // 0, at most 128 cells.
    EXPECT_GT(reference.clusters.size(), 20u);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(anchors.begin(), anchors.end(), random);
        const GrassPlacementSet shuffled = BuildGrassPlacementSet(anchors, 16.0f);
        EXPECT_TRUE(SameClusters(reference, shuffled));
        for (std::size_t a = 0; a < anchors.size(); ++a) ASSERT_EQ(shuffled.anchors[a].seed, reference.anchors[a].seed);
    }
}

TEST(GrassPlacementSet, ThreadCountAndTheClusterLimit) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    std::vector<GrassAnchor> spread, packed;
    for (std::uint32_t i = 0; i < 70000; ++i) {
        spread.push_back(At(coordinate(random), 0, coordinate(random), 1 + i * 2246822519u));
        // Shifted and scaled to 0 to 0.6, so these anchors all fall in one cell of edge 40, while
        // the spread ones cover up to 16 by 16 cells.
        packed.push_back(At((coordinate(random) + 300.0f) / 1000.0f, 0, (coordinate(random) + 300.0f) / 1000.0f, 1 + i * 2246822519u));
    }
    for (const std::vector<GrassAnchor>* input : {&spread, &packed}) {
        GrassPlacementSet one, sixteen;
        {
            // The object needs a name: an unnamed temporary would be destroyed at the end of its
            // statement, before the build runs.
            const ThreadOverride override(1);
            one = BuildGrassPlacementSet(*input, 40.0f);
        }
        {
            const ThreadOverride override(16);
            sixteen = BuildGrassPlacementSet(*input, 40.0f);
        }
        ExpectWellFormed(one);
        EXPECT_TRUE(SameClusters(one, sixteen));
        for (std::size_t a = 0; a < one.anchors.size(); ++a) ASSERT_EQ(one.anchors[a].seed, sixteen.anchors[a].seed);
    }
    // 70,000 anchors in one cell: 65,535 then 4,465.
    const GrassPlacementSet cut = BuildGrassPlacementSet(packed, 40.0f);
    ASSERT_EQ(cut.clusters.size(), 2u);
    // The first cluster is filled before the second begins; the anchors are not shared out evenly.
    EXPECT_EQ(cut.clusters[0].anchorCount, 65535u);
    EXPECT_EQ(cut.clusters[1].anchorCount, 4465u);
}

TEST(GrassPlacementSet, BoundsNearTheEndsOfTheFloatRange) {
    // Both anchors in one cell of edge 1e38; adding the box ends first would overflow to infinity.
    const GrassPlacementSet set = BuildGrassPlacementSet({At(3e38f, 0, 0, 1), At(3.2e38f, 0, 0, 2)}, 1e38f);
    ASSERT_EQ(set.clusters.size(), 1u);
    EXPECT_FLOAT_EQ(set.clusters[0].center[0], 3.1e38f);
    // Half the box is 1e37 long, and its square does not fit a float, so a radius taken through
    // float squares would be infinite.
    EXPECT_TRUE(std::isfinite(set.clusters[0].radius));
}

TEST(GrassPlacementSet, PositionsOutsideTheCellRangeFail) {
    // At 1e12 with edge 8 the cell index would be 1.25e11. The valid anchor at the origin does not
    // save the build.
    try {
        (void)BuildGrassPlacementSet({At(0, 0, 0, 1), At(1e12f, 0, 0, 2)}, 8.0f);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "grass anchor position exceeds the cell range");
    }
}

}  // namespace
