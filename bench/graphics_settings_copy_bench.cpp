// Copying the graphics settings, the cost of the per-frame snapshot the renderer takes: a value full
// of rules (256 sources and 256 masks of 16 rectangles in both grass blocks, 256 reflection rules)
// and the default value.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fast/tavro/settings/graphics_settings.h"

namespace {

using Fast::Tavro::GraphicsSettings;
using Fast::Tavro::GrassMaskRule;
using Fast::Tavro::GrassPlacementRule;
using Fast::Tavro::InteractiveGrassSettings;
using Fast::Tavro::ReflectionMaterialRule;

void FillGrass(InteractiveGrassSettings& grass) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        GrassPlacementRule source;
        source.RuleId = i + 1;
        source.Target.AssetName = "stage/field/grass_source_" + std::to_string(i);
        source.Target.Rgba8Hash = 0x9e3779b97f4a7c15ull * (i + 1);
        grass.Sources.push_back(source);

        GrassMaskRule mask;
        mask.Rule.RuleId = i + 1;
        mask.Rule.Target.AssetName = "stage/field/overlay_mask_" + std::to_string(i);
        mask.Rule.ActiveRects.assign(16, {0.25f, 0.25f, 0.75f, 0.75f});
        grass.Masks.push_back(mask);
    }
}

// The largest value the renderer takes a snapshot of every frame.
GraphicsSettings FullSettings() {
    GraphicsSettings settings;
    FillGrass(settings.Grass);
    FillGrass(settings.GrassSavedPreset);
    for (std::uint32_t i = 0; i < 256; ++i) {
        ReflectionMaterialRule rule;
        rule.RuleId = i + 1;
        rule.Target.ContentHash = 0xc2b2ae3d27d4eb4full * (i + 1);
        settings.Effects.Reflections.Materials.push_back(rule);
    }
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
