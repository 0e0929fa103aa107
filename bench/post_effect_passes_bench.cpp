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
#include "bench_interop_device.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/linear_scene_color_pass.h"
#include "fast/tavro/interop/passes/scene_composite_pass.h"
#include "fast/tavro/settings/toon_settings.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;

// The interop device with the transient image arena on it.
struct BenchDevice : BenchInteropDevice {
    BenchDevice() {
        if (!arena.Initialize(vulkan->Device(), context)) throw std::runtime_error(arena.UnavailableReason());
    }
    ~BenchDevice() { arena.Shutdown(); }

    NriEffectGraphTransientImageArena arena;
};

// `count` screen-sized RGBA16F images, each in its own slot.
EffectTransientAllocationPlan ScreenPlan(std::uint32_t count, std::uint32_t width, std::uint32_t height) {
    EffectTransientAllocationPlan plan;
    for (std::uint32_t k = 0; k < count; ++k) {
        EffectTransientResource& r = plan.resources[k];
        r.resource = static_cast<EffectResource>(k);
        r.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        r.width = width;
        r.height = height;
        r.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        r.slot = static_cast<std::uint8_t>(k);
        EffectTransientSlot& s = plan.slots[k];
        s.format = r.format;
        s.width = width;
        s.height = height;
        s.usage = r.usage;
        s.count = 1;
    }
    plan.resource_count = count;
    plan.slot_count = count;
    plan.summary.requirement_count = count;
    plan.summary.resource_count = count;
    return plan;
}

void BM_ArenaConfigureUnchangedPlan(benchmark::State& state) {
    BenchDevice device;
    const EffectTransientAllocationPlan plan = ScreenPlan(12, 64, 64);
    if (!device.arena.Configure(plan)) state.SkipWithError(device.arena.UnavailableReason().c_str());
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) benchmark::DoNotOptimize(device.arena.Configure(plan));
    state.counters["allocations_per_configure"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ArenaConfigureUnchangedPlan);

void BM_LinearSceneColorFrame1280x720(benchmark::State& state) {
    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 720;
    BenchDevice device;
    EffectTransientAllocationPlan plan = ScreenPlan(1, kWidth, kHeight);
    plan.resources[0].resource = EffectResource::LinearWorkingColor;
    LinearSceneColorPass pass;
    if (!device.arena.Configure(plan) ||
        !pass.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !pass.Configure(*device.arena.Find(EffectResource::LinearWorkingColor))) {
        state.SkipWithError("linear scene color pass is unavailable");
        return;
    }
    tavro_test::VulkanTestImage source =
        device.vulkan->CreateImage(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
    std::vector<std::uint8_t> texels(std::size_t{kWidth} * kHeight * 4, 128);
    device.vulkan->UploadSampledImage(source, texels.data(), texels.size());
    EffectPassBarrierPlan barriers;
    barriers.outputs[0] = {EffectResource::LinearWorkingColor, ResourceAccess::ComputeStorage,
                           ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
    barriers.output_count = 1;
    barriers.managed_output_count = 1;
    barriers.transitions_per_execution = 2;
    barriers.valid = true;
    for (auto _ : state) {
        VkCommandBuffer commandBuffer = device.vulkan->BeginOneTimeCommands();
        device.context.WrapFrameCommandBuffer(0, commandBuffer);
        const bool ok = pass.Execute(commandBuffer, 0, source.image, VK_FORMAT_R8G8B8A8_UNORM, kWidth, kHeight,
                                     SceneColorEncoding::Srgb, barriers);
        device.vulkan->EndOneTimeCommands(commandBuffer);
        if (!ok) {
            state.SkipWithError(pass.UnavailableReason().c_str());
            break;
        }
    }
    pass.Shutdown();
    device.context.ForgetTexture(source.image);
    device.vulkan->DestroyImage(source);
}
BENCHMARK(BM_LinearSceneColorFrame1280x720)->Unit(benchmark::kMillisecond);

// Every effect on: ambient occlusion, global illumination, reflections and the outline.
void BM_SceneCompositeFrame1280x720(benchmark::State& state) {
    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 720;
    BenchDevice device;
    EffectTransientAllocationPlan plan = ScreenPlan(1, kWidth, kHeight);
    plan.resources[0].resource = EffectResource::SceneCompositeOutput;
    SceneCompositePass pass;
    if (!device.arena.Configure(plan) ||
        !pass.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !pass.Configure(*device.arena.Find(EffectResource::SceneCompositeOutput))) {
        state.SkipWithError("scene composite pass is unavailable");
        return;
    }
    std::vector<tavro_test::VulkanTestImage> inputs;
    std::vector<std::uint8_t> texels(std::size_t{kWidth} * kHeight * 4, 128);
    const std::vector<std::uint32_t> guide(std::size_t{kWidth} * kHeight * 4, 0);
    for (int i = 0; i < 12; ++i) {
        // The outline geometry guide is an unsigned-integer image.
        const bool unsignedGuide = i == 9;
        const VkFormat format = unsignedGuide ? VK_FORMAT_R32G32B32A32_UINT : VK_FORMAT_R8G8B8A8_UNORM;
        inputs.push_back(device.vulkan->CreateImage(kWidth, kHeight, format, VK_IMAGE_USAGE_SAMPLED_BIT));
        if (unsignedGuide) {
            device.vulkan->UploadSampledImage(inputs.back(), guide.data(), guide.size() * sizeof(std::uint32_t));
        } else {
            device.vulkan->UploadSampledImage(inputs.back(), texels.data(), texels.size());
        }
    }
    EffectPassBarrierPlan barriers;
    barriers.outputs[0] = {EffectResource::SceneCompositeOutput, ResourceAccess::ComputeStorage,
                           ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
    barriers.output_count = 1;
    barriers.managed_output_count = 1;
    barriers.transitions_per_execution = 2;
    barriers.valid = true;
    const ToonStyleSettings toon;
    std::uint64_t serial = 0;
    const auto in = [&](int i) { return inputs[static_cast<std::size_t>(i)].image; };
    const auto f = [&](int i) { return static_cast<std::uint32_t>(inputs[static_cast<std::size_t>(i)].format); };
    for (auto _ : state) {
        VkCommandBuffer commandBuffer = device.vulkan->BeginOneTimeCommands();
        device.context.WrapFrameCommandBuffer(0, commandBuffer);
        const bool ok = pass.Execute(commandBuffer, 0, ++serial, in(0), f(0), in(1), f(1), in(2), f(2), in(3), f(3),
                                     in(4), f(4), in(5), f(5), in(6), f(6), in(7), f(7), in(8), f(8), in(9), f(9),
                                     in(10), f(10), in(11), f(11), true, 1.0f, true, 0, true, 0.5f, 0, true, toon,
                                     SceneColorEncoding::Linear, barriers);
        device.vulkan->EndOneTimeCommands(commandBuffer);
        if (!ok) {
            state.SkipWithError("scene composite execution failed");
            break;
        }
    }
    pass.Shutdown();
    for (tavro_test::VulkanTestImage& image : inputs) {
        device.context.ForgetTexture(image.image);
        device.vulkan->DestroyImage(image);
    }
}
BENCHMARK(BM_SceneCompositeFrame1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
