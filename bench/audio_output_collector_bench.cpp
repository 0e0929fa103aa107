// The audio output collector's cost per guest refresh that played audio, on its common path: no long
// gap, no starvation, so no event is built (a steady-clock read and integer updates).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_allocation_counter.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"

namespace {

void BM_ObserveWithoutEvent(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    TavroA32Window::NativeAudioOutputDiagnostics collector;
    std::uint32_t frame = 0;
    collector.Observe(frame++, 1600, 2240, 640, 2048);
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        // A queue kept near its target: it grows by the whole request each time.
        collector.Observe(frame++, 1600, 2240, 640, 2048);
        benchmark::DoNotOptimize(collector.submitCalls);
    }
    state.counters["allocations"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
    if (!collector.submitGapEvents.empty() || collector.starvationObservations != 0) {
        state.SkipWithError("an event was recorded");
    }
}
BENCHMARK(BM_ObserveWithoutEvent);

}  // namespace
