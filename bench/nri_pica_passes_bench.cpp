// CPU cost of recording one NRI scanout and one 2 x 2 display-transfer resample on the software Vulkan
// device without validation. Whenever a descriptor ring is spent the command buffer is dropped unsubmitted
// and a new one begun (untimed).

#include "fast/backends/vulkan_pica/nri_pica_display_copy_pass.h"
#include "fast/backends/vulkan_pica/nri_pica_scanout_pass.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/interop/nri_interop_context.h"

#include "tavro_test/vulkan_test_context.h"

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace Fast::Tavro;

constexpr VkImageUsageFlags kUsage =
    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

struct BenchDevice {
    BenchDevice() {
        tavro_test::PrepareGpuTestEnvironment();
        tavro_test::VulkanTestOptions options;
        options.validation = false;
        options.device_extensions = {VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME};
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        if (!context.Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(), vulkan->QueueFamily(),
                                true, true, false, false, false, nullptr, false)) {
            throw std::runtime_error(context.UnavailableReason());
        }
        Begin();
    }
    ~BenchDevice() {
        Finish();
        for (auto& image : images) vulkan->DestroyImage(image);
        context.Shutdown();
    }
    tavro_test::VulkanTestImage& Image(std::uint32_t width, std::uint32_t height, VkFormat format) {
        images.push_back(vulkan->CreateImage(width, height, format, kUsage));
        vulkan->UploadSampledImage(images.back(), nullptr, VkDeviceSize{width} * height * (format == VK_FORMAT_R32G32B32A32_UINT ? 16 : 4));
        return images.back();
    }
    void Begin() {
        commands = vulkan->BeginOneTimeCommands();
        context.WrapFrameCommandBuffer(0, commands);
    }
    void Restart() {
        Finish();
        Begin();
    }
    // Only recording is measured: the commands are dropped unsubmitted, before the passes' pipelines go.
    void Finish() {
        if (commands == VK_NULL_HANDLE) return;
        vkEndCommandBuffer(commands);
        vkFreeCommandBuffers(vulkan->Device(), vulkan->CommandPool(), 1, &commands);
        commands = VK_NULL_HANDLE;
    }

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    NriInteropContext context;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    std::vector<tavro_test::VulkanTestImage> images;
};

void BM_RecordNriScanout(benchmark::State& state) {
    BenchDevice device;
    device.images.reserve(16);
    NriPicaScanoutPass pass;
    if (!pass.Initialize(device.vulkan->Device(), device.context) || !pass.Configure(VK_FORMAT_R8G8B8A8_UNORM)) {
        state.SkipWithError(pass.UnavailableReason().c_str());
        return;
    }
    const auto& target = device.Image(400, 240, VK_FORMAT_R8G8B8A8_UNORM);
    NriPicaScanoutDesc desc;
    desc.command_buffer = device.commands;
    desc.target_image = target.image;
    desc.target_view = target.view;
    desc.target_format = target.format;
    desc.target_width = target.width;
    desc.target_height = target.height;
    for (std::size_t i = 0; i < 11; ++i) {
        const VkFormat format = i == 10 ? VK_FORMAT_R32G32B32A32_UINT : VK_FORMAT_R8G8B8A8_UNORM;
        desc.source_images[i] = device.Image(i == 0 ? 240 : 1, i == 0 ? 400 : 1, format).image;
        desc.source_formats[i] = format;
    }
    PicaScanoutPolicyInput input;
    input.width = 240;
    input.height = 400;
    input.color_encoding = 2;
    const ScanoutState push = BuildPicaScanoutPushConstants(input);
    std::memcpy(desc.push_constants.data(), &push, sizeof(push));
    desc.viewport = {0.0f, 0.0f, 400.0f, 240.0f};
    desc.scissor = {0, 0, 400, 240};
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::PresentationTarget, ResourceAccess::ColorAttachment, ResourceAccess::ShaderRead,
                       true};
    plan.output_count = 1;
    plan.valid = true;
    std::uint32_t used = 0;
    for (auto _ : state) {
        if (used == 8) {
            state.PauseTiming();
            device.Restart();
            ++desc.frame_identity;
            desc.command_buffer = device.commands;
            used = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(pass.Execute(desc, plan));
        ++used;
    }
    device.Finish();
    pass.Shutdown();
}
BENCHMARK(BM_RecordNriScanout)->Unit(benchmark::kMicrosecond);

void BM_RecordDisplayTransferResample2x2(benchmark::State& state) {
    BenchDevice device;
    device.images.reserve(4);
    NriPicaDisplayCopyPass pass;
    if (!pass.Initialize(device.context)) {
        state.SkipWithError(pass.UnavailableReason().c_str());
        return;
    }
    const auto& source = device.Image(400, 480, VK_FORMAT_R8G8B8A8_UNORM);
    const auto& destination = device.Image(200, 240, VK_FORMAT_R8G8B8A8_UNORM);
    NriPicaDisplayCopyDesc desc;
    desc.source = source.image;
    desc.destination = destination.image;
    desc.format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.source_width = 400;
    desc.source_height = 480;
    desc.destination_width = 200;
    desc.destination_height = 240;
    desc.sample_count_x = 2;
    desc.sample_count_y = 2;
    desc.source_rests_as_shader_resource = 1;
    desc.preserve_destination = 1;
    std::uint32_t used = 0;
    for (auto _ : state) {
        if (used == 256) {
            state.PauseTiming();
            device.Restart();
            ++desc.frame_serial;
            used = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(pass.Execute(desc));
        ++used;
    }
    device.Finish();
    pass.Shutdown();
}
BENCHMARK(BM_RecordDisplayTransferResample2x2)->Unit(benchmark::kMicrosecond);

}  // namespace
