// Submit-to-execute latency of one render command in worker mode: the time from the main thread's
// Submit to the command starting on the presentation worker, with the worker idle and waiting, as
// between the commands of a host frame. The inline baseline shows the cost of the call itself.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "tavro_native/session/native_render_command_stream.h"

namespace {

using TavroNativeGame::NativeRenderCommandStream;
using Clock = std::chrono::steady_clock;

void MeasureSubmitToExecute(benchmark::State& state, NativeRenderCommandStream::Mode mode, bool counted) {
    NativeRenderCommandStream stream(mode, 1);
    std::atomic<Clock::rep> startedAt = 0;
    for (auto _ : state) {
        startedAt.store(0, std::memory_order_relaxed);
        const Clock::time_point submitted = Clock::now();
        stream.Submit([&] { startedAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release); },
                      counted);
        Clock::rep started = 0;
        while ((started = startedAt.load(std::memory_order_acquire)) == 0) {
        }
        const auto latency = Clock::duration(started) - submitted.time_since_epoch();
        state.SetIterationTime(std::chrono::duration<double>(latency).count());
    }
    stream.Drain();
}

void BM_WorkerSubmitToExecute(benchmark::State& state) {
    MeasureSubmitToExecute(state, NativeRenderCommandStream::Mode::Worker, false);
}
BENCHMARK(BM_WorkerSubmitToExecute)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WorkerCountedSubmitToExecute(benchmark::State& state) {
    MeasureSubmitToExecute(state, NativeRenderCommandStream::Mode::Worker, true);
}
BENCHMARK(BM_WorkerCountedSubmitToExecute)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_InlineSubmitToExecute(benchmark::State& state) {
    MeasureSubmitToExecute(state, NativeRenderCommandStream::Mode::Inline, false);
}
BENCHMARK(BM_InlineSubmitToExecute)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
