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
