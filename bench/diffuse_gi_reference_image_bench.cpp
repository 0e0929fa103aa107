// The CPU reference model per pixel over a 160x120 floor-and-wall fixture: the image gather in double and
// single precision (default settings and the Power schedule), the temporal accumulator and a four-level
// filter, each with 1, 4 and 16 worker threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "diffuse_gi_reference_scene.h"
#include "fast/tavro/gi/reference/pixel_gather.h"
#include "fast/tavro/gi/reference/spatial_filter.h"
#include "fast/tavro/gi/reference/temporal_accumulator.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_reference_bench::Fixture;
using gi_reference_bench::kH;
using gi_reference_bench::kW;
constexpr double kPixels = static_cast<double>(kW) * kH;

void PerPixel(benchmark::State& state) {
    state.counters["pixels_per_s"] =
        benchmark::Counter(kPixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// range(0): 0 double, 1 single precision; range(1): the radial schedule; range(2): threads.
void BM_GatherImage(benchmark::State& state) {
    const GatherInput input = Fixture();
    GatherSettings settings;
    settings.radialSchedule = static_cast<std::uint8_t>(state.range(1));
    settings.threads = static_cast<std::uint32_t>(state.range(2));
    const bool single = state.range(0) != 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(single ? GatherImageF32(input, settings) : GatherImage(input, settings));
    }
    PerPixel(state);
}
BENCHMARK(BM_GatherImage)
    ->ArgNames({"f32", "schedule", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

TemporalFrame FrameOf(const GatherInput& input, int index) {
    const PreparedGeometry geometry = PrepareGeometry(input);
    std::vector<PixelGather> gathers(kW * kH);
    for (std::size_t i = 0; i < gathers.size(); ++i) {
        gathers[i].valid = 1;
        gathers[i].irradiance = {0.3 + 0.1 * std::sin(0.1 * i + index), 0.2, 0.1};
        gathers[i].accessibility = 0.8;
    }
    TemporalFrame f = MakeTemporalFrame(input, geometry, gathers);
    for (std::size_t i = 0; i < kW * kH; ++i) f.motion[2 * i] = 0.001 * static_cast<double>(index % 3);
    return f;
}

// range(0): threads; each iteration accumulates one of two alternating frames over a kept history.
void BM_Process(benchmark::State& state) {
    const GatherInput input = Fixture();
    const TemporalFrame frames[2] = {FrameOf(input, 0), FrameOf(input, 1)};
    TemporalSettings settings;
    settings.threads = static_cast<std::uint32_t>(state.range(0));
    TemporalAccumulator accumulator(Precision::F64);
    accumulator.Process(frames[1], settings);
    int k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(accumulator.Process(frames[k++ & 1], settings));
    PerPixel(state);
}
BENCHMARK(BM_Process)->ArgNames({"threads"})->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): threads; four levels.
void BM_FilterImage(benchmark::State& state) {
    const GatherInput input = Fixture();
    const TemporalFrame frame = FrameOf(input, 0);
    TemporalAccumulator accumulator(Precision::F64);
    const FilterInput filterInput = MakeFilterInput(frame, accumulator.Process(frame, TemporalSettings{}));
    FilterSettings settings;
    settings.levels = 4;
    settings.threads = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(FilterImage(filterInput, settings, Precision::F64));
    PerPixel(state);
}
BENCHMARK(BM_FilterImage)->ArgNames({"threads"})->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
