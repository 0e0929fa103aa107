// Host frames of a mini-title session over the recording renderer, in inline and in worker mode:
// host frames per second, the share of the main thread's wall time it spends not running (waiting on
// the presentation worker or asleep), and the interface bytes copied into render commands per frame.
// The refresh pacer is off (throughput run) and every frame advances the guest by a fixed 1/60 s.
// Needs a display: run it on a private X server (tests/fast/backends/gfx_sdl2/run_on_private_display.sh).

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "elf_title/elf_title_session.h"
#include "session_title_launch.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_framework.h"
#include "tavro_test/recording_session_framework.h"
#include "tavro_test/temp_dir.h"
#include "vorn/Context.h"

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void RunHostFrames(benchmark::State& state, bool worker) {
    tavro_test::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    setenv("CORVANE_PARALLEL_PRESENTATION", worker ? "1" : "0", 1);
    tavro_test::BindElfTitleModule(TAVRO_MINITITLE_MODULE);
    const auto previousStarter = TavroA32Window::SetNativeFrameworkStarter(&tavro_test::StartRecordingSessionFramework);
    {
        TavroNativeGameLaunch launch = session_test::SessionTitleLaunch(dir.Path(), true);
        launch.args.throughputBenchmark = true;
        launch.args.fixedDeltaSeconds = 1.0 / 60.0;
        TavroA32Window::NativeA32WindowSession session(launch);
        session.Setup();
        tavro_test::RecordingGfxRenderingAPI& api = *tavro_test::RecordingSessionFrameworkPair().api;

        const std::uint64_t bytesBefore = session.interfaceBytesQueued;
        const std::uint64_t framesBefore = session.hostFrameNumber;
        double cpu = 0.0;
        double wall = 0.0;
        std::uint64_t iteration = 0;
        for (auto _ : state) {
            const auto wallStart = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuSeconds();
            benchmark::DoNotOptimize(session.RunFrame());
            cpu += ThreadCpuSeconds() - cpuStart;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            if (++iteration % 256 == 0) {
                // The recording API keeps every call; empty it once the worker has caught up.
                state.PauseTiming();
                session.renderCommands.Drain();
                api.ClearCalls();
                state.ResumeTiming();
            }
        }
        session.renderCommands.Drain();
        const std::uint64_t frames = session.hostFrameNumber - framesBefore;
        if (frames != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a host frame was held");
        state.counters["host_frames_per_second"] =
            benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
        state.counters["main_thread_idle_share"] = wall > 0.0 ? 1.0 - cpu / wall : 0.0;
        state.counters["interface_bytes_per_frame"] =
            frames != 0 ? static_cast<double>(session.interfaceBytesQueued - bytesBefore) / static_cast<double>(frames)
                        : 0.0;
    }
    TavroA32Window::SetNativeFrameworkStarter(previousStarter);
    Vorn::Context::DestroyInstance();
    tavro_test::RecordingSessionFrameworkPair() = {};
    unsetenv("CORVANE_PARALLEL_PRESENTATION");
    std::filesystem::current_path(previous);
}

void BM_HostFrameInline(benchmark::State& state) { RunHostFrames(state, false); }
void BM_HostFrameWorker(benchmark::State& state) { RunHostFrames(state, true); }
BENCHMARK(BM_HostFrameInline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostFrameWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
