// The temporal passes on the software Vulkan device without validation, one 1280x720 frame recorded,
// submitted and waited for: motion vectors followed by TAA, and the upscaler's preparation (inputs turned
// upright, guides resampled, the upright result turned back).

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "bench_effect_pass_device.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/motion_vector_pass.h"
#include "fast/tavro/interop/passes/temporal_aa_pass.h"
#include "fast/tavro/interop/passes/upscaler_guide_pass.h"
#include "fast/tavro/interop/passes/upscaler_orientation_pass.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

using BenchDevice = BenchEffectPassDevice;

// Lists the two images the motion vector pass writes. The benchmark dereferences the arena's
// lookup of each without a check, so removing an entry here would break that code.
EffectTransientAllocationPlan MotionPlan() {
    return BenchOutputPlan({{EffectResource::MotionVectors, VK_FORMAT_R16G16B16A16_SFLOAT},
                            {EffectResource::ReactiveMask, VK_FORMAT_R16_SFLOAT}},
                           kWidth, kHeight);
}

// One plan covers the outputs of both passes and is handed to each of them. TemporalAaOutput
// appears here although MotionPlan does not allocate it.
EffectPassBarrierPlan Barriers() {
    return BenchOutputBarriers(
        {EffectResource::MotionVectors, EffectResource::ReactiveMask, EffectResource::TemporalAaOutput});
}

void BM_MotionVectorsAndTaaFrame1280x720(benchmark::State& state) {
    BenchDevice device;
    MotionVectorPass motion;
    TemporalAaPass taa;
    // The arena comes first because motion.Configure below takes its images. The first step that
    // fails ends the chain, so later ones do not run on a half-built setup.
    if (!device.arena.Configure(MotionPlan()) ||
        !motion.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !taa.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !taa.Configure(kWidth, kHeight)) {
        state.SkipWithError("temporal passes are unavailable");
        return;
    }
    // The last argument is the texel size of the format in bytes: 4 for one 32-bit float or four
    // 8-bit channels, 8 for four 16-bit floats.
    const VkImage depth = device.Image(kWidth, kHeight, VK_FORMAT_R32_SFLOAT, 4);
    const VkImage material = device.Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM, 4);
    const VkImage rigid = device.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, 8);
    const VkImage color = device.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, 8);
    if (!motion.Configure(*device.arena.Find(EffectResource::MotionVectors),
                          *device.arena.Find(EffectResource::ReactiveMask), depth, VK_FORMAT_R32_SFLOAT, material,
                          VK_FORMAT_R8G8B8A8_UNORM, rigid, VK_FORMAT_R16G16B16A16_SFLOAT)) {
        state.SkipWithError("motion vector configuration failed");
        return;
    }
    TemporalViewState view;
    // Set by hand because no earlier frame exists, so even the first iteration is presented as
    // having history.
    view.history_valid = true;
    // Stepping by 5 visits 0, 5, 10 and 15, the diagonal of a 4x4 matrix held in 16 floats, and
    // sets it to one in both matrices.
    for (int i = 0; i < 16; i += 5) view.inverse_current_world_to_clip[i] = view.previous_world_to_clip[i] = 1.0f;
    Fast::Renderer3ds::PicaPerspectiveCameraState camera;
    camera.near = 1.0f;
    camera.far = 100.0f;
    camera.target = {0.0f, 0.0f, -1.0f};
    // Built once outside the loop, so making the plan is not part of the frame time.
    const EffectPassBarrierPlan barriers = Barriers();
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // Motion runs first because TAA takes its output image as an input. If motion fails, TAA
        // is skipped and the frame number stays as it was; otherwise the numbers passed are 1, 2,
        // 3 and so on.
        const bool ok = BenchRecordFrame(device, [&](VkCommandBuffer commandBuffer) {
            return motion.Execute(commandBuffer, 0, view, camera, DepthConvention{0}, barriers, std::nullopt) &&
                   taa.Execute(commandBuffer, 0, ++frame, color, VK_FORMAT_R16G16B16A16_SFLOAT, motion.OutputImage(),
                               VK_FORMAT_R16G16B16A16_SFLOAT, kWidth, kHeight, true, 0.9f, 0.05f, 0.1f,
                               SceneColorEncoding::Linear, barriers);
        });
        if (!ok) {
            state.SkipWithError("temporal execution failed");
            // Leaving the loop rather than the function lets the Shutdown calls below still run.
            break;
        }
    }
    // Both passes are shut down while the device they were initialized with is still alive, in the
    // reverse of their initialization order.
    taa.Shutdown();
    motion.Shutdown();
}
BENCHMARK(BM_MotionVectorsAndTaaFrame1280x720)->Unit(benchmark::kMillisecond);

