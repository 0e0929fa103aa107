// The GPU profiler's scope and mark calls with the profiler off (the renderer makes them
// unconditionally, so each must cost a flag test), and the scanout probe's Consume of a 1280 x 720 slot
// (one pixel in 64 read from the mapped copy, one CSV line) on the software Vulkan device, validation off.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using Fast::Tavro::GpuProfileScope;

// Never dereferenced: the disabled profiler does not look past its own flags.
VkCommandBuffer StandInCommandBuffer() { return reinterpret_cast<VkCommandBuffer>(std::uintptr_t{0x1000}); }

void BM_BeginScopeDisabled(benchmark::State& state) {
    Fast::TavroVulkanGpuProfiler profiler;
    const VkCommandBuffer cmd = StandInCommandBuffer();
    for (auto _ : state) {
        profiler.BeginScope(0, GpuProfileScope::NativePica, cmd);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BeginScopeDisabled);

void BM_EndScopeDisabled(benchmark::State& state) {
    Fast::TavroVulkanGpuProfiler profiler;
    const VkCommandBuffer cmd = StandInCommandBuffer();
    for (auto _ : state) {
        profiler.EndScope(0, GpuProfileScope::NativePica, cmd);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EndScopeDisabled);

void BM_MarkDisabled(benchmark::State& state) {
    Fast::TavroVulkanGpuProfiler profiler;
    const VkCommandBuffer cmd = StandInCommandBuffer();
    for (auto _ : state) {
        profiler.Mark(0, "display_graph", cmd);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MarkDisabled);

void BM_ConsumeSlot1280x720(benchmark::State& state) {
    constexpr std::uint32_t kWidth = 1280, kHeight = 720;
    tavro_test::VulkanTestOptions options;
    options.validation = false;
    tavro_test::VulkanTestContext context(options);
    tavro_test::VulkanTestImage image =
        context.CreateImage(kWidth, kHeight, VK_FORMAT_B8G8R8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("gpu_profiler_bench_probe_" + std::to_string(getpid()) + ".csv");
    setenv("CORVANE_VULKAN_SCANOUT_PROBE", output.c_str(), 1);
    Fast::VulkanScanoutProbe probe;
    probe.Initialize(context.PhysicalDevice(), context.Device(), 2);
    // The copy is recorded, never submitted: Consume reads whatever the mapped buffer holds.
    VkCommandBuffer cmd = context.BeginOneTimeCommands();
    for (auto _ : state) {
        state.PauseTiming();
        vkResetCommandBuffer(cmd, 0);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        vkBeginCommandBuffer(cmd, &begin);
        probe.Record(cmd, image.image, VK_FORMAT_B8G8R8A8_UNORM, {kWidth, kHeight}, 0, 0, 1, true);
        state.ResumeTiming();
        probe.Consume(0);
    }
    vkEndCommandBuffer(cmd);
    vkFreeCommandBuffers(context.Device(), context.CommandPool(), 1, &cmd);
    probe.Shutdown();
    context.DestroyImage(image);
    unsetenv("CORVANE_VULKAN_SCANOUT_PROBE");
    std::filesystem::remove(output);
}
BENCHMARK(BM_ConsumeSlot1280x720)->Unit(benchmark::kMicrosecond);

}  // namespace
