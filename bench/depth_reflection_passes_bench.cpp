// The depth and reflection passes on the software Vulkan device without validation, one 1280x720 frame
// recorded, submitted and waited for: the Hi-Z pyramid with GTAO, the reflection IBL in its steady state
// (nothing to record), the material resolve, and the Hi-Z reflections; the Hi-Z pyramid with GTAO
// once more with GTAO's reach, the reduction behind the page's line on what it can shade.

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_skip.h"
#include "bench_effect_pass_device.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/depth/hiz_pyramid.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"
#include "fast/tavro/effects/reflections/pica_reflection_environment.h"
#include "fast/tavro/interop/passes/ambient_occlusion_pass.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/hiz_depth_pyramid_pass.h"
#include "fast/tavro/interop/passes/hiz_reflection_pass.h"
#include "fast/tavro/interop/passes/reflection_ibl_pass.h"
#include "fast/tavro/interop/passes/reflection_material_resolve_pass.h"
#include "fast/tavro/settings/effects_settings.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;

// Measures GPU effect passes by recording a whole frame per iteration through BenchRecordFrame,
// except for the reflection IBL, whose Execute call is timed alone. Each pass benchmark follows
// the same path: create a device, skip if a needed format is missing, initialize and configure the
// passes, loop, then shut the passes down. Plan and Barriers describe one common set of output
// images, and all input images share this size. Missing formats count as a skip, while a pass that
// fails to start is reported as an error with its reasons.
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

using BenchDevice = BenchEffectPassDevice;

// A pass that does not start on a device with every format it needs is an error, with the reasons given.
void FailToStart(benchmark::State& state, const std::string& what, std::initializer_list<std::string> reasons) {
    // Empty reasons are left out, so the caller can hand over the reason of each pass and of the
    // arena without knowing which one failed. With one non-empty reason the text reads "Hi-Z or
    // GTAO did not start: reason".
    std::string message = what + " did not start";
    for (const std::string& reason : reasons) {
        if (!reason.empty()) message += ": " + reason;
    }
    state.SkipWithError(message.c_str());
}

// One plan serves all the benchmarks that use the arena, so a benchmark may leave some of these
// outputs unused: the material resolve takes only ReflectionOutput. An output that a pass looks up
// with arena.Find has to be listed here, because the callers dereference the result without
// testing it.
EffectTransientAllocationPlan Plan() {
    return BenchOutputPlan({{EffectResource::HiZPyramid, VK_FORMAT_R32_SFLOAT, ResolveHiZMipCount(kWidth, kHeight)},
                            {EffectResource::AmbientOcclusionOutput, VK_FORMAT_R32_SFLOAT},
                            {EffectResource::ReflectionOutput, VK_FORMAT_R16G16B16A16_SFLOAT}},
                           kWidth, kHeight);
}

// Names the same three resources as Plan. A resource added to one list belongs in the other too.
EffectPassBarrierPlan Barriers() {
    return BenchOutputBarriers(
        {EffectResource::HiZPyramid, EffectResource::AmbientOcclusionOutput, EffectResource::ReflectionOutput});
}

// Depth 0.5, view-facing covered normals, and mid-grey elsewhere.
VkImage Image(BenchDevice& device, VkFormat format, std::size_t texelBytes, std::uint8_t fill) {
    return device.Image(kWidth, kHeight, format, texelBytes, fill);
}

Fast::Renderer3ds::PicaPerspectiveCameraState Camera() {
    Fast::Renderer3ds::PicaPerspectiveCameraState camera;
    // The same 1 and 100 are passed as literals to hiz.Execute and are worked into the projection
    // below, so the three places have to change together.
    camera.near = 1.0f;
    camera.far = 100.0f;
    // Depth runs from 0 at the near plane to 1 at the far plane. With z = -1, clip z is 100/99 -
    // 100/99 = 0; with z = -100 it is 10000/99 - 100/99 = 100, and dividing by w = 100 gives 1.
    // The 1.78 is the 1280/720 aspect ratio, rounded.
    camera.projection = {1.0f, 0, 0, 0, 0, 1.78f, 0, 0, 0, 0, -100.0f / 99.0f, -1.0f, 0, 0, -100.0f / 99.0f, 0};
    return camera;
}

