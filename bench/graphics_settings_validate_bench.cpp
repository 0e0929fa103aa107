// Validating the graphics settings: the settings pages validate once for every choice they offer,
// every frame. A value with full rule lists (256 grass sources, 256 grass masks, 256 reflection
// rules) against every capability, and the default value against none.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fast/tavro/settings/graphics_settings_service.h"

namespace {

using Fast::Tavro::GraphicsCapabilities;
using Fast::Tavro::GraphicsPreset;
using Fast::Tavro::GraphicsSettings;
using Fast::Tavro::GraphicsSettingsService;
using Fast::Tavro::GrassMaskRule;
using Fast::Tavro::GrassPlacementRule;
using Fast::Tavro::ReflectionMaterialRule;

// Each pass adds one grass source, one grass mask and one reflection rule, so the three lists grow
// together to 256 entries. With 4 rectangles per source and 16 per mask, the value holds 1,024 +
// 4,096 = 5,120 rectangles.
GraphicsSettings FullSettings() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    for (std::uint32_t i = 0; i < 256; ++i) {
        GrassPlacementRule source;
        source.RuleId = i + 1;
        source.Target.AssetName = "stage/field/grass_source_" + std::to_string(i);
        // Multiplying by an odd constant modulo 2^64 keeps the hashes distinct within a list, and
        // starting at i + 1 keeps the first one from being zero. The masks and reflection rules
        // use the same scheme with their own constants.
        source.Target.Rgba8Hash = 0x9e3779b97f4a7c15ull * (i + 1);
        source.ActiveRects.assign(4, {0.25f, 0.25f, 0.75f, 0.75f});
        settings.Grass.Sources.push_back(source);

        GrassMaskRule mask;
        mask.Rule.Target.AssetName = "stage/field/overlay_mask_" + std::to_string(i);
        mask.Rule.Target.Rgba8Hash = 0xbf58476d1ce4e5b9ull * (i + 1);
        mask.Rule.Target.Width = 128;
        mask.Rule.Target.Height = 64;
        mask.Rule.ActiveRects.assign(16, {0.25f, 0.25f, 0.75f, 0.75f});
        settings.Grass.Masks.push_back(mask);

        ReflectionMaterialRule rule;
        rule.RuleId = i + 1;
        rule.Target.ContentHash = 0xc2b2ae3d27d4eb4full * (i + 1);
        settings.Effects.Reflections.Materials.push_back(rule);
    }
    return settings;
}

// Settings and capabilities are built once, so the loop times Validate alone, together with
// destroying the result it returns.
void BM_ValidateFullGraphicsSettings(benchmark::State& state) {
    const GraphicsSettings settings = FullSettings();
    const GraphicsCapabilities capabilities = GraphicsCapabilities::AllAvailable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GraphicsSettingsService::Validate(settings, capabilities));
    }
}
BENCHMARK(BM_ValidateFullGraphicsSettings)->Unit(benchmark::kMicrosecond);

// The lower end of the comparison: empty-handed settings and default capabilities, so the
// difference from the full case is what the rule lists and available features add.
void BM_ValidateDefaultGraphicsSettings(benchmark::State& state) {
    const GraphicsSettings settings;
    const GraphicsCapabilities capabilities;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GraphicsSettingsService::Validate(settings, capabilities));
    }
}
BENCHMARK(BM_ValidateDefaultGraphicsSettings)->Unit(benchmark::kMicrosecond);

}  // namespace
