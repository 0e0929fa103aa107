// Writing and reading the "Graphics" document: the settings pages compare documents at every
// settings revision. A value with 256 reflection rules, the longest list the document holds today.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"

namespace {

using Fast::Tavro::GraphicsPreset;
using Fast::Tavro::GraphicsSettings;
using Fast::Tavro::ReflectionMaterialProfile;
using Fast::Tavro::ReflectionMaterialRule;

// Returns default settings under the Custom preset with 256 reflection rules appended in index
// order. Both benchmarks below start from this value, so the write and read times refer to the
// same rule list.
GraphicsSettings WithReflectionRules() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    for (std::uint32_t i = 0; i < 256; ++i) {
        ReflectionMaterialRule rule;
        rule.RuleId = i + 1;
        // The multiplier is odd, so under 64-bit wraparound i + 1 = 1 to 256 gives 256 different
        // hashes, none of them zero.
        rule.Target.ContentHash = 0xc2b2ae3d27d4eb4full * (i + 1);
        rule.Target.Width = 64;
        rule.Target.Height = 32;
        // Cycles through the profile values 0 to 3, 64 rules each; i = 5 gets value 1.
        rule.Profile = static_cast<ReflectionMaterialProfile>(i % 4);
        settings.Effects.Reflections.Materials.push_back(rule);
    }
    return settings;
}

void BM_SerializeGraphicsSettings(benchmark::State& state) {
    const GraphicsSettings settings = WithReflectionRules();
    for (auto _ : state) {
        nlohmann::json document = Fast::Tavro::SerializeGraphicsSettings(settings);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_SerializeGraphicsSettings)->Unit(benchmark::kMicrosecond);

// The document is written once before the loop, so only reading is timed. That includes
// constructing the default settings passed as the second argument, a new temporary in each pass.
void BM_DeserializeGraphicsSettings(benchmark::State& state) {
    const nlohmann::json document = Fast::Tavro::SerializeGraphicsSettings(WithReflectionRules());
    for (auto _ : state) {
        Fast::Tavro::GraphicsSettingsLoadResult result =
            Fast::Tavro::DeserializeGraphicsSettings(document, GraphicsSettings{});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DeserializeGraphicsSettings)->Unit(benchmark::kMicrosecond);

}  // namespace
