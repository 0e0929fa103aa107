// What the renderer's per-frame calls into the graphics settings runtime cost: SnapshotForRendering
// alone and the whole per-frame call sequence, with full rule lists (256 sources and 256 masks of
// 16 rectangles in both grass blocks, 256 reflection rules) and an enabled scene environment, and
// with the default settings.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "full_graphics_settings.h"

namespace {

using namespace Fast::Tavro;

GraphicsSettings FullSettings() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    settings.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
    settings.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
    tavro_bench::FillRuleLists(settings);
    return settings;
}

std::unique_ptr<GraphicsSettingsRuntime> MakeRuntime(bool full) {
    static const GraphicsSettingsPersistencePortSlot kEmptySlot;
    auto runtime = std::make_unique<GraphicsSettingsRuntime>(
        [](const char*) { return std::optional<std::string>(); }, [] { return std::uint64_t{1000}; },
        kEmptySlot);
    for (unsigned id = 0; id < kGraphicsCapabilityCount; ++id) {
        runtime->SetCapability(static_cast<GraphicsCapability>(id), true, "");
    }
    if (full) {
        runtime->Apply(FullSettings(), false);
        Fast::Renderer3ds::PicaEnvironmentLighting environment;
        environment.enabled = true;
        environment.placedLightCount = 16;
        runtime->PublishSceneEnvironment(environment);
    }
    return runtime;
}

void BM_SnapshotForRendering(benchmark::State& state) {
    const auto runtime = MakeRuntime(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runtime->SnapshotForRendering());
    }
    state.SetLabel(state.range(0) != 0 ? "full rule lists" : "defaults");
}
BENCHMARK(BM_SnapshotForRendering)->Arg(1)->Arg(0);

// The renderer's calls of one frame, in its order.
void BM_PerFrameCallSequence(benchmark::State& state) {
    const auto runtime = MakeRuntime(state.range(0) != 0);
    GraphicsDisplayMetrics metrics;
    metrics.OutputWidth = 1920;
    metrics.OutputHeight = 1080;
    for (auto _ : state) {
        runtime->TickPresentation();
        benchmark::DoNotOptimize(runtime->Snapshot());
        benchmark::DoNotOptimize(runtime->PresentationStatus());
        runtime->SetCapability(GraphicsCapability::Mxao, true, "");
        benchmark::DoNotOptimize(runtime->SnapshotForRendering());
        benchmark::DoNotOptimize(runtime->Capabilities());
        runtime->PublishDisplayMetrics(metrics);
    }
    state.SetLabel(state.range(0) != 0 ? "full rule lists" : "defaults");
}
BENCHMARK(BM_PerFrameCallSequence)->Arg(1)->Arg(0);

}  // namespace
