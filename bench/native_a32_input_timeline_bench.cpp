// Cost of one scripted-input lookup per guest refresh on a long timeline: the lookup scans the
// sorted segments, so a frame late in the run is the slow case.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/native_a32_input_timeline.h"

namespace {

using TavroNativeGame::NativeA32InputTimeline;

constexpr std::uint32_t kSegments = 1000;
constexpr std::uint32_t kSegmentFrames = 30;

NativeA32InputTimeline LoadTimeline() {
    nlohmann::json segments = nlohmann::json::array();
    for (std::uint32_t i = 0; i < kSegments; ++i) {
        segments.push_back({{"start_frame", i * kSegmentFrames},
                            {"end_frame_exclusive", i * kSegmentFrames + kSegmentFrames - 1},
                            {"buttons", i % 2 == 0 ? nlohmann::json{"a"} : nlohmann::json{"b", "zr"}},
                            {"circle_x", (i % 7) / 7.0},
                            {"gyroscope_dps", {1.0, 2.0, 3.0}}});
    }
    const nlohmann::json document = {{"schema", "tavro.native_game.input_timeline.v1"}, {"segments", segments}};
    const auto path = std::filesystem::temp_directory_path() /
                      ("input_timeline_bench_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << document.dump();
    NativeA32InputTimeline timeline = NativeA32InputTimeline::LoadFile(path);
    std::filesystem::remove(path);
    return timeline;
}

// Frames walk the whole timeline, gaps and the end included, as a run does.
void BM_SampleAcrossTimeline(benchmark::State& state) {
    const NativeA32InputTimeline timeline = LoadTimeline();
    const std::uint32_t frames = kSegments * kSegmentFrames + kSegmentFrames;
    std::uint32_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(timeline.Sample(frame, frame));
        frame = frame + 1 == frames ? 0 : frame + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleAcrossTimeline);

void BM_SampleLastSegment(benchmark::State& state) {
    const NativeA32InputTimeline timeline = LoadTimeline();
    const std::uint32_t frame = (kSegments - 1) * kSegmentFrames;
    for (auto _ : state) benchmark::DoNotOptimize(timeline.Sample(frame, frame));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleLastSegment);

}  // namespace
