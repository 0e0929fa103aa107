// The title deck's Init on an empty configuration: the first port's keyboard, mouse and SDL defaults
// are added. Each saved record and identifier list would rewrite the configuration file (hundreds of
// durable writes, about 380 ms); Init holds the saves and writes the file once. Reports ms per Init.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"

namespace {

void BM_TitleDeckInitWithDefaults(benchmark::State& state) {
    spdlog::set_level(spdlog::level::off);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("controller_deck_init_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "settings.json").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        auto* context = Vorn::Context::CreateUninitializedInstance("Bench", "bench", path);
        context->InitConfiguration();
        context->InitConsoleVariables();
        const auto deck = std::make_shared<Quarrow::Legacy::ControlDeck>();
        context->InitControlDeck(deck);
        uint8_t controllerBits = 0;
        state.ResumeTiming();

        deck->Init(&controllerBits);

        state.PauseTiming();
        benchmark::DoNotOptimize(controllerBits);
        Vorn::Context::DestroyInstance();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TitleDeckInitWithDefaults)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
