// The CPU reference model's candidate stage per section and its depth hierarchy per pixel, on a 160x120
// floor-and-wall fixture, in double and single precision.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "diffuse_gi_reference_scene.h"
#include "fast/tavro/gi/reference/candidate_stage.h"
#include "fast/tavro/gi/reference/depth_hierarchy.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_reference_bench::Fixture;
using gi_reference_bench::kH;
using gi_reference_bench::kW;

struct Receiver {
    std::uint32_t x, y;
    double angle;
};

// Receivers over the whole viewport, each with its own section angle.
std::vector<Receiver> Receivers() {
    std::vector<Receiver> out;
    for (std::uint32_t y = 6; y < kH; y += 12) {
        for (std::uint32_t x = 5; x < kW; x += 10) out.push_back({x, y, 0.37 * (x + 3 * y) - std::floor(0.37 * (x + 3 * y) / 3.14159) * 3.14159});
    }
    return out;
}

template <typename Real>
void RunSections(benchmark::State& state) {
    const GatherInput input = Fixture();
    const PreparedGeometry geometry = sizeof(Real) == sizeof(float) ? PrepareGeometryF32(input) : PrepareGeometry(input);
    GatherSettings settings;
    settings.radialSchedule = static_cast<std::uint8_t>(state.range(0));
    settings.candidatesPerSide = 16;
    settings.radius = 3.0;
    const GatherView view{input, geometry, nullptr};
    const std::vector<Receiver> receivers = Receivers();
    CandidateScratch<Real> scratch;
    std::uint64_t candidates = 0;
    for (auto _ : state) {
        for (const Receiver& r : receivers) {
            const WorkingSection<Real> section =
                SetupWorkingSection<Real>(input, geometry, r.x, r.y, static_cast<Real>(r.angle), settings);
            GatherCounters counters;
            BuildCandidates(view, section, settings, static_cast<Real>(0.5), scratch, counters);
            candidates += scratch.candidates.size();
            benchmark::DoNotOptimize(scratch.candidates.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * receivers.size()));
    state.counters["candidates_per_section"] =
        benchmark::Counter(static_cast<double>(candidates) / static_cast<double>(state.iterations() * receivers.size()));
}

// schedule 0: the texel walk; schedule 1: Power with 16 candidates per side. One item is one section.
void BM_BuildSectionF64(benchmark::State& state) { RunSections<double>(state); }
void BM_BuildSectionF32(benchmark::State& state) { RunSections<float>(state); }
BENCHMARK(BM_BuildSectionF64)->ArgName("schedule")->Arg(0)->Arg(1);
BENCHMARK(BM_BuildSectionF32)->ArgName("schedule")->Arg(0)->Arg(1);

// One item is one level-0 pixel of a five-level hierarchy with the order-2 SH cache.
void BM_BuildDepthHierarchy(benchmark::State& state) {
    const GatherInput input = Fixture();
    const bool single = state.range(0) != 0;
    const PreparedGeometry geometry = single ? PrepareGeometryF32(input) : PrepareGeometry(input);
    const HierarchySettings settings;
    for (auto _ : state) {
        DepthHierarchy h = BuildDepthHierarchy(input, geometry, settings, single);
        benchmark::DoNotOptimize(h.cells.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kW * kH));
}
BENCHMARK(BM_BuildDepthHierarchy)->ArgName("single")->Arg(0)->Arg(1);

}  // namespace
