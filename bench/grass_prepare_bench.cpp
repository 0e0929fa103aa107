// One grass frame preparation for 8 cached placements on the headless device, from the gates through
// the surface lighting recording, the static set, the motion history and the frame selection to the
// uploads. Manual time covers `Prepare` alone, not the command buffer's submission.

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "bench_grass_field.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;

// The decoded texture, the eight fields and the settings' source rule are all given this value,
// which is what links them. Change it here and not at one of its uses.
constexpr std::uint64_t kTexture = 0x7E;
// The fields are published under this frame number and `Prepare` receives the same one in every
// iteration, so the frame never advances during a run.
constexpr std::uint64_t kFrame = 30;

void BM_PrepareEightPlacements(benchmark::State& state) {
    tavro_test::PrepareGpuTestEnvironment();
    tavro_test::VulkanTestOptions options;
    options.validation = false;
    options.maintenance4 = true;
    tavro_test::VulkanTestContext context(options);
    Fast::Renderer::CachedPassShaderCompiler compiler;
    InteractiveGrassPass pass;
    pass.Implementation().placementCache.builder.SetCacheDirectory({});
    // A failed start is reported and leaves before either shared singleton is touched, so there is
    // nothing to clear on this path.
    if (!pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                         VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE)) {
        state.SkipWithError("the grass pass did not initialise");
        return;
    }
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    GrassTextureSourceCache& textures = GrassTextureSourceCache::Instance();
    // The bridge and the texture cache are process-wide instances. They are emptied here and again
    // at the end, so the run starts with its own entries alone and leaves none behind.
    bridge.Clear();
    textures.Clear();
    // 4 x 4 texels of four bytes make the 64 bytes passed here, every one 0xFF.
    textures.ObserveDecoded(kTexture, 4, 4, std::vector<std::uint8_t>(64, 0xFF));
    // Keys 1 to 8 give eight separate fields. The placement check after the loop expects exactly
    // this number, so the two must change together.
    for (std::uint64_t key = 1; key <= 8; ++key) bridge.Publish(grass_bench::Field(key, kFrame, kTexture));

    InteractiveGrassSettings settings;
    settings.Quality = GrassQuality::Medium;
    settings.Budget.MaxInstancesPerRoom = 40000;
    settings.Budget.DrawDistance = 4000.0f;
    settings.Sources.resize(1);
    settings.Sources[0].RuleId = 1;
    settings.Sources[0].Target.Rgba8Hash = kTexture;
    const ToonSurfaceParameters toon;
    Fast::Renderer3ds::PicaPerspectiveCameraState camera;
    camera.has_camera = true;
    camera.eye = {5000, 300, -1000};
    camera.target = {5000, 0, 500};
    // This is the identity matrix, so clip coordinates equal world coordinates. It is not derived
    // from the eye and target above, which are set on their own.
    camera.world_to_clip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The plan comes from a graph that asks for interactive grass, and is built once so that its
    // cost stays outside the loop.
    const EffectGeometryProviderPlan plan = BuildEffectGeometryProviderPlan(
        BuildPicaExtensionGraph({.interactive_grass = true}), PicaExtensionPassName(PicaExtensionPass::InteractiveGrass));
    const NriDirectionalShadowHistorySnapshot history;

    for (auto _ : state) {
        VkCommandBuffer commandBuffer = context.BeginOneTimeCommands();
        const auto start = std::chrono::steady_clock::now();
        pass.Prepare(commandBuffer, 400, 240, camera, settings, toon, {}, kFrame, 0xA, 1, 0, plan, history,
                     {0.0f, 0.0f}, false, true, nullptr);
        // The clock is read before the command buffer is ended. `SetIterationTime` takes seconds,
        // which a `duration<double>` holds by default.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        context.EndOneTimeCommands(commandBuffer);
    }
    // Read once after the loop, so the counters show the telemetry as it stands at that point and
    // not an average over the iterations.
    const GrassRenderTelemetrySnapshot snapshot = GrassRenderTelemetry::Instance().Snapshot();
    state.counters["placements"] = static_cast<double>(snapshot.placements);
    state.counters["status"] = static_cast<double>(static_cast<std::uint8_t>(snapshot.status));
    // With fewer fields placed, `Prepare` would have had less work and the time would not be
    // comparable, so the run is marked as an error.
    if (snapshot.placements != 8) state.SkipWithError("not every field was placed");
    // The builder belongs to the pass, so it is brought to rest before the pass shuts down.
    pass.Implementation().placementCache.builder.WaitForIdle();
    pass.Shutdown();
    bridge.Clear();
    textures.Clear();
}
// Without `UseManualTime` the library would ignore the times set in the loop and report its own,
// submission included.
BENCHMARK(BM_PrepareEightPlacements)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
