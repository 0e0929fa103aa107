// Copying the graphics settings, the cost of the per-frame snapshot the renderer takes: a value full
// of rules (256 sources and 256 masks of 16 rectangles in both grass blocks, 256 reflection rules)
// and the default value.

#include <benchmark/benchmark.h>

#include "fast/tavro/settings/graphics_settings.h"
#include "full_graphics_settings.h"

namespace {

using Fast::Tavro::GraphicsSettings;

// The largest value the renderer takes a snapshot of every frame.
GraphicsSettings FullSettings() {
    GraphicsSettings settings;
    tavro_bench::FillRuleLists(settings);
    settings.TexturePacks.Razizi.LoadDirectory = "C:/Users/player/Documents/texture packs/load";
    settings.TexturePacks.Razizi.DumpDirectory = "C:/Users/player/Documents/texture packs/dump";
    return settings;
}

void BM_CopyFullGraphicsSettings(benchmark::State& state) {
    const GraphicsSettings source = FullSettings();
    for (auto _ : state) {
        GraphicsSettings copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyFullGraphicsSettings);

void BM_CopyDefaultGraphicsSettings(benchmark::State& state) {
    const GraphicsSettings source;
    for (auto _ : state) {
        GraphicsSettings copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyDefaultGraphicsSettings);

}  // namespace
