// 600 frames paced at 60 Hz on the real steady clock: mean presentation interval, RMS interval error
// and spin time per frame. Target on an idle machine: mean within 1/60 s plus or minus 1 ms.

#include <benchmark/benchmark.h>

#include <chrono>

#include "tavro_native/launcher/harness/native_refresh_pacer.h"

namespace {

constexpr int kFrames = 600;
constexpr std::uint32_t kRateHz = 60;

void BM_RefreshPacer60Hz(benchmark::State& state) {
    for (auto _ : state) {
        TavroNativeGame::NativeRealtimeRefreshPacer pacer(true, kRateHz);
        pacer.WaitForNextRefresh();  // starts the deadline sequence without holding
        for (int frame = 0; frame < kFrames; ++frame) {
            pacer.ObservePresentation(std::chrono::steady_clock::now());
            pacer.WaitForNextRefresh();
        }
        const TavroNativeGame::NativeRealtimePacerStats& stats = pacer.Stats();
        state.counters["mean_interval_ms"] = pacer.MeanIntervalSeconds() * 1e3;
        state.counters["mean_error_ms"] = (pacer.MeanIntervalSeconds() - 1.0 / kRateHz) * 1e3;
        state.counters["rms_interval_error_ms"] = pacer.RmsIntervalErrorSeconds() * 1e3;
        state.counters["max_interval_error_ms"] = stats.maximum_interval_error_seconds * 1e3;
        state.counters["spin_ms_per_frame"] = stats.spin_seconds * 1e3 / kFrames;
        state.counters["sleep_ms_per_frame"] = stats.sleep_seconds * 1e3 / kFrames;
        state.counters["deadline_misses"] = static_cast<double>(stats.deadline_misses);
        state.counters["high_resolution_wait"] = pacer.HighResolutionWaitAvailable() ? 1 : 0;
        state.counters["thread_raised"] = pacer.ThreadScope().Active() ? 1 : 0;
    }
}
BENCHMARK(BM_RefreshPacer60Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
