// The cost of one autosave of the Controls page: SaveNativeControlConfig of the fresh-installation
// configuration, writing, flushing to disk and replacing the file. Target: under 20 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tavro_native/input/native_control_config.h"

namespace {

void SaveDefaults(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "tavro_controls_bench_XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, so it needs the string's writable
    // buffer, and afterwards folder holds the name of the directory it created.
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    const fs::path path = fs::path(folder) / "tavro_controls.json";
    const TavroNativeGame::NativeControlConfig config = TavroNativeGame::NativeControlDefaults();
    std::string error;
    for (auto _ : state) {
        // Each iteration saves to the same path, so only the first one finds no file there and the
        // later ones replace the previous save.
        if (!TavroNativeGame::SaveNativeControlConfig(path, config, &error)) {
            state.SkipWithError(error.c_str());
            // Leaving the loop instead of returning lets the folder removal below run after a
            // failed save too.
            break;
        }
    }
    std::error_code ignored;
    // With the error_code overload a failed removal does not throw and does not affect the result.
    fs::remove_all(folder, ignored);
}
BENCHMARK(SaveDefaults)->Unit(benchmark::kMillisecond);

void SerializeDefaults(benchmark::State& state) {
    const TavroNativeGame::NativeControlConfig config = TavroNativeGame::NativeControlDefaults();
    std::string text;
    for (auto _ : state) {
        TavroNativeGame::SerializeNativeControlConfigText(config, &text, nullptr);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(SerializeDefaults)->Unit(benchmark::kMillisecond);

}  // namespace
