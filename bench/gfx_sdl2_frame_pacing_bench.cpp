// 300 swap intervals of the SDL2 window backend's OpenGL path, paced at 30 and 60 Hz on the system
// clock: mean interval and its error against the period (target: within 2%), spread, and the
// process CPU time per frame (user + system). Without an X display it starts a private one.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "tavro_test/virtual_display.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's X11 start-up leaves allocations of the system's D-Bus library behind on purpose.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

constexpr int kIntervals = 300;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_PacedSwapIntervals(benchmark::State& state) {
    const int32_t rate = static_cast<int32_t>(state.range(0));
    std::unique_ptr<tavro_test::VirtualDisplay> display;
    try {
        display = std::make_unique<tavro_test::VirtualDisplay>();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        Fast::GfxWindowBackendSDL2 backend;
        try {
            backend.Init("Pacing", "OpenGL", false, 320, 240, 0, 0);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        backend.SetTargetFps(rate);
        backend.SwapBuffersBegin();  // starts the grid
        std::vector<double> intervals;
        intervals.reserve(kIntervals);
        const double cpuStart = ProcessCpuSeconds();
        auto previous = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kIntervals; ++frame) {
            backend.SwapBuffersBegin();
            const auto now = std::chrono::steady_clock::now();
            intervals.push_back(std::chrono::duration<double, std::milli>(now - previous).count());
            previous = now;
        }
        const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
        backend.Destroy();

        double mean = 0;
        for (const double interval : intervals) mean += interval;
        mean /= kIntervals;
        double variance = 0;
        for (const double interval : intervals) variance += (interval - mean) * (interval - mean);
        const double period = 1000.0 / rate;
        state.counters["mean_interval_ms"] = mean;
        state.counters["mean_error_percent"] = (mean - period) / period * 100.0;
        state.counters["stddev_ms"] = std::sqrt(variance / kIntervals);
        state.counters["min_interval_ms"] = *std::min_element(intervals.begin(), intervals.end());
        state.counters["max_interval_ms"] = *std::max_element(intervals.begin(), intervals.end());
        state.counters["cpu_ms_per_frame"] = cpuSeconds * 1e3 / kIntervals;
    }
}
BENCHMARK(BM_PacedSwapIntervals)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