// The surface is stored rotated: 720 x 1280 on the surface shows 1280 x 720 upright.
void BM_UpscalerPreparationFrame1280x720(benchmark::State& state) {
    BenchDevice device;
    UpscalerOrientationPass orientation;
    UpscalerGuidePass guides;
    if (!orientation.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !guides.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context)) {
        state.SkipWithError("upscaler passes are unavailable");
        return;
    }
    UpscalerOrientationPass::Inputs inputs;
    // Width and height are swapped on purpose: every input has the stored, rotated size of 720 x
    // 1280, and the orientation pass turns it upright.
    inputs.color = device.Image(kHeight, kWidth, VK_FORMAT_R16G16B16A16_SFLOAT, 8);
    inputs.colorFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    inputs.depth = device.Image(kHeight, kWidth, VK_FORMAT_R32_SFLOAT, 4);
    inputs.depthFormat = VK_FORMAT_R32_SFLOAT;
    inputs.motion = device.Image(kHeight, kWidth, VK_FORMAT_R16G16B16A16_SFLOAT, 8);
    inputs.motionFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    inputs.reactive = device.Image(kHeight, kWidth, VK_FORMAT_R16_SFLOAT, 2);
    inputs.reactiveFormat = VK_FORMAT_R16_SFLOAT;
    inputs.surfaceWidth = kHeight;
    inputs.surfaceHeight = kWidth;
    // Needs both usages because each frame writes it as a storage image and then returns it to
    // shader reading.
    const VkImage output = device.Image(kHeight, kWidth, VK_FORMAT_R16G16B16A16_SFLOAT, 8, 0,
                                        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
    // Makes the image known to the interop context before the loop issues barriers on it. Format,
    // usage and size repeat those it was created with and must stay equal to them.
    device.context.WrapTexture(output, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_TYPE_2D,
                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, kHeight, kWidth, 1, 1, 1);
    ResourceStateTracker outputState;
    // The tracker identifies the image by its handle as an integer and starts it in shader read,
    // the same state each frame ends in, so every iteration records the same two transitions.
    outputState.Commit({reinterpret_cast<std::uint64_t>(output), {}, {ResourceAccess::ShaderRead, 0}});
    for (auto _ : state) {
        // The command buffer goes unnamed because no call in this lambda takes it.
        const bool ok = BenchRecordFrame(device, [&](VkCommandBuffer) {
            // Fresh for each frame and shared by the three orientation calls, from BeginOutput to
            // TurnOutput.
            EffectPassBarrierExecution execution;
            bool done = orientation.BeginOutput(0, kHeight, kWidth, execution) &&
                        orientation.TurnInputs(0, inputs, {0}, execution);
            // These are the turned images, so the size is the upright 1280 x 720, unlike the 720 x
            // 1280 of the inputs. The guides are then resampled to half of that, 640 x 360.
            UpscalerGuidePass::Guides g{orientation.DepthImage(),  VK_FORMAT_R32_SFLOAT,
                                        orientation.MotionImage(), VK_FORMAT_R16G16B16A16_SFLOAT,
                                        orientation.ReactiveImage(), VK_FORMAT_R16_SFLOAT,
                                        kWidth,                    kHeight};
            done = done && guides.Execute(0, g, kWidth / 2, kHeight / 2, {0.001f, -0.002f});
            // The tracker moves on even when an earlier step has failed and the barrier below is
            // skipped. That mismatch is never carried into another frame, since a failure ends the
            // loop.
            const ResourceTransition writable =
                outputState.Transition(reinterpret_cast<std::uint64_t>(output), {ResourceAccess::ComputeStorage, 0});
            // The barrier has to come before TurnOutput, which writes the image as compute storage
            // at the rotated size.
            done = done && NriInteropAccess::CmdTextureBarrier(device.context, 0, output, writable, 0, 0) &&
                   orientation.TurnOutput(0, output, kHeight, kWidth, {0}, execution);
            // Returns the image to the state the tracker started with, so the next iteration
            // begins like the first.
            const ResourceTransition readable =
                outputState.Transition(reinterpret_cast<std::uint64_t>(output), {ResourceAccess::ShaderRead, 0});
            done = done && NriInteropAccess::CmdTextureBarrier(device.context, 0, output, readable, 0, 0);
            return done;
        });
        if (!ok) {
            state.SkipWithError("upscaler preparation failed");
            break;
        }
    }
    // Runs after a failed frame too, in the reverse of the initialization order and before the
    // device goes away.
    guides.Shutdown();
    orientation.Shutdown();
}
BENCHMARK(BM_UpscalerPreparationFrame1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
