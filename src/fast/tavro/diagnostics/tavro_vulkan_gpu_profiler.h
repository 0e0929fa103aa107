#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fast/tavro/diagnostics/gpu_profile_scope.h"

namespace Fast {

// GPU times of one frame in milliseconds, one per profile scope (grass sub-stages after grass, global
// illumination after reflection).
struct TavroVulkanGpuTimings {
    std::optional<double> frame_ms;
    std::optional<double> native_pica_ms;
    std::optional<double> toon_raster_ms;
    std::optional<double> grass_ms;
    std::optional<double> grass_compaction_ms;
    std::optional<double> grass_blades_ms;
    std::optional<double> grass_shadows_ms;
    std::optional<double> grass_lighting_ms;
    std::optional<double> ambient_occlusion_ms;
    std::optional<double> depth_preparation_ms;
    std::optional<double> reflection_ms;
    std::optional<double> global_illumination_ms;
    std::optional<double> motion_vectors_ms;
    std::optional<double> scene_composite_ms;
    std::optional<double> anti_aliasing_ms;
    std::optional<double> upscaler_ms;
    std::optional<double> display_transfer_ms;
    std::optional<double> scanout_ms;
    std::optional<double> overlay_ms;
};

// The optional GPU timer of the Vulkan renderer. Not part of this build: it creates no query pool,
// writes no timestamp and never has timings to give, whatever Initialize is told.
class TavroVulkanGpuProfiler {
public:
    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t queueFamilyIndex, bool enabled);
    void Shutdown();

    // The timings of the frame previously recorded in the slot: none here.
    std::optional<TavroVulkanGpuTimings> BeginFrame(std::uint32_t slot, std::uint64_t frame, VkCommandBuffer cmd);
    void EndFrame(std::uint32_t slot, VkCommandBuffer cmd);
    void BeginScope(std::uint32_t slot, Tavro::GpuProfileScope scope, VkCommandBuffer cmd);
    void EndScope(std::uint32_t slot, Tavro::GpuProfileScope scope, VkCommandBuffer cmd);
    void Mark(std::uint32_t slot, const char* label, VkCommandBuffer cmd);
    void MarkCompleted(std::uint32_t slot, const char* label, VkCommandBuffer cmd);
    void MarkNamed(std::uint32_t slot, const std::string& label, VkCommandBuffer cmd);
};

}  // namespace Fast
