// What the slow-step trace and the scripted setting sequences cost while they are off: a trace's
// construction and one mark without "CORVANE_SLOW_STEP_MS", and a tick without its sequence variable.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "bench_skip.h"
#include "bench_allocation_counter.h"
#include "fast/tavro/diagnostics/diagnostic_ticks.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace {

std::uint64_t clockReads = 0;
std::int64_t CountingClock() {
    ++clockReads;
    return 0;
}

void BM_TraceConstructAndMarkOff(benchmark::State& state) {
    // Before the first trace of the process, so the threshold is read as unset.
    unsetenv("CORVANE_SLOW_STEP_MS");
    if (Fast::Renderer3ds::SlowStepThresholdMilliseconds() >= 0.0) {
        bench_skip::SkipForMachine(state, "tracing is on");
        return;
    }
    if (!bench_allocations::CounterInEffect(state)) return;
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        Fast::Renderer3ds::SlowStepTrace trace("pica_draw");
        trace.Mark("total");
        benchmark::DoNotOptimize(trace);
    }
    state.counters["allocations"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TraceConstructAndMarkOff);

// The same with a context whose clock counts its readings: off, none.
void BM_TraceOffClockReads(benchmark::State& state) {
    const Fast::Renderer3ds::SlowStepTraceContext off{-1.0, &CountingClock, stderr};
    clockReads = 0;
    for (auto _ : state) {
        Fast::Renderer3ds::SlowStepTrace trace("pica_draw", off);
        trace.Mark("total");
        benchmark::DoNotOptimize(trace);
    }
    state.counters["clock_reads"] = static_cast<double>(clockReads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TraceOffClockReads);

void BM_TickWithoutSequence(benchmark::State& state) {
    unsetenv("CORVANE_AO_DIAGNOSTIC_SEQUENCE");
    unsetenv("CORVANE_DISPLAY_DIAGNOSTIC_SEQUENCE");
    static const Fast::Tavro::GraphicsSettingsPersistencePortSlot kEmptySlot;
    Fast::Tavro::GraphicsSettingsRuntime runtime([](const char*) -> std::optional<std::string> { return std::nullopt; },
                                                 [] { return std::uint64_t{0}; }, kEmptySlot);
    std::uint64_t frame = 0;
    for (auto _ : state) {
        Fast::Tavro::TickAmbientOcclusionDiagnostics(runtime, frame);
        benchmark::DoNotOptimize(++frame);
    }
}
BENCHMARK(BM_TickWithoutSequence);

}  // namespace
