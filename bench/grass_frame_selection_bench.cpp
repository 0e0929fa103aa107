// The grass pass's CPU frame selection on 8 synthetic placements of 50,176 or 602,176 anchors (a
// selection hit, a miss through the cached route, the fused route and the cluster-work route on 1,
// 2 and 6 workers), on one placement of 1,638,400 anchors whose 25,600 candidates refine in 6 jobs,
// and the CPU blade instances of 1,000,000 roots near 10 actors.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "tavro_test/grass_synthetic_placement.h"

namespace {

using namespace Fast::Tavro;
using Impl = InteractiveGrassPass::Impl;

std::array<float, 16> View(const std::array<float, 3>& eye) {
    // Looking along -z and 0.3 rad down, 1.2 rad wide.
    const float g = 1.0f / std::tan(0.6f), n = 0.5f, far = 4000.0f, cp = std::cos(-0.3f), sp = std::sin(-0.3f);
    const std::array<float, 3> f{0.0f, sp, -cp}, r{1.0f, 0.0f, 0.0f}, u{0.0f, cp, sp};
    const std::array<std::array<float, 3>, 3> rows{r, u, {-f[0], -f[1], -f[2]}};
    std::array<float, 16> v{}, p{}, m{};
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) v[4 * c + i] = rows[i][c];
        v[12 + i] = -(rows[i][0] * eye[0] + rows[i][1] * eye[1] + rows[i][2] * eye[2]);
    }
    v[15] = 1.0f;
    p[0] = g;
    p[5] = g;
    p[10] = (far + n) / (n - far);
    p[11] = -1.0f;
    p[14] = 2.0f * far * n / (n - far);
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            for (int k = 0; k < 4; ++k) m[4 * c + row] += p[4 * k + row] * v[4 * c + k];
        }
    }
    return m;
}

// `count` placements of `blocks` x `blocks` clusters of 64 anchors laid over the same ground (one
// world each), seen from behind the near edge so nearly every cluster of each is a candidate: the
// large scene's lists then pass the fused route's fan-out threshold of 8,192 candidates, and the
// single placement's give one refinement job per 4,096 candidates to 6 workers.
struct Scene {
    std::vector<std::shared_ptr<const GrassWorldPlacement>> placements;
    std::vector<GrassSelectionPlacement> selection;
    InteractiveGrassSettings settings;

    explicit Scene(std::uint32_t blocks, std::uint32_t count = 8) {
        const float side = 8.0f * static_cast<float>(blocks);
        std::uint32_t offset = 0;
        const std::array<float, 3> eye{0.5f * side, 60.0f, side + 0.9f * side};
        for (std::uint32_t i = 0; i < count; ++i) {
            tavro_test::GrassSyntheticScene scene;
            scene.blocks = blocks;
            scene.midrangeExtent = 0.0f;
            scene.world = i + 1;
            placements.push_back(tavro_test::MakeSyntheticGrassPlacement(scene));
            GrassSelectionPlacement sp;
            sp.placement = placements.back().get();
            sp.rootOffset = offset;
            sp.positionToClip = View(eye);
            sp.cameraPosition = eye;
            sp.prototype.positionToClip = sp.positionToClip;
            selection.push_back(sp);
            offset += static_cast<std::uint32_t>(placements.back()->anchors.size());
        }
        settings.Budget.MaxInstancesPerRoom = 8388608;
        settings.Budget.DrawDistance = 3000.0f;
        settings.Performance.MidrangeClustersEnabled = false;
        settings.Performance.FarDensity = 0.2f;
    }
};

const Scene& SceneOf(std::int64_t anchorsPerPlacement) {
    static const Scene small(28);  // 50,176 anchors and 784 clusters each
    static const Scene large(97);  // 602,176 anchors and 9,409 clusters each
    if (anchorsPerPlacement <= 50000) return small;
    if (anchorsPerPlacement <= 600000) return large;
    static const Scene single(160, 1);  // 1,638,400 anchors and 25,600 clusters
    return single;
}

Impl::FrameSelectionInput Input(const Scene& scene, std::uint64_t generation) {
    Impl::FrameSelectionInput input;
    input.placements = scene.selection;
    input.settings = &scene.settings;
    input.policy = BuildGrassLodPolicy(scene.settings);
    input.boundScale = 1.5f;
    input.generation = generation;
    return input;
}

// Mode 0: a selection hit; 1: a miss through the cached route (candidates hit); 2: a miss that
// also rebuilds the candidates; 3: the cluster-work route.
void BM_SelectFrame(benchmark::State& state) {
    const Scene& scene = SceneOf(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    impl.workers = std::make_unique<Vorn::ThreadPool>(static_cast<std::size_t>(state.range(2)));
    impl.candidateCacheOn = mode != 3;
    impl.selectionVerifyOn = false;
    GrassRenderTelemetrySnapshot telemetry;
    std::uint64_t generation = 1;
    impl.SelectFrame(Input(scene, generation), telemetry);
    for (auto _ : state) {
        if (mode != 0) ++generation;
        if (mode == 2) impl.candidateCache.clear();
        benchmark::DoNotOptimize(impl.SelectFrame(Input(scene, generation), telemetry));
    }
    state.counters["roots"] = static_cast<double>(impl.selectedRoots.size());
    std::size_t candidates = 0;
    for (const Impl::CandidateCacheEntry& entry : impl.candidateCache) {
        candidates = std::max(candidates, entry.candidates.size());
    }
    state.counters["candidates"] = static_cast<double>(candidates);  // the longest list of one placement
}
BENCHMARK(BM_SelectFrame)
    ->ArgNames({"anchors", "mode", "workers"})
    ->ArgsProduct({{50000, 600000}, {0, 1, 2, 3}, {1, 2, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// One placement with candidates enough for 6 refinement jobs: the fused and cluster-work routes.
BENCHMARK(BM_SelectFrame)
    ->ArgNames({"anchors", "mode", "workers"})
    ->ArgsProduct({{1600000}, {1, 3}, {1, 2, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CpuInstances(benchmark::State& state) {
    const Scene& scene = SceneOf(600000);
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    Impl::StaticSet& set = impl.staticSet;
    for (const GrassSelectionPlacement& sp : scene.selection) {
        set.rootOffsets.push_back(sp.rootOffset);
        set.anchors.push_back(sp.placement->anchors);
        set.anchorCount += sp.placement->anchors.size();
    }
    std::vector<std::uint32_t> roots(1000000);
    for (std::uint32_t i = 0; i < roots.size(); ++i) roots[i] = i * 3;
    std::vector<GrassInteractor> actors(10);
    for (std::size_t i = 0; i < actors.size(); ++i) {
        actors[i].kind = i == 0 ? 0 : 1;
        actors[i].identity = i + 1;
        actors[i].position = {100.0f + 30.0f * static_cast<float>(i), 0.0f, 100.0f};
        actors[i].previousPosition = actors[i].position;
        actors[i].radius = 2.0f;
        actors[i].height = 4.0f;
    }
    std::vector<std::uint8_t> bytes(roots.size() * 68);
    for (auto _ : state) {
        impl.WriteCpuInstances(roots, actors, scene.settings, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_CpuInstances)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
