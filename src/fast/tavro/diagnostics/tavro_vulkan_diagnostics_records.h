#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Fast {

// The adapter and queues the renderer runs on, as device creation hands them over.
struct TavroVulkanAdapterDiagnostics {
    std::uint32_t adapter_count = 0;
    std::uint32_t adapter_index = 0;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    std::uint32_t graphics_queue_family = 0;
    std::uint32_t present_queue_family = 0;
    std::uint32_t graphics_queue_count = 0;            // queues the graphics family offers
    std::uint32_t requested_graphics_queue_count = 0;  // queues created in it
    std::uint32_t present_queue_index = 0;             // within the present family
    bool async_present_supported = false;              // presentation has a queue of its own
    bool nri_swapchain_queue_eligible = false;
};

// What the D3D12 NGX upscaler provider found; nothing here provides one, so it stays at its defaults.
struct TavroD3d12NgxProviderDiagnostics {
    bool adapter_matched = false;
    bool device_ready = false;
    bool nri_ready = false;
    bool dlss_feature_ready = false;
    bool dlss_contract_resources_ready = false;
    bool dlss_evaluate_ready = false;
    bool external_memory_ready = false;
    bool shared_fence_ready = false;
    bool zero_copy_interop_ready = false;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    std::uint32_t probe_input_width = 0;
    std::uint32_t probe_input_height = 0;
    std::uint32_t probe_output_width = 0;
    std::uint32_t probe_output_height = 0;
    std::string adapter_name;
    std::string detail;
    bool frame_bridge_ready = false;
    bool frame_dispatch_requested = false;
    std::uint64_t frame_dispatch_count = 0;
};

// Why presentation does not go through the NRI swap chain.
enum class TavroVulkanPresentationFallbackReason : std::uint8_t {
    NriSwapchainInUse = 0,
    SurfaceCapabilities2Missing = 1,  // "VK_KHR_get_surface_capabilities2 is unavailable"
    SeparateQueueFamilies = 2,        // "graphics and presentation use separate queue families"
    NriSwapchainInitializeFailed = 3,
    NriSwapchainCreateFailed = 4,
};

struct TavroVulkanPresentationStateDiagnostics {
    bool settings_applied = false;
    std::uint8_t window_mode = 0;
    std::uint32_t requested_width = 0;
    std::uint32_t requested_height = 0;
    std::uint32_t swapchain_width = 0;
    std::uint32_t swapchain_height = 0;
    bool vsync = true;
};

// CPU milliseconds (and counts) the native PICA draw path spent per stage.
struct TavroVulkanNativePicaCpuTimings {
    std::uint32_t draw_count = 0;
    double total_ms = 0.0;
    double shader_variant_ms = 0.0;
    std::uint32_t shader_variant_cache_hits = 0;
    std::uint32_t shader_variant_cache_misses = 0;
    std::uint32_t shader_variant_cache_entries = 0;
    double shader_cache_ms = 0.0;
    double texture_ms = 0.0;
    double draw_state_ms = 0.0;
    double grass_surface_ms = 0.0;
    double scene_state_ms = 0.0;
    double render_target_state_ms = 0.0;
    double directional_shadow_ms = 0.0;
    double grass_render_ms = 0.0;
    double reflection_environment_ms = 0.0;
    double temporal_state_ms = 0.0;
    double pipeline_ms = 0.0;
    std::uint32_t pipeline_lookup_hits = 0;
    std::uint32_t pipeline_creations = 0;
    std::uint32_t pipeline_entries = 0;
    double upload_ms = 0.0;
    double descriptor_ms = 0.0;
    double command_ms = 0.0;
    std::uint32_t geometry_registry_hits = 0;
    std::uint32_t geometry_registry_misses = 0;
    std::uint32_t geometry_dynamic_builds = 0;
    std::uint32_t geometry_registry_entries = 0;
    std::uint32_t geometry_persistent_draws = 0;
    std::uint32_t geometry_transient_draws = 0;
    std::uint64_t geometry_persistent_upload_bytes = 0;
    std::uint64_t geometry_transient_upload_bytes = 0;
};

