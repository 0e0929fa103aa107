// SMAA 1x and the native UI overlay on a headless lavapipe device without validation, each frame
// recorded, submitted and waited for at 1280 x 720 (real time in ms: the time of one frame).
// BM_Smaa1xThreeStages: edges, blending weights and neighbourhood blending of a striped picture, the
// lookups uploaded before the timing. BM_UiOverlayOver2xUpscale: a 640 x 360 display with interface laid
// over its 1280 x 720 upscale. BM_EmptySubmission: the same submission without a pass.

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "bench_interop_device.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/native_ui_overlay_pass.h"
#include "fast/tavro/interop/passes/smaa1x_pass.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr VkFormat kRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;

BenchInteropDevice& Device() {
    static BenchInteropDevice device;
    return device;
}

// Half bits: vertical stripes of 0 and 1 every 7 pixels, with a staircase so that SMAA finds lines to blend.
std::vector<std::uint16_t> Striped(std::uint32_t width, std::uint32_t height, std::uint32_t shift) {
    std::vector<std::uint16_t> bits(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool light = ((x + y / 5 + shift) / 7) % 2 == 0;
            const std::uint16_t v = light ? 0x3C00 : 0x0000;
            std::uint16_t* t = &bits[4 * (std::size_t{y} * width + x)];
            t[0] = t[1] = t[2] = v;
            t[3] = 0x3C00;
        }
    }
    return bits;
}

VkImage Image(std::vector<tavro_test::VulkanTestImage>& images, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint16_t>& bits) {
    tavro_test::VulkanTestImage image = Device().vulkan->CreateImage(width, height, kRgba16f, VK_IMAGE_USAGE_SAMPLED_BIT);
    Device().vulkan->UploadSampledImage(image, bits.data(), bits.size() * 2);
    images.push_back(image);
    return image.image;
}

template <typename Record>
void Frame(Record&& record) {
    BenchInteropDevice& device = Device();
    VkCommandBuffer commandBuffer = device.vulkan->BeginOneTimeCommands();
    if (!device.context.WrapFrameCommandBuffer(0, commandBuffer)) throw std::runtime_error("frame command buffer");
    record();
    device.vulkan->EndOneTimeCommands(commandBuffer);
}

EffectTransientAllocationPlan SmaaOutputPlan() {
    constexpr std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    EffectTransientAllocationPlan plan;
    plan.resources[0] = {EffectResource::SmaaOutput, kRgba16f, kWidth, kHeight, 1, 1, 1, usage, 0, 0, 0, 0};
    EffectTransientSlot& s = plan.slots[0];
    s.format = kRgba16f;
    s.width = kWidth;
    s.height = kHeight;
    s.usage = usage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

void BM_Smaa1xThreeStages(benchmark::State& state) {
    BenchInteropDevice& device = Device();
    NriEffectGraphTransientImageArena arena;
    Smaa1xPass pass;
    if (!arena.Initialize(device.vulkan->Device(), device.context) || !arena.Configure(SmaaOutputPlan()) ||
        !pass.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context) ||
        !pass.Configure(*arena.Find(EffectResource::SmaaOutput))) {
        state.SkipWithError(pass.UnavailableReason().c_str());
        return;
    }
    std::vector<tavro_test::VulkanTestImage> images;
    const VkImage input = Image(images, kWidth, kHeight, Striped(kWidth, kHeight, 0));
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::SmaaOutput, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, true,
                       ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    std::uint64_t serial = 1;
    bool ok = true;
    // The lookups go up once, outside the timing.
    Frame([&] { ok = pass.Execute(nullptr, 0, serial++, input, kRgba16f, SceneColorEncoding::Srgb, plan); });
    for (auto _ : state) {
        Frame([&] { ok = ok && pass.Execute(nullptr, 0, serial++, input, kRgba16f, SceneColorEncoding::Srgb, plan); });
    }
    if (!ok) state.SkipWithError("SMAA execution failed");
    pass.Shutdown();
    arena.Shutdown();
    for (tavro_test::VulkanTestImage& image : images) {
        // A later image may get the same handle: the context must not know this one any more.
        device.context.ForgetTexture(image.image);
        device.vulkan->DestroyImage(image);
    }
}
BENCHMARK(BM_Smaa1xThreeStages)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UiOverlayOver2xUpscale(benchmark::State& state) {
    BenchInteropDevice& device = Device();
    NativeUiOverlayPass pass;
    if (!pass.Initialize(device.vulkan->PhysicalDevice(), device.vulkan->Device(), device.context)) {
        state.SkipWithError(pass.UnavailableReason().c_str());
        return;
    }
    std::vector<tavro_test::VulkanTestImage> images;
    NativeUiOverlayPass::Inputs in;
    in.displayScene = Image(images, kWidth / 2, kHeight / 2, Striped(kWidth / 2, kHeight / 2, 0));
    // The interface covers the stripes shifted by one: about a seventh of the texels differ.
    in.displayUi = Image(images, kWidth / 2, kHeight / 2, Striped(kWidth / 2, kHeight / 2, 1));
    in.upscaled = Image(images, kWidth, kHeight, Striped(kWidth, kHeight, 0));
    in.displayUiFormat = in.displaySceneFormat = in.upscaledFormat = kRgba16f;
    in.displayWidth = kWidth / 2;
    in.displayHeight = kHeight / 2;
    in.outputWidth = kWidth;
    in.outputHeight = kHeight;
    in.linearOutput = true;
    std::uint64_t serial = 1;
    bool ok = true;
    Frame([&] { ok = pass.Execute(0, serial++, in); });  // the output is made outside the timing
    for (auto _ : state) {
        Frame([&] { ok = ok && pass.Execute(0, serial++, in); });
    }
    if (!ok) state.SkipWithError(pass.UnavailableReason().c_str());
    pass.Shutdown();
    for (tavro_test::VulkanTestImage& image : images) {
        // A later image may get the same handle: the context must not know this one any more.
        device.context.ForgetTexture(image.image);
        device.vulkan->DestroyImage(image);
    }
}
BENCHMARK(BM_UiOverlayOver2xUpscale)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EmptySubmission(benchmark::State& state) {
    for (auto _ : state) Frame([] {});
}
BENCHMARK(BM_EmptySubmission)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
