// The screen-space GI provider on the software Vulkan device (validation off): the CPU cost of recording
// one frame with Execute (adapter and pass) for a 1280x720 surface at work factor 4, and the recording
// thread's share of starting the preparation (support check and SPIR-V resolution from the cache),
// reported as prepareMs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bench_interop_device.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/gi/screen_space_gi_provider.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/settings/global_illumination_settings.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

BenchInteropDevice& Device() {
    static BenchInteropDevice device;
    static const bool cached = [] {
        // SPIR-V comes from the disk cache after the first run, as it does in the program.
        const std::filesystem::path cache = std::filesystem::temp_directory_path() / "tavro_ssgi_bench_spirv";
        device.context.shaderCompiler.Configure(cache);
        return true;
    }();
    (void)cached;
    return device;
}

bool WaitReady(ScreenSpaceGiProvider& provider) {
    while (!provider.Prepare()) {
        if (!provider.LastError().empty() && provider.LastError() != "creating pipelines") return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct BenchTarget {
    BenchTarget() {
        tavro_test::VulkanTestContext& vulkan = *Device().vulkan;
        const VkFormat formats[] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
                                    VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM};
        const std::size_t texelBytes[] = {4, 16, 8, 8, 4};
        for (std::size_t i = 0; i < 5; ++i) {
            guides[i] = vulkan.CreateImage(kWidth, kHeight, formats[i], VK_IMAGE_USAGE_SAMPLED_BIT);
            const std::size_t bytes = texelBytes[i] * kWidth * kHeight;
            vulkan.UploadSampledImage(guides[i], nullptr, bytes);
        }
        NriEffectGraphTransientImageBinding& b = output;
        if (!Device().context.CreateOwnedTexture2D(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, b.texture, 1, true))
            throw std::runtime_error("no output image");
        b.resource = EffectResource::GlobalIlluminationOutput;
        b.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        b.width = kWidth;
        b.height = kHeight;
        b.mipCount = 1;
        b.layerCount = 1;
        b.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        b.slot = 0;
        b.tracker = &tracker;
        plan.outputs[0] = {EffectResource::GlobalIlluminationOutput, ResourceAccess::ShaderStorage,
                           ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
        plan.output_count = 1;
        plan.transitions_per_execution = 2;
        plan.valid = true;
        camera.near = 0.5f;
        camera.far = 400.0f;
        camera.projection = {1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, -1.0025f, -1, 0, 0, -1.0013f, 0};
        frame.surfaceWidth = kWidth;
        frame.surfaceHeight = kHeight;
        frame.guides = {guides[0].view, guides[1].view, guides[2].view, guides[3].view, guides[4].view};
        frame.camera = &camera;
        frame.temporal = &temporal;
        settings.Mode = GlobalIlluminationMode::ScreenSpaceGI;
        settings.ScreenSpace.WorkScale = GlobalIlluminationResolution::Quarter;
    }
    ~BenchTarget() {
        vkDeviceWaitIdle(Device().vulkan->Device());
        Device().context.DestroyOwnedTexture(output.texture.image);
        for (auto& image : guides) Device().vulkan->DestroyImage(image);
    }

    tavro_test::VulkanTestImage guides[5];
    NriEffectGraphTransientImageBinding output;
    ResourceStateTracker tracker;
    EffectPassBarrierPlan plan;
    Fast::Renderer3ds::PicaPerspectiveCameraState camera;
    TemporalViewState temporal;
    ScreenSpaceGiFrame frame;
    GlobalIlluminationSettings settings;
};

// Execute's recording only (a new frame number each time, so never a republication): the command buffer
// is begun and ended around it and never submitted.
void BM_ExecuteRecording(benchmark::State& state) {
    tavro_test::VulkanTestContext& vulkan = *Device().vulkan;
    ScreenSpaceGiProvider provider;
    provider.Initialize(vulkan.PhysicalDevice(), vulkan.Device(), Device().context, 2);
    if (!WaitReady(provider)) {
        state.SkipWithError(provider.LastError().c_str());
        return;
    }
    BenchTarget target;
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = vulkan.CommandPool();
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(vulkan.Device(), &allocate, &cb) != VK_SUCCESS) {
        state.SkipWithError("no command buffer");
        return;
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    std::uint64_t frame = 1;
    for (auto _ : state) {
        vkBeginCommandBuffer(cb, &begin);
        Device().context.WrapFrameCommandBuffer(0, cb);
        target.frame.frame = frame++;
        const bool ok = provider.Execute(cb, target.frame, target.settings, target.output, target.plan);
        vkEndCommandBuffer(cb);
        if (!ok) {
            state.SkipWithError(provider.LastError().c_str());
            break;
        }
    }
    state.counters["executions"] = static_cast<double>(provider.Stats().executions);
    provider.Shutdown();
    vkFreeCommandBuffers(vulkan.Device(), vulkan.CommandPool(), 1, &cb);
}
BENCHMARK(BM_ExecuteRecording)->Unit(benchmark::kMicrosecond);

// The first Prepare of a provider: the support check and the SPIR-V of the nine kernels and the adapter
// from the cache; pipeline creation runs on the worker, which each iteration waits for outside the timing.
void BM_PrepareStart(benchmark::State& state) {
    tavro_test::VulkanTestContext& vulkan = *Device().vulkan;
    {
        // Warm the disk cache once.
        ScreenSpaceGiProvider warm;
        warm.Initialize(vulkan.PhysicalDevice(), vulkan.Device(), Device().context, 2);
        if (!WaitReady(warm)) {
            state.SkipWithError(warm.LastError().c_str());
            return;
        }
    }
    double prepareMs = 0.0;
    for (auto _ : state) {
        ScreenSpaceGiProvider provider;
        provider.Initialize(vulkan.PhysicalDevice(), vulkan.Device(), Device().context, 2);
        provider.Prepare();
        state.PauseTiming();
        prepareMs = provider.Stats().prepareMs;
        provider.Shutdown();
        state.ResumeTiming();
    }
    state.counters["prepareMs"] = prepareMs;
}
BENCHMARK(BM_PrepareStart)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
