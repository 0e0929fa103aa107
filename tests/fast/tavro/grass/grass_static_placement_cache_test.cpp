// The static placement cache: surface measurement, budget shares, which changes keep the shown
// placement on screen while the rebuild runs and which wait for it, and trimming of its maps.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_static_placement_cache.h"
#include "grass_placement_fixture.h"

namespace {

using namespace Fast::Tavro;
using grass_test::SquareRequest;

// The ull suffix is needed because shifting a 32-bit integer by 40 places is undefined.
constexpr std::uint64_t kLarge = 1ull << 40;

// One triangle over its own lists, with every other field left at its default. A test that wants a
// transform has to set identity to false itself, as the scaled case below does.
GrassAsyncPlacementRequest Triangle(std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
    GrassAsyncPlacementRequest r;
    std::vector<GrassSourceVertex> vertices(3);
    vertices[0].position = a;
    vertices[1].position = b;
    vertices[2].position = c;
    // Copies of a request share these const lists, so a test that wants other geometry installs a
    // new list instead of editing this one.
    r.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(std::move(vertices));
    r.indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 2});
    return r;
}

// The base key the cache must have shown a placement under, for a given share.
std::uint64_t ExpectedBase(GrassAsyncPlacementRequest r, std::uint32_t share) {
    // The parameter is a copy, so view, budget and overlays can be neutralised without touching
    // the caller's request. The share enters the key twice: as the budget the source version is
    // taken from, and in the final combine.
    r.view = GrassPlacementView{};
    r.budget = share;
    r.overlays = nullptr;
    return GrassHashCombine(GrassPlacementSourceVersion(r), std::uint64_t{share});
}

TEST(GrassStaticPlacementCache, MeasuresCandidatesPerTriangle) {
    // 100 x 100 units make half a square metre: 4 candidates at the default 8 per square metre.
    const GrassAsyncPlacementRequest flat = Triangle({0, 0, 0}, {0, 0, 100}, {100, 0, 0});
    EXPECT_EQ(MeasureGrassSurfaceCandidates(flat), 4.0);

    GrassAsyncPlacementRequest rounded = flat;
    rounded.generation.InstancesPerSquareMeter = 7.0f;  // 3.5 rounds up per triangle
    EXPECT_EQ(MeasureGrassSurfaceCandidates(rounded), 4.0);

    GrassAsyncPlacementRequest square = SquareRequest(1);  // 100 square metres in two triangles
    EXPECT_EQ(MeasureGrassSurfaceCandidates(square), 800.0);

    GrassAsyncPlacementRequest scaled = flat;  // scale 2 in x and z: four times the area
    // The transform is used only when identity is false. Doubling x and z turns half a square
    // metre into two, and 2 * 8 = 16.
    scaled.identity = false;
    scaled.transform = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    EXPECT_EQ(MeasureGrassSurfaceCandidates(scaled), 16.0);
    GrassAsyncPlacementRequest projective = scaled;  // w = 2 halves every coordinate back
    projective.transform[15] = 2.0f;
    EXPECT_EQ(MeasureGrassSurfaceCandidates(projective), 4.0);
    GrassAsyncPlacementRequest flatW = scaled;  // |w| too small: no division
    // With w = 0 a division would give infinite coordinates, so the undivided area must come back:
    // 16 again, not 4.
    flatW.transform[15] = 0.0f;
    EXPECT_EQ(MeasureGrassSurfaceCandidates(flatW), 16.0);

    GrassAsyncPlacementRequest steep = Triangle({0, 0, 0}, {0, 100, 0}, {100, 0, 0});  // a wall
    EXPECT_EQ(MeasureGrassSurfaceCandidates(steep), 0.0);
    // The triangle stands in the xy plane at a slope of 90 degrees. The default limit rejects it,
    // while a limit of exactly 90 admits it with the same 4 candidates as the flat one.
    steep.rule.MaximumSlopeDegrees = 90.0f;
    EXPECT_EQ(MeasureGrassSurfaceCandidates(steep), 4.0);

    GrassAsyncPlacementRequest none = flat;
    none.indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1});
    EXPECT_EQ(MeasureGrassSurfaceCandidates(none), 0.0);
    // Of these seven indices, 0 1 3 names a fourth vertex that does not exist, 0 1 2 counts, and
    // the trailing 9 starts a triangle that never completes.
    none.indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 3, 0, 1, 2, 9});
    EXPECT_EQ(MeasureGrassSurfaceCandidates(none), 4.0);  // out-of-range and incomplete triangles skipped
    none.vertices = nullptr;
    EXPECT_EQ(MeasureGrassSurfaceCandidates(none), 0.0);
    const GrassAsyncPlacementRequest degenerate = Triangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    EXPECT_EQ(MeasureGrassSurfaceCandidates(degenerate), 0.0);
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite corner has to measure as zero, because an infinite or NaN count would spoil any
    // sum of candidates it entered.
    EXPECT_EQ(MeasureGrassSurfaceCandidates(Triangle({0, 0, 0}, {inf, 0, 0}, {0, 0, 1})), 0.0);
}

