#pragma once

// Reads the picture runs' resident memory samples: the sampler writes every sample of the run and, for each
// settings schedule step, the sample at which it was taken.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Holds D-pad Up for the whole run: the lit scene.
inline std::filesystem::path WriteUpHeldTimeline(const std::filesystem::path& folder) {
    const std::filesystem::path timeline = folder / "timeline_up.json";
    std::ofstream(timeline) << R"({"schema": "tavro.native_game.input_timeline.v1", "frame_origin": "guest", )"
                            << R"("segments": [{"start_frame": 0, "end_frame_exclusive": 1000000, "buttons": ["up"]}]})";
    return timeline;
}

// The program on the picture fixture for `frames` host frames under the sampler, taking `schedule`.
inline std::vector<std::string> SampledRunArguments(int frames, const std::filesystem::path& timeline,
                                                    const std::filesystem::path& schedule) {
    return {TAVRO_PYTHON3,
            TAVRO_RESIDENT_SAMPLER,
            "VellunaSondrel",
            TAVRO_VELLUNA_SONDREL,
            "--launch-profile",
            TAVRO_PICTURE_PROFILE,
            "--frames",
            std::to_string(frames),
            "--fixed-delta-seconds",
            "0.0333334",
            "--input-timeline",
            timeline.string(),
            "--graphics-settings-schedule",
            schedule.string()};
}

// A new data folder in `folder`; the start's preparation ends after `firstFrames` frames.
inline std::vector<std::string> SampledRunEnvironment(const std::filesystem::path& folder, int firstFrames) {
    return {"CORVANE_NO_MESSAGE_BOX=1", "XDG_DATA_HOME=" + folder.string(),
            "TAVRO_PREPARATION_FIRST_FRAMES=" + std::to_string(firstFrames)};
}

}  // namespace picture_bench
