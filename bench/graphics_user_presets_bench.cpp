// What the settings window's question "which user preset is active" costs right after a settings
// change (the cached answer is dropped, so every preset is compared by document), with 20 user
// presets and full rule lists (256 sources and 256 masks of 16 rectangles in both grass blocks, 256
// reflection rules); and the cached answer when nothing changed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "full_graphics_settings.h"

namespace {

using namespace Fast::Tavro;

std::unique_ptr<GraphicsSettingsRuntime> RuntimeWithPresets(GraphicsSettings& current) {
    static const GraphicsSettingsPersistencePortSlot kEmptySlot;  // no port: presets stay in memory
    auto runtime = std::make_unique<GraphicsSettingsRuntime>(
        [](const char*) { return std::optional<std::string>(); }, [] { return std::uint64_t{1000}; },
        kEmptySlot);
    current.Preset = GraphicsPreset::Custom;
    tavro_bench::FillRuleLists(current);
    for (int i = 0; i < 20; ++i) {
        current.Camera.FovMultiplier = 1.0f + 0.01f * static_cast<float>(i);
        runtime->Apply(current, false);
        runtime->SaveUserPreset("Preset " + std::to_string(i));
    }
    return runtime;
}

void BM_ActiveUserPresetAfterAChange(benchmark::State& state) {
    GraphicsSettings current;
    const auto runtime = RuntimeWithPresets(current);
    // Alternating between two values that match no preset, so every call compares all 20.
    GraphicsSettings a = runtime->Snapshot();
    GraphicsSettings b = a;
    a.Camera.FovMultiplier = 1.5f;
    b.Camera.FovMultiplier = 1.6f;
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        runtime->Apply(flip ? a : b, false);
        flip = !flip;
        state.ResumeTiming();
        benchmark::DoNotOptimize(runtime->ActiveUserPreset());
    }
    state.SetLabel("20 presets, full rule lists");
}
BENCHMARK(BM_ActiveUserPresetAfterAChange)->Unit(benchmark::kMicrosecond);

void BM_ActiveUserPresetCached(benchmark::State& state) {
    GraphicsSettings current;
    const auto runtime = RuntimeWithPresets(current);
    benchmark::DoNotOptimize(runtime->ActiveUserPreset());
    for (auto _ : state) benchmark::DoNotOptimize(runtime->ActiveUserPreset());
}
BENCHMARK(BM_ActiveUserPresetCached)->Unit(benchmark::kMicrosecond);

}  // namespace
