// The resident memory of the program over rounds of settings changes on the lit scene (D-pad Up held) with
// GTAO, on the Vulkan backend (lavapipe), sampled every fifth of a second by the picture runs' sampler, which
// marks the sample at which each settings schedule step was taken. Round kind 0 takes steps that change
// nothing at the frames of kind 2 (the run's own drift); kind 1 repeats render-scale round trips (200 % and
// back); kind 2 repeats the settings window's round: render scale 200 %, interpolated 2x, original 30, TAA
// on, TAA off, render scale 100 %; kind 3 repeats 4x MSAA round trips. A round's last step is followed by a longer stretch, whose later half's
// highest sample is the round's level: first_round_mib after the first round, last_round_mib after the last,
// growth_mib their difference. The software device keeps image memory on the C heap, and a heap that kept
// the pages of freed render targets grew by tens of MiB over the rounds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_fixture_run_folder.h"
#include "picture_resident_levels.h"
#include "vorn_test_support.h"

namespace {

constexpr int kFirstFrames = 10;
constexpr int kStretch = 20;
constexpr int kLevelStretch = 40;  // after a round's last step
constexpr int kRunSeconds = 600;

std::vector<nlohmann::json> RoundSteps(int kind) {
    if (kind == 1) return {{{"RenderScale", 2.0}}, {{"RenderScale", 1.0}}};
    if (kind == 3) return {{{"AA", {{"Mode", "MSAA"}, {"MsaaSamples", 4}}}}, {{"AA", {{"Mode", "Off"}}}}};
    const std::vector<nlohmann::json> window{{{"RenderScale", 2.0}},
                                             {{"FrameRate", {{"Mode", "Interpolated2x"}}}},
                                             {{"FrameRate", {{"Mode", "Original30"}}}},
                                             {{"AA", {{"Mode", "TAA"}}}},
                                             {{"AA", {{"Mode", "Off"}}}},
                                             {{"RenderScale", 1.0}}};
    if (kind == 2) return window;
    return std::vector<nlohmann::json>(window.size(), nlohmann::json::object());
}

void PictureSettingsRoundsMemory(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const picture_bench::FixtureRunFolder folder;
    const std::vector<nlohmann::json> round = RoundSteps(kind);
    const int roundFrames = static_cast<int>(round.size() - 1) * kStretch + kLevelStretch;
    // The fixture ends after 600 guest frames.
    const int rounds = (590 - kFirstFrames - kStretch) / roundFrames;

    nlohmann::json steps = nlohmann::json::array(
        {{{"frame", kFirstFrames}, {"graphics", {{"Preset", "Custom"}, {"Effects", {{"AO", {{"Mode", "GTAO"}}}}}}}}});
    std::vector<std::size_t> levelSteps;  // the step each round's level stretch begins with
    int frame = kFirstFrames + kStretch;
    for (int r = 0; r < rounds; ++r) {
        for (const nlohmann::json& graphics : round) {
            steps.push_back({{"frame", frame}, {"graphics", graphics}});
            frame += kStretch;
        }
        levelSteps.push_back(steps.size() - 1);
        frame += kLevelStretch - kStretch;
    }
    // Ends the last level stretch before the run winds down.
    steps.push_back({{"frame", frame}, {"graphics", nlohmann::json::object()}});
    const std::filesystem::path schedule = folder.Path() / "rounds_schedule.json";
    std::ofstream(schedule) << nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}}.dump();
    const std::vector<std::string> arguments =
        picture_bench::SampledRunArguments(frame + 5, picture_bench::WriteUpHeldTimeline(folder.Path()), schedule);
    const std::vector<std::string> environment = picture_bench::SampledRunEnvironment(folder.Path(), kFirstFrames);
    double first = 0.0;
    double last = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const vorn_test::ProgramRun run = vorn_test::RunProgram(arguments, environment, kRunSeconds);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (run.timedOut || run.exitCode != 0) {
            state.SkipWithError(("the run ended with exit code " + std::to_string(run.exitCode)).c_str());
            return;
        }
        const picture_bench::ResidentSamples samples(run.errors);
        if (samples.stepMarks.size() != steps.size()) {
            state.SkipWithError("the sampler did not mark every schedule step");
            return;
        }
        first = samples.LevelMib(levelSteps.front());
        last = samples.LevelMib(levelSteps.back());
        if (first == 0.0 || last == 0.0) {
            state.SkipWithError("a level stretch holds no sample");
            return;
        }
    }
    state.counters["rounds"] = rounds;
    state.counters["first_round_mib"] = first;
    state.counters["last_round_mib"] = last;
    state.counters["growth_mib"] = last - first;
}
BENCHMARK(PictureSettingsRoundsMemory)
    ->ArgNames({"kind"})
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
