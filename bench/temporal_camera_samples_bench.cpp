// Per-draw cost of the camera sample accumulators (fed by every scene draw) and per-view cost of the
// temporal history query (once per view and frame).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "fast/tavro/effects/camera/sample_accumulators.h"
#include "fast/tavro/effects/temporal/temporal_history_manager.h"

namespace {

using namespace Fast::Tavro;

// A frame's draws use a few projections (world, sky, effects): repeated samples dominate.
void BM_SampleProjectionObserve(benchmark::State& state) {
    SampleProjectionAccumulator accumulator;
    const std::array<SampleProjection, 3> samples{{{2.0f, 1.5f}, {2.5f, 1.5f}, {1.0f, 0.75f}}};
    std::uint64_t draw = 0;
    for (auto _ : state) {
        accumulator.Observe(draw / 256, samples[draw % samples.size()]);
        ++draw;
        benchmark::DoNotOptimize(accumulator);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleProjectionObserve);

void BM_SampleViewObserve(benchmark::State& state) {
    SampleViewAccumulator accumulator;
    std::array<std::array<float, 16>, 3> views{};
    for (std::size_t i = 0; i < views.size(); ++i) {
        views[i] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10.0f * static_cast<float>(i), 2, -3, 1};
    }
    std::uint64_t draw = 0;
    for (auto _ : state) {
        // The last of the three views matches after comparing against two others: the slow path.
        accumulator.Observe(draw / 256, views[draw % views.size()]);
        ++draw;
        benchmark::DoNotOptimize(accumulator);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleViewObserve);

void BM_TemporalHistoryPrepare(benchmark::State& state) {
    TemporalHistoryManager manager;
    TemporalViewInput input;
    input.key = {0x1234, 1, 2};
    input.sample_source = 1;
    input.width = 400;
    input.height = 240;
    input.projection = {1.5f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, -1.001f, -1, 0, 0, -1.001f, 0};
    input.world_to_clip = input.projection;
    for (auto _ : state) {
        ++input.frame;
        benchmark::DoNotOptimize(manager.Prepare(input));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TemporalHistoryPrepare);

}  // namespace