TEST(GrassStaticPlacementCache, EmptySpanAndUnmeasurableSurfaces) {
    GrassStaticPlacementCache cache(32, 2, kLarge);
    EXPECT_TRUE(cache.Resolve({}).empty());
    GrassAsyncPlacementRequest wall = SquareRequest(1);
    auto vertices = std::make_shared<std::vector<GrassSourceVertex>>(*wall.vertices);
    // Swapping y and z stands the flat square on edge, so its measurement is zero. The vertices
    // were copied first because the request's own list is const.
    for (GrassSourceVertex& v : *vertices) std::swap(v.position[1], v.position[2]);
    wall.vertices = vertices;
    const std::vector<GrassAsyncPlacementResult> results = cache.Resolve(std::span(&wall, 1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].state, GrassAsyncPlacementResult::Unavailable);
    // The zero measurement is still remembered as a demand, although no placement is shown for it.
    EXPECT_EQ(cache.Demands().size(), 1u);
    EXPECT_TRUE(cache.ShownPlacements().empty());
}

TEST(GrassStaticPlacementCache, SharesFollowTheCandidatesAndSumToTheBudget) {
    GrassStaticPlacementCache cache(32, 2, kLarge);
    std::vector<GrassAsyncPlacementRequest> requests = {SquareRequest(1), SquareRequest(2), SquareRequest(2)};
    requests[1].vertices = grass_test::SquareVertices(500.0f);  // a quarter of the area: 200 candidates
    // The geometry differs from the first request's, so it needs a source version of its own.
    requests[1].sourceVersion = 0x45;
    requests[2].vertices = requests[1].vertices;  // same source version and world: one demand
    requests[2].sourceVersion = 0x45;

    // Below the budget every request gets all its candidates.
    std::vector<GrassAsyncPlacementResult> results = cache.Resolve(requests);
    ASSERT_EQ(results.size(), 3u);
    for (const GrassAsyncPlacementResult& r : results) EXPECT_EQ(r.state, GrassAsyncPlacementResult::Ready);
    EXPECT_EQ(cache.Demands().size(), 2u);
    // A share of 800 is the full measurement of the first square: 100 square metres at 8 each.
    EXPECT_EQ(cache.ShownPlacements().at(1).base, ExpectedBase(requests[0], 800));

    // Above it the shares are proportional; the share change makes the call wait for new builds.
    cache.budget = 360;
    results = cache.Resolve(requests);
    // The measurements are 800, 200 and 200, so each request gets 360 / 1200 = 0.3 of its own. The
    // repeated request counts twice in the total although it has one demand; counted once, the
    // split would be 288 and 72.
    const std::vector<std::uint32_t> shares = {240, 60, 60};
    EXPECT_EQ(shares[0] + shares[1] + shares[2], 360u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(results[i].state, GrassAsyncPlacementResult::Ready) << i;
        // The share is an upper bound, not an exact count of the anchors.
        EXPECT_LE(results[i].placement->anchors.size(), shares[i]) << i;
        EXPECT_EQ(cache.ShownPlacements().at(requests[i].world).base, ExpectedBase(requests[i], shares[i])) << i;
    }
    // Ready together with queued means that this call queued a build and still returned a usable
    // placement.
    EXPECT_TRUE(results[0].queued);
    // Equal requests get the very same placement object, not two equal ones.
    EXPECT_EQ(results[1].placement, results[2].placement);
    EXPECT_EQ(cache.builder.Stats().pendingCount, 0u);
}

