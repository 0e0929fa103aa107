// ns per observed block entry at a pc that is no UI contract (every observed block entry pays it) and
// us per top-screen gameplay HUD build over the interface-state fixture image, which includes the
// HUD's own second state capture.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "lifecycle_bridge_fixture.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"

namespace {

using TavroNativeGame::TavroNativeUiLifecycleBridge;

// The fixture script writes the image into a folder of its own for this run.
const std::string& FixtureDir() {
    static const std::string dir = [] {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "ui_lifecycle_bridge_bench";
        const std::string command = std::string(TAVRO_PYTHON3) + " " + TAVRO_UI_STATE_SCRIPT + " " + path.string();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot write the fixture image");
        return path.string();
    }();
    return dir;
}

void BM_ObserveNonContractEntry(benchmark::State& state) {
    TavroNativeGame::test::LifecycleBridgeImage image(FixtureDir());
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.BeginHostFrame(1);
    std::uint32_t pc = 0x00100000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bridge.ObserveGuestEntry(pc));
        pc += 4;
        if (pc > 0x00200000) pc = 0x00100000;
    }
    if (bridge.Stats().matched_entries != 0) state.SkipWithError("a pc matched a contract");
}
BENCHMARK(BM_ObserveNonContractEntry);

void BM_BuildTopScreenGameplayHud(benchmark::State& state) {
    TavroNativeGame::test::LifecycleBridgeImage image(FixtureDir());
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    std::size_t primitives = 0;
    for (auto _ : state) {
        const auto list = bridge.BuildTopScreenPresentation(tavro::ui::UiSubsystem::GameplayHud);
        primitives = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    if (primitives == 0) state.SkipWithError("the fixture HUD is empty");
    state.counters["primitives"] = static_cast<double>(primitives);
}
BENCHMARK(BM_BuildTopScreenGameplayHud)->Unit(benchmark::kMicrosecond);

}  // namespace
