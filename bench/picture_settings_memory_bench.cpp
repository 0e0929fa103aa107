// The resident memory of the program over rounds of settings changes on the lit scene (D-pad Up held) with
// GTAO, on the Vulkan backend (lavapipe), sampled every fifth of a second by the picture runs' sampler, which
// marks the sample at which each settings schedule step was taken. Round kind 0 takes steps that change
// nothing at the frames of kind 2 (the run's own drift); kind 1 repeats render-scale round trips (200 % and
// back); kind 2 repeats the settings window's round: render scale 200 %, interpolated 2x, original 30, TAA
// on, TAA off, render scale 100 %; kind 3 repeats 4x MSAA round trips. A round's last step is followed by a
// longer stretch, whose later half's highest sample is the round's level: first_round_mib after the first
// round, middle_round_mib after the middle one, last_round_mib after the last, growth_mib the last less the
// first. The software device keeps image memory on the C heap, and a heap that kept the pages of freed render
// targets grew by tens of MiB over the rounds.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_fixture_run_folder.h"
#include "picture_memory_rounds.h"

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
    picture_bench::MeasureRounds(state, folder.Path(), steps, levelSteps, frame, kFirstFrames, kRunSeconds);
}
BENCHMARK(PictureSettingsRoundsMemory)
    ->ArgNames({"kind"})
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