TEST(GrassStaticPlacementCache, OverlayOrShadowChangesShowThePreviousPlacement) {
    GrassStaticPlacementCache cache(32, 2, kLarge);
    GrassAsyncPlacementRequest request = SquareRequest(1);
    request.view.focused = true;  // reset before the builder: placements never follow the camera
    std::vector<GrassAsyncPlacementResult> results = cache.Resolve(std::span(&request, 1));
    ASSERT_EQ(results[0].state, GrassAsyncPlacementResult::Ready);
    // The later checks compare against this placement itself, so they tell a kept placement from a
    // rebuilt one even if the anchors were equal.
    const auto shown = results[0].placement;

    auto overlays = std::make_shared<GrassOverlaySet>();
    // The set holds no triangles, yet the changed request must still queue a rebuild.
    overlays->coverableVersion = 0x1234;
    GrassAsyncPlacementRequest overlaid = request;
    overlaid.overlays = overlays;
    overlaid.frame = 2;
    results = cache.Resolve(std::span(&overlaid, 1));
    EXPECT_EQ(results[0].state, GrassAsyncPlacementResult::Ready);
    EXPECT_TRUE(results[0].queued);
    EXPECT_EQ(results[0].placement, shown);
    // No future is handed out for the background rebuild; a later Resolve picks up its result.
    EXPECT_FALSE(results[0].future.valid());
    EXPECT_EQ(cache.ShownPlacements().at(1).lastFrame, 2u);

    // This starts from the first request again, without overlays, so the shadow flag is the only
    // difference from what was first shown.
    GrassAsyncPlacementRequest shadowed = request;
    shadowed.shadow = true;
    results = cache.Resolve(std::span(&shadowed, 1));
    EXPECT_TRUE(results[0].queued);
    EXPECT_EQ(results[0].placement, shown);

    // Once the rebuilds are ready they replace the shown placement.
    cache.builder.WaitForIdle();
    // The builder was drained just before; otherwise this call could still find the rebuild
    // unfinished and return the old placement.
    results = cache.Resolve(std::span(&shadowed, 1));
    ASSERT_EQ(results[0].state, GrassAsyncPlacementResult::Ready);
    EXPECT_FALSE(results[0].queued);
    EXPECT_NE(results[0].placement, shown);
    EXPECT_FALSE(results[0].placement->shadowGridReferences.empty());
    EXPECT_EQ(cache.ShownPlacements().at(1).placement, results[0].placement);

    // A changed surface waits for its build.
    GrassAsyncPlacementRequest moved = request;
    // The source version is part of the base key, so the placement on screen no longer belongs to
    // this surface and cannot stand in for it.
    moved.sourceVersion = 0x99;
    results = cache.Resolve(std::span(&moved, 1));
    ASSERT_EQ(results[0].state, GrassAsyncPlacementResult::Ready);
    EXPECT_TRUE(results[0].queued);
    EXPECT_NE(results[0].placement, shown);
}

TEST(GrassStaticPlacementCache, ManyRequestsGrowTheMapsThenTheyAreTrimmed) {
    GrassStaticPlacementCache cache(64, 2, kLarge);
    std::vector<GrassAsyncPlacementRequest> requests;
    for (std::uint64_t world = 1; world <= 40; ++world) {
        requests.push_back(SquareRequest(world));
        requests.back().sourceVersion = 0x1000 + world;
    }
    // Each of the 40 equal surfaces measures 800 candidates, so a budget of 800 leaves each a
    // share of 20 and keeps the builds small.
    cache.budget = 40 * 20;
    std::vector<GrassAsyncPlacementResult> results = cache.Resolve(requests);
    for (const GrassAsyncPlacementResult& r : results) EXPECT_EQ(r.state, GrassAsyncPlacementResult::Ready);
    EXPECT_EQ(cache.ShownPlacements().size(), 40u);
    EXPECT_EQ(cache.Demands().size(), 40u);

    GrassAsyncPlacementRequest last = requests.back();
    // Only world 40 is resolved in frame 2. Both maps then shrink from 40 entries to 32, and the
    // entry just used has to be among those kept.
    last.frame = 2;
    results = cache.Resolve(std::span(&last, 1));
    EXPECT_EQ(cache.ShownPlacements().size(), 32u);
    EXPECT_EQ(cache.ShownPlacements().count(40), 1u);
    EXPECT_EQ(cache.Demands().size(), 32u);

    // An empty call returns without trimming further or dropping demands.
    cache.Resolve({});
    EXPECT_EQ(cache.Demands().size(), 32u);
    cache.Clear();
    EXPECT_TRUE(cache.Demands().empty());
    EXPECT_TRUE(cache.ShownPlacements().empty());
    EXPECT_EQ(cache.builder.Stats().entryCount, 0u);
}

}  // namespace
