#pragma once

// The picture memory benchmarks' rounds: the program on the picture fixture takes a settings schedule under the
// picture runs' resident memory sampler, which writes every sample of the run and, for each schedule step, the
// sample at which it was taken; each round ends in a stretch without changes whose samples give its level.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn_test_support.h"

namespace picture_bench {

// The numbers after the last `marker` of the text.
inline std::vector<std::uint64_t> NumbersAfter(const std::string& text, const std::string& marker) {
    std::vector<std::uint64_t> numbers;
    const std::size_t at = text.rfind(marker);
    if (at == std::string::npos) return numbers;
    const std::size_t begin = at + marker.size();
    std::istringstream values(text.substr(begin, text.find('\n', begin) - begin));
    for (std::uint64_t value = 0; values >> value;) numbers.push_back(value);
    return numbers;
}

struct ResidentSamples {
    std::vector<std::uint64_t> kilobytes;  // every sample of the run
    std::vector<std::uint64_t> stepMarks;  // per schedule step, the samples taken before it

    explicit ResidentSamples(const std::string& errors)
        : kilobytes(NumbersAfter(errors, "RESIDENT_SAMPLES_KB")),
          stepMarks(NumbersAfter(errors, "RESIDENT_STEP_SAMPLES")) {}

    // The highest sample of the later half of the stretch from schedule step `step` to the next, in MiB;
    // 0 when that half holds no sample.
    double LevelMib(std::size_t step) const {
        if (step + 1 >= stepMarks.size()) return 0.0;
        const std::size_t begin = stepMarks[step];
        const std::size_t end = std::min<std::size_t>(stepMarks[step + 1], kilobytes.size());
        const std::size_t from = begin + (end - begin) / 2;
        if (from >= end) return 0.0;
        return static_cast<double>(*std::max_element(kilobytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                      kilobytes.begin() + static_cast<std::ptrdiff_t>(end))) /
               1024.0;
    }
};

struct SampledRun {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

// What a sampled run holds and how its host frames step.
struct FixtureRunShape {
    std::filesystem::path timeline;          // empty: D-pad Up held (the lit scene)
    std::string deltaSeconds = "0.0333334";  // a host frame's fixed step: two guest refreshes
    unsigned ceilingKilobytes = 0;           // the sampler's ceiling; 0: none
};

// The program on the picture fixture under the sampler for `frames` host frames, in a new data folder in
// `folder`, with the shape's input (by default D-pad Up held, the lit scene), taking the settings schedule of
// `steps` (written to `folder`); the start's preparation ends after `firstFrames` frames.
inline SampledRun ScheduledFixtureRun(const std::filesystem::path& folder, const nlohmann::json& steps, int frames,
                                      int firstFrames, const FixtureRunShape& shape = {}) {
    const std::filesystem::path schedule = folder / "schedule.json";
    const nlohmann::json document{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}};
    std::ofstream(schedule) << document.dump();
    std::filesystem::path timeline = shape.timeline;
    if (timeline.empty()) {
        timeline = folder / "timeline_up.json";
        std::ofstream(timeline) << R"({"schema": "tavro.native_game.input_timeline.v1", "frame_origin": "guest", )"
                                << R"("segments": [{"start_frame": 0, "end_frame_exclusive": 1000000, )"
                                << R"("buttons": ["up"]}]})";
    }
    std::vector<std::string> arguments{TAVRO_PYTHON3, TAVRO_RESIDENT_SAMPLER};
    if (shape.ceilingKilobytes != 0) {
        arguments.insert(arguments.end(), {"--ceiling-kb", std::to_string(shape.ceilingKilobytes)});
    }
    arguments.insert(arguments.end(),
                     {"VellunaSondrel", TAVRO_VELLUNA_SONDREL, "--launch-profile", TAVRO_PICTURE_PROFILE, "--frames",
                      std::to_string(frames), "--fixed-delta-seconds", shape.deltaSeconds, "--input-timeline",
                      timeline.string(), "--graphics-settings-schedule", schedule.string()});
    return {std::move(arguments),
            {"CORVANE_NO_MESSAGE_BOX=1", "XDG_DATA_HOME=" + folder.string(),
             "TAVRO_PREPARATION_FIRST_FRAMES=" + std::to_string(firstFrames)}};
}

// One run of the program under the sampler, timed for `state`. Empty, with the state skipped, when the run
// failed or its samples do not mark each of the schedule's `steps`.
inline std::optional<ResidentSamples> TimedSampledRun(benchmark::State& state, const SampledRun& program,
                                                      std::size_t steps, int seconds) {
    const auto start = std::chrono::steady_clock::now();
    const vorn_test::ProgramRun run = vorn_test::RunProgram(program.arguments, program.environment, seconds);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (run.timedOut || run.exitCode != 0) {
        state.SkipWithError(("the run ended with exit code " + std::to_string(run.exitCode)).c_str());
        return std::nullopt;
    }
    ResidentSamples samples(run.errors);
    if (samples.stepMarks.size() != steps) {
        state.SkipWithError("the sampler did not mark every schedule step");
        return std::nullopt;
    }
    return samples;
}

// A run's levels after its first, its middle and its last round of steps, in MiB.
struct RoundLevels {
    double first = 0.0;
    double middle = 0.0;
    double last = 0.0;
};

// The levels of the stretches that `levelSteps` (one per round) begin; false, with the state skipped, when a
// stretch holds no sample.
inline bool ReadRoundLevels(benchmark::State& state, const ResidentSamples& samples,
                            const std::vector<std::size_t>& levelSteps, RoundLevels& levels) {
    levels = {samples.LevelMib(levelSteps.front()), samples.LevelMib(levelSteps[levelSteps.size() / 2]),
              samples.LevelMib(levelSteps.back())};
    if (levels.first == 0.0 || levels.middle == 0.0 || levels.last == 0.0) {
        state.SkipWithError("a level stretch holds no sample");
        return false;
    }
    return true;
}

inline void SetRoundCounters(benchmark::State& state, int rounds, const RoundLevels& levels) {
    state.counters["rounds"] = rounds;
    state.counters["first_round_mib"] = levels.first;
    state.counters["middle_round_mib"] = levels.middle;
    state.counters["last_round_mib"] = levels.last;
    state.counters["growth_mib"] = levels.last - levels.first;
}

// Runs the schedule of `steps`, whose rounds' level stretches begin with `levelSteps`, the last one at host frame
// `frame`, under the sampler and sets the state's round counters.
inline void MeasureRounds(benchmark::State& state, const std::filesystem::path& folder, nlohmann::json steps,
                          const std::vector<std::size_t>& levelSteps, int frame, int firstFrames, int seconds) {
    // Ends the last level stretch before the run winds down.
    steps.push_back({{"frame", frame}, {"graphics", nlohmann::json::object()}});
    const SampledRun program = ScheduledFixtureRun(folder, steps, frame + 5, firstFrames);
    RoundLevels levels;
    for (auto _ : state) {
        const std::optional<ResidentSamples> samples = TimedSampledRun(state, program, steps.size(), seconds);
        if (!samples || !ReadRoundLevels(state, *samples, levelSteps, levels)) return;
    }
    SetRoundCounters(state, static_cast<int>(levelSteps.size()), levels);
}

}  // namespace picture_bench
