#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"

namespace Fast {

void TavroVulkanGpuProfiler::Initialize(VkPhysicalDevice, VkDevice, std::uint32_t, bool) {}

void TavroVulkanGpuProfiler::Shutdown() {}

std::optional<TavroVulkanGpuTimings> TavroVulkanGpuProfiler::BeginFrame(std::uint32_t, std::uint64_t, VkCommandBuffer) {
    return std::nullopt;
}

void TavroVulkanGpuProfiler::EndFrame(std::uint32_t, VkCommandBuffer) {}

void TavroVulkanGpuProfiler::BeginScope(std::uint32_t, Tavro::GpuProfileScope, VkCommandBuffer) {}

void TavroVulkanGpuProfiler::EndScope(std::uint32_t, Tavro::GpuProfileScope, VkCommandBuffer) {}

void TavroVulkanGpuProfiler::Mark(std::uint32_t, const char*, VkCommandBuffer) {}

void TavroVulkanGpuProfiler::MarkCompleted(std::uint32_t, const char*, VkCommandBuffer) {}

void TavroVulkanGpuProfiler::MarkNamed(std::uint32_t, const std::string&, VkCommandBuffer) {}

}  // namespace Fast