// How a frame merges each draw's timings: counts and times add up, cache sizes keep the largest.
enum class CpuTimingMerge : std::uint8_t { Sum, Largest };

// Calls visit(name, member pointer, merge) once per field above, in storage order; the name is the
// field's key in the report.
template <typename Visit>
void ForEachNativePicaCpuTimingField(Visit&& visit) {
    using T = TavroVulkanNativePicaCpuTimings;
    visit("draw_count", &T::draw_count, CpuTimingMerge::Sum);
    visit("total_ms", &T::total_ms, CpuTimingMerge::Sum);
    visit("shader_variant_ms", &T::shader_variant_ms, CpuTimingMerge::Sum);
    visit("shader_variant_cache_hits", &T::shader_variant_cache_hits, CpuTimingMerge::Sum);
    visit("shader_variant_cache_misses", &T::shader_variant_cache_misses, CpuTimingMerge::Sum);
    visit("shader_variant_cache_entries", &T::shader_variant_cache_entries, CpuTimingMerge::Largest);
    visit("shader_cache_ms", &T::shader_cache_ms, CpuTimingMerge::Sum);
    visit("texture_ms", &T::texture_ms, CpuTimingMerge::Sum);
    visit("draw_state_ms", &T::draw_state_ms, CpuTimingMerge::Sum);
    visit("grass_surface_ms", &T::grass_surface_ms, CpuTimingMerge::Sum);
    visit("scene_state_ms", &T::scene_state_ms, CpuTimingMerge::Sum);
    visit("render_target_state_ms", &T::render_target_state_ms, CpuTimingMerge::Sum);
    visit("directional_shadow_ms", &T::directional_shadow_ms, CpuTimingMerge::Sum);
    visit("grass_render_ms", &T::grass_render_ms, CpuTimingMerge::Sum);
    visit("reflection_environment_ms", &T::reflection_environment_ms, CpuTimingMerge::Sum);
    visit("temporal_state_ms", &T::temporal_state_ms, CpuTimingMerge::Sum);
    visit("pipeline_ms", &T::pipeline_ms, CpuTimingMerge::Sum);
    visit("pipeline_lookup_hits", &T::pipeline_lookup_hits, CpuTimingMerge::Sum);
    visit("pipeline_creations", &T::pipeline_creations, CpuTimingMerge::Sum);
    visit("pipeline_entries", &T::pipeline_entries, CpuTimingMerge::Largest);
    visit("upload_ms", &T::upload_ms, CpuTimingMerge::Sum);
    visit("descriptor_ms", &T::descriptor_ms, CpuTimingMerge::Sum);
    visit("command_ms", &T::command_ms, CpuTimingMerge::Sum);
    visit("geometry_registry_hits", &T::geometry_registry_hits, CpuTimingMerge::Sum);
    visit("geometry_registry_misses", &T::geometry_registry_misses, CpuTimingMerge::Sum);
    visit("geometry_dynamic_builds", &T::geometry_dynamic_builds, CpuTimingMerge::Sum);
    visit("geometry_registry_entries", &T::geometry_registry_entries, CpuTimingMerge::Largest);
    visit("geometry_persistent_draws", &T::geometry_persistent_draws, CpuTimingMerge::Sum);
    visit("geometry_transient_draws", &T::geometry_transient_draws, CpuTimingMerge::Sum);
    visit("geometry_persistent_upload_bytes", &T::geometry_persistent_upload_bytes, CpuTimingMerge::Sum);
    visit("geometry_transient_upload_bytes", &T::geometry_transient_upload_bytes, CpuTimingMerge::Sum);
}

// Where the diagnostics report goes; an empty path means off.
struct TavroVulkanDiagnosticsConfig {
    std::filesystem::path report_path;
    std::uint64_t max_kept_frames = 240;
    std::uint64_t flush_interval = 0;  // 0: only at the explicit flush points

    // Reads "TAVRO_VULKAN_DIAGNOSTICS_PATH", "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES" and
    // "TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL"; malformed numbers keep their defaults.
    static TavroVulkanDiagnosticsConfig FromEnvironment();
    bool Enabled() const;
};

}  // namespace Fast