// With reach: GTAO's frame and the reduction behind its page's line (the nearest surface it shades);
// with reachAlone, one frame of GTAO first and then frames of the reduction alone.
void HiZAndGtaoFrame(benchmark::State& state, bool reach, bool reachAlone = false) {
    // The device is declared before the passes, so it is destroyed after them.
    BenchDevice device;
    HiZDepthPyramidPass hiz;
    AmbientOcclusionPass gtao;
    if (bench_skip::SkipWithout(state, device.MissingSampledStorage({VK_FORMAT_R32_SFLOAT, VK_FORMAT_R16G16_SFLOAT,
                                                                     VK_FORMAT_R32G32_SFLOAT}))) {
        return;
    }
    const VkImage depth = Image(device, VK_FORMAT_R32_SFLOAT, 4, 0x3F);
    const VkImage normals = Image(device, VK_FORMAT_R8G8B8A8_UNORM, 4, 0xC0);
    // The order of this chain matters, because || stops at the first failure: the arena is
    // configured before Find is dereferenced, and each pass is initialized before it is
    // configured. GTAO is bound to the depth image itself, not to the pyramid.
    if (!device.arena.Configure(Plan()) ||
        !hiz.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !gtao.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !hiz.Configure(*device.arena.Find(EffectResource::HiZPyramid), depth, VK_FORMAT_R32_SFLOAT) ||
        !gtao.Configure(*device.arena.Find(EffectResource::AmbientOcclusionOutput), depth, VK_FORMAT_R32_SFLOAT,
                        normals, VK_FORMAT_R8G8B8A8_UNORM)) {
        FailToStart(state, "Hi-Z or GTAO",
                    {hiz.UnavailableReason(), gtao.UnavailableReason(), device.arena.UnavailableReason()});
        return;
    }
    EffectsSettings settings;
    settings.AO.Mode = AmbientOcclusionMode::GTAO;
    const EffectPassBarrierPlan barriers = Barriers();
    // Returns false as soon as one step fails, so GTAO is not recorded after a failed pyramid, and
    // the reduction runs only when reach is set and GTAO succeeded.
    const auto frame = [&](VkCommandBuffer commandBuffer) {
        return hiz.Execute(commandBuffer, 0, 1.0f, 100.0f, DepthConvention::Standard, barriers) &&
               gtao.Execute(0, Camera(), false, settings, barriers, PicaSurfaceCoordinates{0}) &&
               (!reach || gtao.RecordNearestDepth(0) != nullptr);
    };
    // This full frame runs ahead of the loop, so its cost stays out of the timing of the
    // reduction.
    if (reachAlone && !BenchRecordFrame(device, frame)) {
        state.SkipWithError("execution failed");
        return;
    }
    for (auto _ : state) {
        const bool ok = reachAlone ? BenchRecordFrame(device, [&](VkCommandBuffer) {
            return gtao.RecordNearestDepth(0) != nullptr;
        })
                                   : BenchRecordFrame(device, frame);
        if (!ok) {
            state.SkipWithError("execution failed");
            // SkipWithError does not leave a range-based benchmark loop by itself, so the break is
            // needed. Falling out of the loop also lets the Shutdown calls below run.
            break;
        }
    }
    gtao.Shutdown();
    hiz.Shutdown();
}
void BM_HiZAndGtaoFrame1280x720(benchmark::State& state) { HiZAndGtaoFrame(state, false); }
BENCHMARK(BM_HiZAndGtaoFrame1280x720)->Unit(benchmark::kMillisecond);

void BM_HiZAndGtaoReachFrame1280x720(benchmark::State& state) { HiZAndGtaoFrame(state, true); }
BENCHMARK(BM_HiZAndGtaoReachFrame1280x720)->Unit(benchmark::kMillisecond);

