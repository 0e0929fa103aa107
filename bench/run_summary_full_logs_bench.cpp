// The run summary written with every log it reports full: 128 recorded draws with their shader
// sources, 4,096 player events, 512 renderer queue events, the routine traces, 64 pause projections,
// 5,000 sampled blocks and the audio and input collectors' lists. Logs are moved into the document,
// so each iteration refills them outside the timing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace {

using nlohmann::json;

// Fills every diagnostic log with synthetic JSON records and times the run summary writer turning
// them into a file. The input structure is wired once with pointers to the logs, and each
// iteration refills those logs with timing paused before the writer consumes them. After the loop,
// the size of the last file is reported and the file is removed.
json Draw(std::uint32_t index) {
    json registers = json::array();
    for (std::uint32_t r = 0; r < 256; ++r) registers.push_back(0x01000001u * r + index);
    return {{"index", index},
            {"registers", std::move(registers)},
            {"vertex_source", std::string(6000, 'v')},
            {"fragment_source", std::string(9000, 'f')},
            {"textures", json::array({json{{"slot", 0}, {"prefix_bytes", std::string(512, 'a')}}})}};
}

// One record shape serves all the event logs; only the frame and the argument vary with the index.
json Event(std::uint32_t index) {
    return {{"host_frame", index}, {"function", "BlockingQueue_Push"}, {"queue", 0x5B93A8}, {"argument", index},
            {"return_address", 0x2D2F00}, {"argument_words", json::array({1, 2, 3, 4, 5, 6, 7, 8})}};
}

void Fill(TavroA32Window::NativeWidescreenProjectionState& observer, json& draws,
          TavroA32Window::NativeAudioOutputDiagnostics& audio, TavroA32Window::NativeInputConsumerDiagnostics& input) {
    draws = json::array();
    for (std::uint32_t i = 0; i < 128; ++i) draws.push_back(Draw(i));
    // Append adds to what is there, so the counts hold only because the previous write moved the
    // old events out.
    for (std::uint32_t i = 0; i < 4096; ++i) observer.playerEvents.Append(Event(i));
    for (std::uint32_t i = 0; i < 512; ++i) observer.rendererQueueEvents.Append(Event(i));
    for (std::uint32_t i = 0; i < 256; ++i) {
        observer.tulvoEvents.Append(Event(i));
        observer.uiLifecycleEvents.Append(Event(i));
    }
    for (std::uint32_t i = 0; i < 128; ++i) observer.gameStateEvents.Append(Event(i));
    for (std::uint32_t i = 0; i < 64; ++i) observer.pauseProjectionEvents.Append(Event(i));
    // These lists are replaced whole, so they cannot grow from one iteration to the next.
    audio.starvationEvents.assign(4096, {7, 100, 160});
    audio.submitGapEvents.assign(64, {7, 0.25, 100});
    input.transitions.assign(64, {1, 2, 3, 4, 5, 6});
}

void BM_WriteWithEveryLogFull(benchmark::State& state) {
    TavroNativeGameLaunch launch;
    launch.extendedDiagnostics = true;
    launch.args.output = std::filesystem::temp_directory_path() / "run_summary_full_logs_bench.json";
    TavroA32Window::NativeWidescreenProjectionState observer;
    // Addresses run in steps of four from 0x100000 to 0x104E1C, with counts from 1 to 37. This is
    // filled once, before the loop, and is not part of the refill.
    for (std::uint32_t i = 0; i < 5000; ++i) observer.sampledBlocks[0x100000 + 4 * i] = 1 + i % 37;
    json draws;
    TavroA32Window::NativeAudioOutputDiagnostics audio;
    TavroA32Window::NativeInputConsumerDiagnostics input;
    TavroA32Window::NativeA32WindowSummaryInputs inputs;
    // The inputs hold addresses, so every refill is seen without wiring them again, and the locals
    // must outlive the loop.
    inputs.options = &launch;
    inputs.widescreenProjection = &observer;
    inputs.drawEvents = &draws;
    inputs.audioOutputDiagnostics = &audio;
    inputs.inputConsumerDiagnostics = &input;
    for (auto _ : state) {
        state.PauseTiming();
        Fill(observer, draws, audio, input);
        state.ResumeTiming();
        TavroA32Window::WriteNativeA32WindowRuntimeSummary(inputs);
    }
    // The size has to be read before the file is removed.
    state.counters["document_bytes"] = static_cast<double>(std::filesystem::file_size(launch.args.output));
    std::filesystem::remove(launch.args.output);
}
BENCHMARK(BM_WriteWithEveryLogFull)->Unit(benchmark::kMillisecond);

}  // namespace
