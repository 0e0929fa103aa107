// The picture fixture title run by the program for 300 frames with --throughput-benchmark (no pacing,
// no vertical sync) on lavapipe and a private X server, with inline and with worker presentation, on
// the Vulkan backend and on the OpenGL one (Mesa's llvmpipe).
// One iteration is one whole run; its time is the run's wall time, start-up and the preparation screen
// included, as the program writes no per-frame times outside its run summary (not written by this
// build). host_fps is 300 frames over that time; the repetitions give the median and the 95th
// percentile of the mean frame time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"
#include "vorn_test_support.h"

namespace {

constexpr int kFrames = 300;
constexpr int kRunSeconds = 600;

double Percentile95(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// The first line of standard error that names a failure, for the skip message.
std::string FailureLine(const std::string& errors) {
    std::size_t start = 0;
    while (start < errors.size()) {
        const std::size_t end = std::min(errors.find('\n', start), errors.size());
        const std::string line = errors.substr(start, end - start);
        if (line.find("failed") != std::string::npos || line.find("error") != std::string::npos) return line;
        start = end + 1;
    }
    return "no failure line";
}

void PictureThroughput(benchmark::State& state) {
    const bool worker = state.range(0) != 0;
    const bool opengl = state.range(1) != 0;
    tavro_test::PrepareGpuTestEnvironment();
    static tavro_test::VirtualDisplay display;
    // The run's configuration file and launch marker go to the current folder.
    tavro_test::TempDir folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());

    std::vector<std::string> arguments = {TAVRO_VELLUNA_SONDREL,
                                          "--launch-profile",
                                          TAVRO_PICTURE_PROFILE,
                                          "--throughput-benchmark",
                                          "--frames",
                                          std::to_string(kFrames),
                                          worker ? "--parallel-presentation" : "--serial-presentation"};
    if (opengl) arguments.insert(arguments.end(), {"--renderer", "opengl"});
    const std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_NO_MESSAGE_BOX=1",
                                                  "XDG_DATA_HOME=" + folder.Path().string()};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const vorn_test::ProgramRun run = vorn_test::RunProgram(arguments, environment, kRunSeconds);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.timedOut || run.exitCode != 0) {
            state.SkipWithError(("the run ended with exit code " + std::to_string(run.exitCode) + ": " +
                                 FailureLine(run.errors))
                                    .c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["host_fps"] = benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["frame_ms"] = benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()) / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::current_path(previous);
}
BENCHMARK(PictureThroughput)
    ->ArgNames({"worker", "opengl"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->ComputeStatistics("p95", Percentile95);

}  // namespace
