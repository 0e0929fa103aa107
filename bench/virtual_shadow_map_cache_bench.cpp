// The shadow page cache's per-frame planning of one keyframe slot: 512 casters spread over the
// clipmap at resolution 2048 with all ten levels, once with nothing changed and once with one caster
// moving every frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "fast/pica/virtual_shadow_map_cache.h"

namespace {

using namespace Fast::Renderer3ds;

// Builds a repeatable scene from a fixed random seed, plans one frame to fill the cache, then
// times Prepare followed by Commit on later frames. The steady and moving runs share that loop and
// differ in one flag, so the gap between their times is the cost of the moved caster.
std::vector<VirtualShadowCaster> Casters() {
    std::vector<VirtualShadowCaster> casters;
    std::mt19937 random(512);
    std::uniform_real_distribution<float> position(-4000.0f, 4000.0f);
    std::uniform_real_distribution<float> size(5.0f, 200.0f);
    for (std::uint64_t i = 0; i < 512; ++i) {
        const float x = position(random);
        const float y = position(random) * 0.05f;
        const float z = position(random);
        const float s = size(random);
        VirtualShadowCaster caster;
        caster.bounds = {{x, y, z}, {x + s, y + s, z + s}, true};
        caster.contentStamp = i + 1;
        casters.push_back(caster);
    }
    return casters;
}

void Run(benchmark::State& state, bool moveOne) {
    std::vector<VirtualShadowCaster> casters = Casters();
    const VirtualShadowLayout layout =
        BuildVirtualShadowLayout({100.0f, 20.0f, -50.0f}, {0.3f, 0.8f, 0.2f}, 2048, 65536.0f, nullptr);
    VirtualShadowMapCache cache;
    std::uint64_t frame = 1;
    // Planned and committed outside the timed loop, so the first fill of an empty cache is not
    // measured.
    cache.Prepare(layout, casters, frame++, nullptr);
    cache.Commit();
    for (auto _ : state) {
        if (moveOne) {
            // The frame number picks the caster: the first timed frame is 2 and moves casters[2],
            // and after 512 frames the same caster moves again. Both x bounds shift equally,
            // keeping its size, and contentStamp stays as it was.
            VirtualShadowCaster& moved = casters[frame % casters.size()];
            moved.bounds.min[0] += 70.0f;
            moved.bounds.max[0] += 70.0f;
        }
        cache.Prepare(layout, casters, frame++, nullptr);
        cache.Commit();
        benchmark::DoNotOptimize(cache.pageTable.data());
    }
    // Read after the loop, so both counters describe the last planned frame, not a sum.
    state.counters["updates"] = static_cast<double>(cache.updates.size());
    state.counters["resident"] = static_cast<double>(cache.statistics.residentPages);
}

void BM_PrepareSteady(benchmark::State& state) { Run(state, false); }
void BM_PrepareOneMovedCaster(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_PrepareSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareOneMovedCaster)->Unit(benchmark::kMicrosecond);

}  // namespace