// The reduction's cost can be read in two ways: as the reach frame minus the plain frame, or as
// this result minus BM_EmptyFrame, since this one also pays for a submission and a wait on each
// iteration.
void BM_GtaoReach1280x720(benchmark::State& state) { HiZAndGtaoFrame(state, true, true); }
BENCHMARK(BM_GtaoReach1280x720)->Unit(benchmark::kMillisecond);

// A frame that records nothing: what the submission and the wait cost the frames above.
void BM_EmptyFrame(benchmark::State& state) {
    BenchDevice device;
    for (auto _ : state) {
        // The callback returns true to report success; a false would end the run as a failed
        // frame.
        if (!BenchRecordFrame(device, [](VkCommandBuffer) { return true; })) {
            state.SkipWithError("execution failed");
            break;
        }
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// The profile does not change: each frame compares one signature and records nothing.
void BM_ReflectionIblSteadyState(benchmark::State& state) {
    BenchDevice device;
    ReflectionIblPass ibl;
    ReflectionEnvironmentProfile profile;
    profile.valid = true;
    // The signature is computed from the profile, so it comes after the last field is set.
    profile.signature = ProfileSignature(profile);
    if (bench_skip::SkipWithout(state, device.MissingSampledStorage({VK_FORMAT_R16G16B16A16_SFLOAT,
                                                                     VK_FORMAT_R16G16_SFLOAT}))) {
        return;
    }
    // The first Execute runs in a complete frame before timing, so the profile has already been
    // handled once when the loop starts and later calls find the same signature.
    if (!ibl.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !BenchRecordFrame(device, [&](VkCommandBuffer) { return ibl.Execute(0, profile); })) {
        FailToStart(state, "reflection IBL", {ibl.UnavailableReason()});
        return;
    }
    // A single command buffer stays open across the whole loop. Only the Execute call is timed,
    // with no submission or wait, which is why this benchmark keeps the default time unit instead
    // of milliseconds.
    VkCommandBuffer commandBuffer = device.vulkan->BeginOneTimeCommands();
    // Execute receives the frame index 0 and no command buffer, so the context has to be told
    // beforehand which buffer belongs to that index.
    device.context.WrapFrameCommandBuffer(0, commandBuffer);
    for (auto _ : state) benchmark::DoNotOptimize(ibl.Execute(0, profile));
    device.vulkan->EndOneTimeCommands(commandBuffer);
    ibl.Shutdown();
}
BENCHMARK(BM_ReflectionIblSteadyState);

void BM_MaterialResolveFrame1280x720(benchmark::State& state) {
    BenchDevice device;
    ReflectionIblPass ibl;
    ReflectionMaterialResolvePass resolve;
    const VkImage radiance = Image(device, VK_FORMAT_R16G16B16A16_SFLOAT, 8, 0x30);
    const VkImage normals = Image(device, VK_FORMAT_R8G8B8A8_UNORM, 4, 0xC0);
    const VkImage material = Image(device, VK_FORMAT_R8G8B8A8_UNORM, 4, 0x7F);
    ReflectionEnvironmentProfile profile;
    profile.signature = ProfileSignature(profile);
    if (bench_skip::SkipWithout(state, device.MissingSampledStorage({VK_FORMAT_R32_SFLOAT,
                                                                     VK_FORMAT_R16G16B16A16_SFLOAT,
                                                                     VK_FORMAT_R16G16_SFLOAT}))) {
        return;
    }
    // The last link runs one IBL frame during set-up, because the resolve in the loop reads
    // ibl.BrdfImage(). Putting it here also keeps that work out of the measured frames.
    if (!device.arena.Configure(Plan()) ||
        !ibl.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !resolve.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !resolve.Configure(*device.arena.Find(EffectResource::ReflectionOutput)) ||
        !BenchRecordFrame(device, [&](VkCommandBuffer) { return ibl.Execute(0, profile); })) {
        FailToStart(state, "the material resolve",
                    {ibl.UnavailableReason(), resolve.UnavailableReason(), device.arena.UnavailableReason()});
        return;
    }
    const EffectPassBarrierPlan barriers = Barriers();
    for (auto _ : state) {
        const bool ok = BenchRecordFrame(device, [&](VkCommandBuffer) {
            // Each image is followed by its format, and the pair has to agree with the format
            // given to Image when it was created.
            return resolve.Execute(0, radiance, VK_FORMAT_R16G16B16A16_SFLOAT, normals, VK_FORMAT_R8G8B8A8_UNORM,
                                   material, VK_FORMAT_R8G8B8A8_UNORM, ibl.BrdfImage(), VK_FORMAT_R16G16_SFLOAT,
                                   Camera(), 0.0f, barriers, PicaSurfaceCoordinates{0}, {});
        });
        if (!ok) {
            state.SkipWithError("execution failed");
            break;
        }
    }
    // The resolve goes first, since it reads an image that belongs to the IBL pass.
    resolve.Shutdown();
    ibl.Shutdown();
}
BENCHMARK(BM_MaterialResolveFrame1280x720)->Unit(benchmark::kMillisecond);

void BM_HiZReflectionFrame1280x720(benchmark::State& state) {
    BenchDevice device;
    HiZDepthPyramidPass hiz;
    HiZReflectionPass ssr;
    const VkImage depth = Image(device, VK_FORMAT_R32_SFLOAT, 4, 0x3F);
    const VkImage color = Image(device, VK_FORMAT_R16G16B16A16_SFLOAT, 8, 0x30);
    const VkImage normals = Image(device, VK_FORMAT_R8G8B8A8_UNORM, 4, 0xC0);
    const VkImage material = Image(device, VK_FORMAT_R8G8B8A8_UNORM, 4, 0x7F);
    if (bench_skip::SkipWithout(state,
                                device.MissingSampledStorage({VK_FORMAT_R32_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT}))) {
        return;
    }
    // hiz.Configure has to come before ssr.Configure, which is handed the pyramid's output image.
    if (!device.arena.Configure(Plan()) ||
        !hiz.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !ssr.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !hiz.Configure(*device.arena.Find(EffectResource::HiZPyramid), depth, VK_FORMAT_R32_SFLOAT) ||
        !ssr.Configure(*device.arena.Find(EffectResource::ReflectionOutput), color, VK_FORMAT_R16G16B16A16_SFLOAT,
                       hiz.OutputImage(), VK_FORMAT_R32_SFLOAT, normals, VK_FORMAT_R8G8B8A8_UNORM, material,
                       VK_FORMAT_R8G8B8A8_UNORM)) {
        FailToStart(state, "Hi-Z reflections",
                    {hiz.UnavailableReason(), ssr.UnavailableReason(), device.arena.UnavailableReason()});
        return;
    }
    EffectsSettings settings;
    settings.Reflections.Mode = ReflectionMode::HiZ;
    const EffectPassBarrierPlan barriers = Barriers();
    const HiZWaterUniforms water{};
    std::uint64_t frame = 0;
    for (auto _ : state) {
        const bool ok = BenchRecordFrame(device, [&](VkCommandBuffer commandBuffer) {
            // The pyramid is rebuilt in each frame before the reflections that use it, so the
            // result covers both passes. The frame number is incremented before use, giving 1, 2,
            // 3 and so on, and does not advance when the pyramid step fails.
            return hiz.Execute(commandBuffer, 0, 1.0f, 100.0f, DepthConvention::Standard, barriers) &&
                   ssr.Execute(commandBuffer, 0, hiz.MipCount(), Camera(), settings, barriers, std::nullopt, water,
                               nullptr, ++frame);
        });
        if (!ok) {
            state.SkipWithError("execution failed");
            break;
        }
    }
    ssr.Shutdown();
    hiz.Shutdown();
}
BENCHMARK(BM_HiZReflectionFrame1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
