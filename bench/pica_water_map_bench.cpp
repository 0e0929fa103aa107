// One displayed frame's water map: 10,000 water triangles (a rippled lake of 9,800 surface triangles
// and a ring of 200 bank walls) over a 600-unit scene, rasterised into the 512 x 512 map; and the display
// graph's later lookups of the same frame's 64 surfaces, which hash the set and keep the map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fast/pica/pica_water_map_builder.h"
#include "fast/pica/pica_water_map_cache.h"

namespace {

using namespace Fast::Renderer3ds;

PicaWaterTriangles Lake() {
    PicaWaterTriangles set;
    constexpr int kSide = 70;  // 70 x 70 quads, two triangles each
    constexpr float kStep = 600.0f / kSide;
    const auto height = [](float x, float z) { return 20.0f + 0.5f * std::sin(x * 0.05f) * std::cos(z * 0.05f); };
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            const float x0 = c * kStep, x1 = x0 + kStep, z0 = r * kStep, z1 = z0 + kStep;
            const std::array<float, 3> a{x0, height(x0, z0), z0}, b{x1, height(x1, z0), z0};
            const std::array<float, 3> d{x0, height(x0, z1), z1}, e{x1, height(x1, z1), z1};
            set.surfaces.push_back({a, b, e});
            set.surfaces.push_back({a, e, d});
        }
    }
    for (int i = 0; i < 200; ++i) {
        const float angle0 = static_cast<float>(i) * 6.2831853f / 200.0f;
        const float angle1 = static_cast<float>(i + 1) * 6.2831853f / 200.0f;
        const std::array<float, 3> p{300 + 310 * std::cos(angle0), 18, 300 + 310 * std::sin(angle0)};
        const std::array<float, 3> q{300 + 310 * std::cos(angle1), 18, 300 + 310 * std::sin(angle1)};
        set.walls.push_back({p, q, std::array<float, 3>{q[0], 40, q[2]}});
    }
    return set;
}

void BM_BuildPicaWaterMap(benchmark::State& state) {
    const PicaWaterTriangles lake = Lake();
    const std::vector<const PicaWaterTriangles*> sets{&lake};
    for (auto _ : state) benchmark::DoNotOptimize(BuildPicaWaterMap(sets).levels.size());
    state.counters["triangles"] = static_cast<double>(lake.surfaces.size() + lake.walls.size());
}
BENCHMARK(BM_BuildPicaWaterMap)->Unit(benchmark::kMillisecond);

void BM_PicaWaterMapCacheHit(benchmark::State& state) {
    const PicaWaterTriangles lake = Lake();
    std::vector<std::uint64_t> identities;
    std::vector<const PicaWaterTriangles*> sets;
    for (std::uint64_t i = 0; i < 64; ++i) {
        identities.push_back((64 - i) * 0x9e3779b97f4a7c15ull);
        sets.push_back(&lake);
    }
    PicaWaterMapCache cache;
    cache.Resolve(identities, sets);
    for (auto _ : state) benchmark::DoNotOptimize(cache.Resolve(identities, sets).resolution);
    state.counters["rebuilds"] = static_cast<double>(cache.Generation() - 1);
}
BENCHMARK(BM_PicaWaterMapCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
