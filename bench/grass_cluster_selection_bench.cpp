// Grass cluster selection and cached placements: ms per frame of the exact selection and of
// refining envelope candidates on a 100,000-cluster placement, and MB/s of loading a 1,000,000-anchor
// placement from its cache file against rebuilding it from its anchors.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_cluster_candidates.h"
#include "fast/tavro/grass/grass_cluster_selection.h"
#include "fast/tavro/grass/grass_persistent_placement_cache.h"
#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_static_placement_cache.h"
#include "fast/tavro/grass/grass_surface_extractor.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "tavro_test/grass_synthetic_placement.h"

namespace {

using namespace Fast::Tavro;
using Matrix = std::array<float, 16>;
using tavro_test::BuildGrassTestPlacement;
using tavro_test::GrassTestLevelViewProjection;

// Lays side x side upright anchors on the plane y = 0, x in the outer loop and z in the inner one.
// Positions are shifted a quarter step in x only: with a spacing of 10 the x values are 2.5, 12.5,
// 22.5 and the z values 0, 10, 20.
std::vector<GrassAnchor> Grid(int side, float spacing) {
    std::vector<GrassAnchor> anchors;
    // The cast comes before the multiplication so that the product is formed in std::size_t, not
    // int.
    anchors.reserve(static_cast<std::size_t>(side) * side);
    std::uint32_t seed = 1;
    for (int x = 0; x < side; ++x) {
        for (int z = 0; z < side; ++z) {
            GrassAnchor a;
            a.position = {spacing * static_cast<float>(x) + 0.25f * spacing, 0, spacing * static_cast<float>(z)};
            a.normal = {0, 1, 0};
            // Unsigned wraparound is intended here. The odd multiplier gives every anchor a
            // different seed: 1 becomes 2654435761, and 2 becomes 1013904226 after wrapping modulo
            // 2^32.
            a.seed = (seed++) * 2654435761u;
            a.height = 4;
            a.width = 0.5f;
            a.widthAxis = {1, 0};
            anchors.push_back(a);
        }
    }
    return anchors;
}

// About 100,000 clusters of four anchors over 6.3 km.
const GrassWorldPlacement& SelectionField() {
    // Built on the first call and then shared by both selection benchmarks, which call this before
    // their timed loops. 632 x 632 is 399,424 anchors, or 99,856 clusters at four each.
    static const GrassWorldPlacement placement =
        BuildGrassTestPlacement(BuildGrassPlacementSet(Grid(632, 10.0f), 20.0f));
    return placement;
}

// Shared by both benchmarks so that the exact selection and the refinement work under the same
// level-of-detail settings.
GrassLodPolicy Policy() {
    GrassLodPolicy policy;
    policy.drawDistance = 1500.0f;
    policy.lodStartFraction = 0.2f;
    policy.lodEndFraction = 0.9f;
    policy.farDensity = 0.15f;
    return policy;
}

// The camera drifts inside one envelope, as between two candidate rebuilds.
std::array<float, 3> Eye(std::uint64_t frame) {
    // t runs from 0 to 63/64 and then jumps back, so the path repeats every 64 frames. It starts
    // at the middle of the 6,320-unit field and gets at most about 66 units from Eye(0), where
    // BM_CandidateRefinement centres its envelope. A longer drift could leave that envelope and
    // make the refinement fail.
    const float t = static_cast<float>(frame % 64) / 64.0f;
    return {3160.0f + 60.0f * t, 30.0f, 3160.0f + 30.0f * t};
}

void BM_ExactSelection(benchmark::State& state) {
    const GrassWorldPlacement& p = SelectionField();
    const GrassLodPolicy policy = Policy();
    // Kept outside the loop so that the vector's storage can be reused from frame to frame, as
    // with a renderer's persistent list.
    std::vector<GrassClusterWork> work;
    std::uint64_t frame = 0;
    GrassClusterSelectionStats stats;
    for (auto _ : state) {
        const auto eye = Eye(frame++);
        const Matrix m = GrassTestLevelViewProjection(eye, 0.3f);
        stats = SelectGrassClusterWork(p, m, eye, policy, 1.5f, true, work);
        benchmark::DoNotOptimize(stats);
    }
    state.counters["clusters"] = static_cast<double>(p.clusters.size());
    // The visited and work counters hold the last frame's values, not averages, so they can shift
    // slightly with the iteration count.
    state.counters["visited"] = static_cast<double>(stats.visitedNodes);
    state.counters["work"] = static_cast<double>(work.size());
}
BENCHMARK(BM_ExactSelection)->Unit(benchmark::kMillisecond);

void BM_CandidateRefinement(benchmark::State& state) {
    const GrassWorldPlacement& p = SelectionField();
    const GrassLodPolicy policy = Policy();
    // The envelope is fixed at the first eye position and uses the same 0.3f as the matrices in
    // the loop; only the eye moves afterwards.
    const auto origin = Eye(0);
    const GrassCandidateEnvelope envelope =
        MakeGrassCandidateEnvelope(GrassTestLevelViewProjection(origin, 0.3f), origin, 96, 0.04f, 2);
    std::vector<GrassClusterCandidate> candidates;
    // Candidate selection and ordering happen once, before timing, so the loop measures refinement
    // alone. The policy, 1.5f and true are the same values the refinement gets below.
    SelectGrassClusterCandidates(p, envelope, policy, 1.5f, true, 0, candidates);
    OrderGrassClusters(candidates, [](const GrassClusterCandidate& c) { return c.cluster; });
    std::vector<GrassClusterWork> work;
    std::uint64_t frame = 0, anchors = 0;
    for (auto _ : state) {
        const auto eye = Eye(frame++);
        const Matrix m = GrassTestLevelViewProjection(eye, 0.3f);
        // A false return means the candidates cannot answer for this view. SkipWithError only
        // marks the run as failed, so the break is needed to leave the loop.
        if (!RefineGrassClusterCandidates(p, candidates, m, eye, policy, 1.5f, true, work, anchors)) {
            state.SkipWithError("a candidate range was too short");
            break;
        }
    }
    state.counters["candidates"] = static_cast<double>(candidates.size());
    state.counters["work"] = static_cast<double>(work.size());
}
BENCHMARK(BM_CandidateRefinement)->Unit(benchmark::kMillisecond);

// 1,000,000 anchors in clusters of 100.
const GrassPlacementSet& LoadSet() {
    // At a spacing of 2, a 20-unit square takes 10 x 10 anchors, giving about 10,000 clusters.
    // Loading and rebuilding both start from this set, which makes their rates comparable.
    static const GrassPlacementSet set = BuildGrassPlacementSet(Grid(1000, 2.0f), 20.0f);
    return set;
}

// Counts the elements in use in the five arrays, not vector capacity or the size of the cache
// file. Loading and rebuilding are both divided into this same measure of placement data.
std::uint64_t PlacementBytes(const GrassWorldPlacement& p) {
    return p.anchors.size() * sizeof(GrassWorldAnchor) + p.cullingAnchors.size() * sizeof(GrassWorldCullingAnchor) +
           p.clusters.size() * sizeof(GrassWorldCluster) + p.clusterOrder.size() * 4 +
           p.visibilityNodes.size() * sizeof(GrassClusterVisibilityNode);
}

void BM_LoadPlacement(benchmark::State& state) {
    const GrassWorldPlacement placement = BuildGrassTestPlacement(LoadSet());
    // The process id keeps benchmark processes running at the same time out of each other's
    // folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("grass_cluster_selection_bench_" + std::to_string(::getpid()));
    const GrassPersistentPlacementCache cache{folder};
    const GrassPlacementDiskKey key{1, 2};
    // Stores once, untimed, under the key that every Load uses. Without a stored placement there
    // is nothing to time, so a failure ends the benchmark here.
    if (!cache.Store(key, placement)) {
        state.SkipWithError("the placement was not stored");
        return;
    }
    for (auto _ : state) {
        auto loaded = cache.Load(key, nullptr);
        if (loaded == nullptr) {
            state.SkipWithError("the placement did not load");
            break;
        }
        benchmark::DoNotOptimize(loaded->anchors.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlacementBytes(placement)));
    std::error_code ignored;
    // The error_code overload keeps a failed deletion from throwing after the measurement is done.
    std::filesystem::remove_all(folder, ignored);
}
// Wall-clock time is used so that waiting for the disk counts in the MB/s; CPU time would leave it
// out. The rebuild benchmarks use the same clock for a fair comparison.
BENCHMARK(BM_LoadPlacement)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildPlacement(benchmark::State& state) {
    const GrassPlacementSet& set = LoadSet();
    // Declared outside the loop because each placement is destroyed at the end of its pass, while
    // the byte count is needed afterwards.
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const GrassWorldPlacement placement = BuildGrassTestPlacement(set);
        bytes = PlacementBytes(placement);
        benchmark::DoNotOptimize(placement.anchors.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RebuildPlacement)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a load replaces on a miss: extraction, clustering and the world build of about 1,000,000
// anchors on one flat square under a full mask.
void BM_RebuildFromSource(benchmark::State& state) {
    std::vector<GrassSourceVertex> square(4);
    // 35,400 squared is about 1.25 billion square units, so a million anchors means roughly 1,250
    // square units each. The anchors counter reports how many were really placed.
    const float side = 35400.0f;
    square[1].position = {side, 0, 0};
    square[2].position = {side, 0, side};
    square[3].position = {0, 0, side};
    square[1].uv = {1, 0};
    square[2].uv = {1, 1};
    square[3].uv = {0, 1};
    // Both triangles are wound so that their normals point up, along +y: for the first, (v2 - v0)
    // x (v1 - v0) is (0, side * side, 0). Swapping two indices would turn that triangle face down.
    const std::vector<std::uint32_t> indices = {0, 2, 1, 0, 3, 2};
    GrassScalarMask mask;
    mask.width = mask.height = 2;
    mask.values.assign(4, 255);
    GrassSourceSurface surface;
    surface.geometry = 1;
    surface.identity = true;
    surface.vertices = square;
    surface.indices = indices;
    const GrassPlacementRule rule;
    const GrassGenerationSettings generation;
    std::uint64_t bytes = 0, anchors = 0;
    for (auto _ : state) {
        // Extraction sits inside the timed loop, unlike in BM_RebuildPlacement, which starts from
        // ready-made anchors.
        GrassPlacementSet set = BuildGrassPlacementSet(
            GrassSurfaceExtractor::Extract(surface, rule, generation, mask, 1000000), 20.0f);
        const GrassWorldPlacement placement = BuildGrassTestPlacement(set);
        bytes = PlacementBytes(placement);
        anchors = placement.anchors.size();
        benchmark::DoNotOptimize(placement.anchors.data());
    }
    state.counters["anchors"] = static_cast<double>(anchors);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RebuildFromSource)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame's Resolve of 16 meshes whose placements are all built: measuring, the budget split and
// 16 ready hits.
void BM_ResolveReadyRequests(benchmark::State& state) {
    std::vector<GrassSourceVertex> square(4);
    square[1].position = {1000, 0, 0};
    square[2].position = {1000, 0, 1000};
    square[3].position = {0, 0, 1000};
    const auto vertices = std::make_shared<const std::vector<GrassSourceVertex>>(square);
    const auto indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2});
    auto mask = std::make_shared<GrassScalarMask>();
    mask->width = mask->height = 2;
    mask->values.assign(4, 255);
    std::vector<GrassAsyncPlacementRequest> requests(16);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        GrassAsyncPlacementRequest& r = requests[i];
        // All 16 requests share one geometry and one mask, but the first key field (0x11 to 0x20)
        // and the world differ, so they are 16 separate requests.
        r.key = {0x11 + i, 0x22, 0x33, 7};
        r.sourceVersion = 0x44;
        r.world = 1 + i;
        r.vertices = vertices;
        r.indices = indices;
        r.mask = mask;
        r.cullingClusterSize = 100.0f;
    }
    GrassStaticPlacementCache cache(32, 2, 805306368);
    // This first Resolve is untimed and has to leave all 16 placements Ready; otherwise the loop
    // would time something other than ready hits.
    for (const GrassAsyncPlacementResult& result : cache.Resolve(requests)) {
        if (result.state != GrassAsyncPlacementResult::Ready) {
            state.SkipWithError("a placement was not built");
            return;
        }
    }
    std::uint64_t frame = 2;
    for (auto _ : state) {
        // Every pass presents a new, increasing frame number, as successive rendered frames would.
        // Stamping the 16 requests is part of the measured time.
        for (GrassAsyncPlacementRequest& r : requests) r.frame = frame;
        ++frame;
        benchmark::DoNotOptimize(cache.Resolve(requests).data());
    }
}
BENCHMARK(BM_ResolveReadyRequests)->Unit(benchmark::kMicrosecond);

}  // namespace
