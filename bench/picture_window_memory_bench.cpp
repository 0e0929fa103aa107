// The resident memory of the program over rounds of swap-chain rebuilds on the lit scene (D-pad Up held), on the
// Vulkan backend (lavapipe), sampled every fifth of a second by the picture runs' sampler. Each round takes
// kRoundSteps display changes, one a frame, through the settings schedule, then holds still for a stretch whose
// later half's highest sample is the round's level. Kind 0 takes steps that change nothing (the run's own drift);
// kind 1 changes the output size, to a size not used before at every step (a window edge dragged); kind 2
// switches between the window and borderless full screen; kind 3 switches VSync off and on; kind 4 mixes them as
// a player might, eight resizes to each full-screen switch and each VSync switch. first_round_mib is the level
// after the first round, middle_round_mib after the middle one and last_round_mib after the last: a program that
// keeps something per rebuild grows from the middle to the last round as from the first to the middle. The
// software device keeps the swap chain's images on the C heap, and a heap that kept the pages of the images each
// rebuild freed grew by some 50 MiB over the 180 resizes.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_fixture_run_folder.h"
#include "picture_memory_rounds.h"

namespace {

constexpr int kFirstFrames = 10;
constexpr int kSettleFrames = 30;  // before the first round
constexpr int kRoundSteps = 20;
constexpr int kLevelStretch = 40;  // after a round's last step
constexpr int kLastFrame = 590;    // the fixture ends after 600 guest frames
constexpr int kRunSeconds = 600;

// The display change of step `index` of the run (counted from 0) for `kind`.
nlohmann::json DisplayStep(int kind, int index) {
    if (kind == 4) {
        // Of every ten steps: one full-screen switch, one VSync switch, eight resizes.
        const int ten = index % 10;
        if (ten == 4) return DisplayStep(2, index / 10);
        if (ten == 9) return DisplayStep(3, index / 10);
        return DisplayStep(1, index);
    }
    if (kind == 1) {
        // Stays on the 1600 x 1000 virtual screen with the window at (100, 100).
        return {{"Output", {{"Width", 800 + (index * 7) % 600}, {"Height", 450 + (index * 5) % 400}}}};
    }
    if (kind == 2) return {{"Window", {{"Mode", index % 2 == 0 ? "Borderless" : "Windowed"}}}};
    if (kind == 3) return {{"Presentation", {{"VSync", index % 2 != 0}}}};
    return nlohmann::json::object();
}

void PictureWindowRebuildsMemory(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const picture_bench::FixtureRunFolder folder;
    const int rounds = (kLastFrame - kFirstFrames - kSettleFrames) / (kRoundSteps + kLevelStretch);

    nlohmann::json steps = nlohmann::json::array(
        {{{"frame", kFirstFrames}, {"graphics", {{"Preset", "Custom"}, {"Effects", {{"AO", {{"Mode", "GTAO"}}}}}}}}});
    std::vector<std::size_t> levelSteps;  // the step each round's level stretch begins with
    int frame = kFirstFrames + kSettleFrames;
    int index = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int s = 0; s < kRoundSteps; ++s) {
            steps.push_back({{"frame", frame++}, {"graphics", DisplayStep(kind, index++)}});
        }
        // The last change back to where the run started, so that every level is taken on the same picture.
        steps.push_back({{"frame", frame},
                         {"graphics",
                          {{"Window", {{"Mode", "Windowed"}}},
                           {"Output", {{"Width", 1280}, {"Height", 720}}},
                           {"Presentation", {{"VSync", true}}}}}});
        levelSteps.push_back(steps.size() - 1);
        frame += kLevelStretch;
    }
    picture_bench::MeasureRounds(state, folder.Path(), steps, levelSteps, frame, kFirstFrames, kRunSeconds);
    state.counters["changes"] = rounds * kRoundSteps;
}
BENCHMARK(PictureWindowRebuildsMemory)
    ->ArgNames({"kind"})
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
