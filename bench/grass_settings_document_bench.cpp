// µs per decode of a "Graphics" document whose two grass blocks hold 256 sources (16 rectangles
// each) and 256 masks each: every mask element is merged over the written default mask before it
// is read. Decoding without normalisation isolates the readers from the validator.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"

namespace {

using Fast::Tavro::GraphicsSettings;
using Fast::Tavro::InteractiveGrassSettings;

void FillGrass(InteractiveGrassSettings& grass) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        Fast::Tavro::GrassPlacementRule source;
        source.RuleId = i + 1;
        source.Target.Rgba8Hash = 0x9e3779b97f4a7c15ull * (i + 1);
        source.Target.Width = 256;
        source.Target.Height = 128;
        source.ActiveRects.assign(16, {0.25f, 0.25f, 0.75f, 0.75f});
        grass.Sources.push_back(source);

        Fast::Tavro::GrassMaskRule mask;
        mask.Rule.RuleId = i + 1;
        mask.Rule.Target.Rgba8Hash = 0xc2b2ae3d27d4eb4full * (i + 1);
        mask.Rule.Target.Width = 64;
        mask.Rule.Target.Height = 64;
        mask.Rule.ActiveRects.assign(16, {0.25f, 0.25f, 0.75f, 0.75f});
        grass.Masks.push_back(mask);
    }
}

nlohmann::json Document() {
    GraphicsSettings settings;
    FillGrass(settings.Grass);
    FillGrass(settings.GrassSavedPreset);
    return Fast::Tavro::SerializeGraphicsSettings(settings);
}

void BM_DecodeFullGrassDocument(benchmark::State& state) {
    const nlohmann::json document = Document();
    for (auto _ : state) {
        Fast::Tavro::GraphicsSettingsLoadResult result =
            Fast::Tavro::DeserializeGraphicsSettingsFields(document, GraphicsSettings{});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DecodeFullGrassDocument)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndNormaliseFullGrassDocument(benchmark::State& state) {
    const nlohmann::json document = Document();
    for (auto _ : state) {
        Fast::Tavro::GraphicsSettingsLoadResult result =
            Fast::Tavro::DeserializeGraphicsSettings(document, GraphicsSettings{});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DecodeAndNormaliseFullGrassDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
