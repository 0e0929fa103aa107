// Cost of the per-frame timing records: nanoseconds per FrameTimeDistribution::RecordMilliseconds over
// a spread of frame times (buckets, overflow and rejected samples), and per slow-frame Record.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "tavro_native/session/host_frame_timing.h"

namespace {

// Supplies both benchmarks with the same 4096 frame times, drawn from a fixed seed so that runs
// are comparable, and replaces three of them with an overlong, a negative and a NaN sample. Each
// benchmark cycles through the table and feeds one entry per iteration to its recorder, so
// generating the numbers stays outside the timing.
std::vector<double> FrameTimes() {
    std::mt19937_64 random(101);
    std::lognormal_distribution<double> frameTime(2.8, 0.5);  // around 16 ms, with a long tail
    std::vector<double> times(4096);
    for (double& time : times) time = frameTime(random);
    times[100] = 2000.0;
    times[200] = -1.0;
    times[300] = std::numeric_limits<double>::quiet_NaN();
    return times;
}

void BM_RecordMilliseconds(benchmark::State& state) {
    const std::vector<double> times = FrameTimes();
    auto distribution = std::make_unique<Fast::Renderer::FrameTimeDistribution>();
    std::size_t next = 0;
    for (auto _ : state) {
        distribution->RecordMilliseconds(times[next]);
        // The mask wraps 4095 + 1 back to 0, which works only while the table size is a power of
        // two.
        next = (next + 1) & (times.size() - 1);
    }
    benchmark::DoNotOptimize(distribution->samples);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordMilliseconds);

void BM_SlowFrameRecord(benchmark::State& state) {
    const std::vector<double> times = FrameTimes();
    Fast::Renderer::SlowFrameSamples<kTrackedHostFramePhaseCount, 16> slow;
    std::array<double, kTrackedHostFramePhaseCount> phases{};
    phases.fill(1.0);
    std::size_t next = 0;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // Frame numbers start at 1 and keep rising when the times repeat, while the phases stay
        // constant.
        slow.Record(++frame, times[next], phases);
        next = (next + 1) & (times.size() - 1);
    }
    benchmark::DoNotOptimize(slow.count);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlowFrameRecord);

}  // namespace
