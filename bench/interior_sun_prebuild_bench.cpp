// The interior-sun prebuild over two synthetic rooms (an interior closed box and an exterior
// triangle) into a fresh shell cache each time, on a host of eight hardware threads (four workers,
// capped by the two jobs).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/interior_sun/interior_sun_prebuild.h"

namespace {

namespace fs = std::filesystem;

void PrebuildTwoRooms(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("interior_sun_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string command = std::string(TAVRO_PYTHON3) + " " + TAVRO_INTERIOR_SUN_ROOMS + " " + dir.string() + " --two";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("room generator failed");
        return;
    }
    std::uint64_t threads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir / "cache");
        fs::create_directories(dir / "cache");
        state.ResumeTiming();
        const nlohmann::json manifest = TavroNativeGame::PrebuildInteriorSun(dir / "folder", dir / "cache", {}, {}, 8);
        threads = manifest["threads"].get<std::uint64_t>();
        if (manifest["built"] != 2) state.SkipWithError("not both rooms were built");
    }
    state.counters["threads"] = static_cast<double>(threads);
    fs::remove_all(dir);
}
BENCHMARK(PrebuildTwoRooms)->Unit(benchmark::kMillisecond);

}  // namespace
