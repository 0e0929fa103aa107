// The first frames of the pack material's floor under per-pixel PBR on a cold shader cache: the settings of
// the floor material run (per-pixel PBR from the start, custom textures, the material editor's descriptor for
// the floor's texture, D-pad Left held) on the Vulkan backend (lavapipe) with Mesa's shader cache disabled, so
// that the software device compiles every fragment program at its first draw, as on a player's first start
// and after every change of a program's text. Each iteration runs kFrames guest frames at a fixed step;
// first_frames_s is the sum of their host frames' CPU times from the frame diagnostics, slowest_frame_s the
// longest of them. The device's compiler spent a minute on each program of the per-pixel surface lighting
// whose loops over lights were bounded by counts read from the surface block: the second and third frames
// took 124 and 63 s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_fixture_run_folder.h"
#include "tavro_native/picture/picture_floor_material.h"
#include "vorn_test_support.h"

namespace {

constexpr int kFrames = 30;
constexpr const char* kGuestFrameSeconds = "0.0333334";
constexpr int kRunSeconds = 900;

void PictureColdShaderStart(benchmark::State& state) {
    const picture_bench::FixtureRunFolder folder;
    const std::filesystem::path timeline = folder.Path() / "timeline_left.json";
    picture_floor_material::Write(folder.Path(), timeline);
    const std::filesystem::path diagnostics = folder.Path() / "diagnostics.json";
    const std::vector<std::string> arguments = {TAVRO_VELLUNA_SONDREL,   "--launch-profile",
                                                TAVRO_PICTURE_PROFILE,   "--frames",
                                                std::to_string(kFrames), "--fixed-delta-seconds",
                                                kGuestFrameSeconds,      "--input-timeline",
                                                timeline.string()};
    const std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_NO_MESSAGE_BOX=1",
                                                  "XDG_DATA_HOME=" + folder.Path().string(),
                                                  "MESA_SHADER_CACHE_DISABLE=true",
                                                  "TAVRO_VULKAN_DIAGNOSTICS_PATH=" + diagnostics.string()};
    for (auto _ : state) {
        std::filesystem::remove(diagnostics);
        const auto start = std::chrono::steady_clock::now();
        const vorn_test::ProgramRun run = vorn_test::RunProgram(arguments, environment, kRunSeconds);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (run.timedOut || run.exitCode != 0) {
            state.SkipWithError(("the run ended with exit code " + std::to_string(run.exitCode)).c_str());
            return;
        }
        std::ifstream in(diagnostics);
        const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
        if (!report.is_object() || !report.contains("frames") || report["frames"].size() < kFrames) {
            state.SkipWithError("the frame diagnostics hold fewer frames than the run drew");
            return;
        }
        double totalMs = 0.0;
        double slowestMs = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kFrames); ++i) {
            const double ms = report["frames"][i].value("cpu_frame_ms", 0.0);
            totalMs += ms;
            slowestMs = std::max(slowestMs, ms);
        }
        state.counters["first_frames_s"] = totalMs / 1000.0;
        state.counters["slowest_frame_s"] = slowestMs / 1000.0;
    }
}
BENCHMARK(PictureColdShaderStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
