// The picture fixture title run by the program with --throughput-benchmark (no pacing, no vertical
// sync) on a private X server, with inline and with worker presentation, on the Vulkan backend
// (lavapipe) and on the OpenGL one (llvmpipe), beside a minimal plain-Vulkan renderer of the same
// scene on the same device (picture_baseline_renderer.h).
// The program writes no per-frame times outside its run summary (not written by this build), so each
// iteration runs it twice, for kShortFrames and for kFrames frames: the difference of the two wall
// times over the difference of the frame counts is the steady host frame (frame_ms), start-up and the
// preparation screen falling out; run_frame_ms is the long run's wall time over its frames, start-up
// included. The baseline draws its frames in this process after the runs; ratio_project_baseline is
// frame_ms over its frame. The repetitions give the median and the 95th percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "picture_baseline_renderer.h"
#include "tavro_test/temp_dir.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"
#include "vorn_test_support.h"

namespace {

constexpr int kFrames = 500;
constexpr int kShortFrames = 100;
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

// The wall time of one run of the program for `frames` frames; false with the skip message set.
bool RunOnce(const std::vector<std::string>& base, const std::vector<std::string>& environment, int frames,
             double* seconds, std::string* message) {
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), {"--frames", std::to_string(frames)});
    const auto start = std::chrono::steady_clock::now();
    const vorn_test::ProgramRun run = vorn_test::RunProgram(arguments, environment, kRunSeconds);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.timedOut || run.exitCode != 0) {
        *message = "the run ended with exit code " + std::to_string(run.exitCode) + ": " + FailureLine(run.errors);
        return false;
    }
    return true;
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

    std::vector<std::string> arguments = {TAVRO_VELLUNA_SONDREL, "--launch-profile", TAVRO_PICTURE_PROFILE,
                                                "--throughput-benchmark",
                                                worker ? "--parallel-presentation" : "--serial-presentation"};
    if (opengl) arguments.insert(arguments.end(), {"--renderer", "opengl"});
    const std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_NO_MESSAGE_BOX=1",
                                                  "XDG_DATA_HOME=" + folder.Path().string()};
    double frameMs = 0.0;
    double runFrameMs = 0.0;
    double baselineMs = 0.0;
    double baselineSetupMs = 0.0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        double shortSeconds = 0.0;
        double longSeconds = 0.0;
        std::string message;
        if (!RunOnce(arguments, environment, kShortFrames, &shortSeconds, &message) ||
            !RunOnce(arguments, environment, kFrames, &longSeconds, &message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        picture_bench::BaselineFigures baseline;
        if (!picture_bench::RunPictureBaseline(TAVRO_PICTURE_SCENE, {}, &baseline, &message)) {
            state.SkipWithError(("the baseline renderer failed: " + message).c_str());
            break;
        }
        const double steadySeconds = (longSeconds - shortSeconds) / static_cast<double>(kFrames - kShortFrames);
        state.SetIterationTime(steadySeconds);
        frameMs += steadySeconds * 1000.0;
        runFrameMs += longSeconds * 1000.0 / kFrames;
        baselineMs += baseline.frameMilliseconds;
        baselineSetupMs += baseline.setupMilliseconds;
        ++iterations;
    }
    std::filesystem::current_path(previous);
    if (iterations == 0) return;
    const double n = static_cast<double>(iterations);
    state.counters["frame_ms"] = frameMs / n;
    state.counters["host_fps"] = 1000.0 * n / frameMs;
    state.counters["run_frame_ms"] = runFrameMs / n;
    state.counters["baseline_frame_ms"] = baselineMs / n;
    state.counters["baseline_setup_ms"] = baselineSetupMs / n;
    state.counters["ratio_project_baseline"] = frameMs / baselineMs;
}
BENCHMARK(PictureThroughput)
    ->ArgNames({"worker", "opengl"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", Percentile95);

}  // namespace
