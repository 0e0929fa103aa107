// The transient image arena and the linear working colour on the software Vulkan device without
// validation: an arena Configure of an unchanged plan (with the heap allocations it makes, expected
// zero), and one 1280x720 linear-colour or composite frame recorded, submitted and waited for.

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "bench_allocation_counter.h"
#include "bench_effect_pass_device.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/linear_scene_color_pass.h"
#include "fast/tavro/interop/passes/scene_composite_pass.h"
#include "fast/tavro/settings/toon_settings.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;

// `count` screen-sized RGBA16F images, each in its own slot.
EffectTransientAllocationPlan ScreenPlan(std::uint32_t count, std::uint32_t width, std::uint32_t height) {
    // Image k is given the resource whose enumerator has the value k. The cast checks no range, so
    // count must stay within the values that EffectResource names.
    std::vector<BenchPassOutput> outputs(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        outputs[k] = {static_cast<EffectResource>(k), VK_FORMAT_R16G16B16A16_SFLOAT};
    }
    return BenchOutputPlan(outputs, width, height);
}

void BM_ArenaConfigureUnchangedPlan(benchmark::State& state) {
    BenchEffectPassDevice device;
    const EffectTransientAllocationPlan plan = ScreenPlan(12, 64, 64);
    // The first Configure meets an arena without this plan and does the real set-up. It stays
    // outside the loop so that each timed call sees a plan already in place.
    if (!device.arena.Configure(plan)) state.SkipWithError(device.arena.UnavailableReason().c_str());
    // Read only after that first Configure, whose own allocations would otherwise be counted.
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) benchmark::DoNotOptimize(device.arena.Configure(plan));
    // An average over all iterations, kept as a fraction so that rare allocations still show: 5
    // allocations in 1000 iterations give 0.005, not 0.
    state.counters["allocations_per_configure"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ArenaConfigureUnchangedPlan);

void BM_LinearSceneColorFrame1280x720(benchmark::State& state) {
    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 720;
    BenchEffectPassDevice device;
    const EffectTransientAllocationPlan plan =
        BenchOutputPlan({{EffectResource::LinearWorkingColor, VK_FORMAT_R16G16B16A16_SFLOAT}}, kWidth, kHeight);
    LinearSceneColorPass pass;
    // The order matters, and the short circuit keeps it: the arena must hold the plan before Find
    // is asked for the image, whose result is dereferenced unchecked, and the pass is initialized
    // before it is configured with that image. The first step that fails stops the rest.
    if (!device.arena.Configure(plan) ||
        !pass.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !pass.Configure(*device.arena.Find(EffectResource::LinearWorkingColor))) {
        state.SkipWithError("linear scene color pass is unavailable");
        return;
    }
    const VkImage source = device.Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM, 4, 128);
    // Names the same resource as the plan above; the two must be changed together. Built once, so
    // its cost is not part of the frame time.
    const EffectPassBarrierPlan barriers = BenchOutputBarriers({EffectResource::LinearWorkingColor});
    for (auto _ : state) {
        // The source, the barriers and the pass are reused by every frame, so an iteration pays
        // for the frame itself and not for creating its resources.
        const bool ok = BenchRecordFrame(device, [&](VkCommandBuffer commandBuffer) {
            return pass.Execute(commandBuffer, 0, source, VK_FORMAT_R8G8B8A8_UNORM, kWidth, kHeight,
                                SceneColorEncoding::Srgb, barriers);
        });
        if (!ok) {
            state.SkipWithError(pass.UnavailableReason().c_str());
            break;
        }
    }
    // Also reached after the break above. The device was declared before the pass and is still
    // alive here.
    pass.Shutdown();
}
BENCHMARK(BM_LinearSceneColorFrame1280x720)->Unit(benchmark::kMillisecond);

// Every effect on: ambient occlusion, global illumination, reflections and the outline.
void BM_SceneCompositeFrame1280x720(benchmark::State& state) {
    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 720;
    BenchEffectPassDevice device;
    const EffectTransientAllocationPlan plan =
        BenchOutputPlan({{EffectResource::SceneCompositeOutput, VK_FORMAT_R16G16B16A16_SFLOAT}}, kWidth, kHeight);
    SceneCompositePass pass;
    // The same chain as in the linear-colour benchmark: arena, then Initialize, then Configure
    // with the image that the arena made for the composite output.
    if (!device.arena.Configure(plan) ||
        !pass.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !pass.Configure(*device.arena.Find(EffectResource::SceneCompositeOutput))) {
        state.SkipWithError("scene composite pass is unavailable");
        return;
    }
    // Parallel lists: element i of one belongs to element i of the other, and the loop below must
    // fill both in step.
    std::vector<VkImage> inputs;
    std::vector<VkFormat> formats;
    for (int i = 0; i < 12; ++i) {
        // The outline geometry guide is an unsigned-integer image.
        const bool unsignedGuide = i == 9;
        // The format goes in first because the next line reads it back through formats.back() to
        // create the matching image. The sizes 4 and 16 agree with the bytes per texel of the two
        // formats.
        formats.push_back(unsignedGuide ? VK_FORMAT_R32G32B32A32_UINT : VK_FORMAT_R8G8B8A8_UNORM);
        inputs.push_back(unsignedGuide ? device.Image(kWidth, kHeight, formats.back(), 16, 0)
                                       : device.Image(kWidth, kHeight, formats.back(), 4, 128));
    }
    const EffectPassBarrierPlan barriers = BenchOutputBarriers({EffectResource::SceneCompositeOutput});
    const ToonStyleSettings toon;
    // Raised before use inside the recording, so the first frame passes 1, the second 2, and no
    // two frames of a run share a serial.
    std::uint64_t serial = 0;
    const auto in = [&](int i) { return inputs[static_cast<std::size_t>(i)]; };
    // Execute takes formats as plain 32-bit integers, hence the cast from VkFormat.
    const auto f = [&](int i) { return static_cast<std::uint32_t>(formats[static_cast<std::size_t>(i)]); };
    for (auto _ : state) {
        const bool ok = BenchRecordFrame(device, [&](VkCommandBuffer commandBuffer) {
            // Each image is followed by its own format, in index order. The order has to match the
            // list filled above: position 9 is the one integer image, and since all the images
            // have the same type, the compiler would not notice two pairs changing places. The
            // switches after the pairs are constants, so every frame does the same work.
            return pass.Execute(commandBuffer, 0, ++serial, in(0), f(0), in(1), f(1), in(2), f(2), in(3), f(3), in(4),
                                f(4), in(5), f(5), in(6), f(6), in(7), f(7), in(8), f(8), in(9), f(9), in(10), f(10),
                                in(11), f(11), true, 1.0f, true, 0, true, 0.5f, 0, true, toon,
                                SceneColorEncoding::Linear, barriers);
        });
        if (!ok) {
            state.SkipWithError("scene composite execution failed");
            break;
        }
    }
    // Runs after a failed frame as well, and before the device goes out of scope.
    pass.Shutdown();
}
BENCHMARK(BM_SceneCompositeFrame1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
