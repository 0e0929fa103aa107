// Cost of the frame start's settings step with unchanged settings: the rendering snapshot of the
// process's settings runtime, the history comparisons, the feature flags and requests, and the cached
// effect graph (compiled once, in the first frame). No device is needed.

#include <benchmark/benchmark.h>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast {

struct GfxRenderingAPIVulkanTestAccess {
    static void PrepareFrameSettings(GfxRenderingAPIVulkan& r) { r.PrepareFrameSettings(); }
    static const FrameSettingsStep& FrameSettings(GfxRenderingAPIVulkan& r) { return *r.mFrameSettings; }
};

namespace {

void RunFrames(benchmark::State& state) {
    GfxRenderingAPIVulkan renderer(nullptr);
    GfxRenderingAPIVulkanTestAccess::PrepareFrameSettings(renderer);
    for (auto _ : state) {
        GfxRenderingAPIVulkanTestAccess::PrepareFrameSettings(renderer);
        benchmark::DoNotOptimize(GfxRenderingAPIVulkanTestAccess::FrameSettings(renderer).jitter);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["graph_passes"] =
        static_cast<double>(GfxRenderingAPIVulkanTestAccess::FrameSettings(renderer).graph.passes.size());
}

// The default look: nothing requested, an empty graph.
void BM_FrameSettingsDefault(benchmark::State& state) {
    RunFrames(state);
}
BENCHMARK(BM_FrameSettingsDefault)->Unit(benchmark::kNanosecond);

// An enhanced look with TAA, ambient occlusion and reflections: a non-empty graph kept across frames.
void BM_FrameSettingsEnhanced(benchmark::State& state) {
    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    for (unsigned id = 0; id < Tavro::kGraphicsCapabilityCount; ++id) {
        runtime.SetCapability(static_cast<Tavro::GraphicsCapability>(id), true, {});
    }
    Tavro::GraphicsSettings settings = runtime.Snapshot();
    settings.Preset = Tavro::GraphicsPreset::Custom;
    settings.AA.Mode = Tavro::AntiAliasingMode::TAA;
    settings.Effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
    settings.Effects.Reflections.Mode = Tavro::ReflectionMode::HiZ;
    runtime.Apply(settings, false);
    RunFrames(state);
    runtime.Apply(Tavro::GraphicsSettings{}, false);
}
BENCHMARK(BM_FrameSettingsEnhanced)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace Fast
