// Recorders of the renderer's own frame start and finish.
#include <algorithm>
#include <limits>

#include "fast/records/pica_scene_frame_stats.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

namespace Fast {
namespace {

// Catalogue sizes are 64-bit; the record keeps u32 like the prewarm counts.
std::uint32_t Saturated(std::uint64_t value) {
    // Clamps before narrowing, because a bare cast keeps only the low 32 bits: 4294967296 would
    // turn into 0, but here becomes 4294967295. The explicit template argument is needed because
    // std::min cannot deduce one type from a 64-bit and a 32-bit operand.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// Stores the setting instead of combining it, so if it is called twice in a frame, the later call
// decides.
void TavroVulkanDiagnostics::RecordPicaShaderProfile(bool nativeFidelity) {
    if (TavroVulkanFrameDiagnostics* f = Open()) f->pica_native_fidelity_profile = nativeFidelity;
}

// Both values describe one state and are replaced together, so the record never mixes the count of
// one call with the mask of another.
void TavroVulkanDiagnostics::RecordPicaAttachmentContract(std::uint32_t colorAttachments,
                                                          std::uint32_t auxiliaryOutputMask) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->pica_color_attachment_count = colorAttachments;
    f->pica_auxiliary_output_mask = auxiliaryOutputMask;
}

// The created, reused and skipped figures are assigned, not added. A caller that prewarms in
// several steps within a frame must pass the totals, or only the last step is kept.
void TavroVulkanDiagnostics::RecordPicaPipelinePrewarm(std::uint32_t pipelineCacheEntries,
                                                       std::uint32_t manifestEntries, bool prewarmEnabled,
                                                       std::uint32_t created, std::uint32_t reused,
                                                       std::uint32_t skipped) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->pica_graphics_pipeline_cache_entries = pipelineCacheEntries;
    f->pica_pipeline_manifest_entries = manifestEntries;
    f->pica_pipeline_prewarm_enabled = prewarmEnabled;
    f->pica_pipeline_prewarm_created = created;
    f->pica_pipeline_prewarm_reused = reused;
    f->pica_pipeline_prewarm_skipped = skipped;
}

// Copies both sets of validation results exactly as the snapshot holds them. The enabled flags
// travel with the counts because zero errors means something different when validation was off.
void TavroVulkanDiagnostics::RecordRendererValidation(const Tavro::RendererValidationSnapshot& snapshot) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->vulkan_validation_enabled = snapshot.vulkan_validation_enabled;
    f->vulkan_validation_info_count = snapshot.vulkan_validation_info_count;
    f->vulkan_validation_warning_count = snapshot.vulkan_validation_warning_count;
    f->vulkan_validation_error_count = snapshot.vulkan_validation_error_count;
    f->nri_validation_enabled = snapshot.nri_validation_enabled;
    f->nri_validation_info_count = snapshot.nri_validation_info_count;
    f->nri_validation_warning_count = snapshot.nri_validation_warning_count;
    f->nri_validation_error_count = snapshot.nri_validation_error_count;
}

// Records a level, not a change: the latest pair of figures replaces the one before.
void TavroVulkanDiagnostics::RecordNriDeviceMemory(std::uint64_t allocations, std::uint64_t bytes) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->nri_device_memory_allocations = allocations;
    f->nri_device_memory_bytes = bytes;
}

// A failed acquire, or one that reports zero images, leaves the record untouched, so the ownership
// flags cannot become true through it.
void TavroVulkanDiagnostics::RecordNriSwapchainAcquire(bool acquired, std::uint32_t imageCount,
                                                       bool synchronizationOwned, bool presentWorkerBypassed) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !acquired || imageCount == 0) return;
    ++f->nri_swapchain_acquire_count;
    // The largest image count seen is kept in case acquires within one frame report different
    // counts: 3 and then 2 leaves 3.
    f->nri_swapchain_image_count = std::max(f->nri_swapchain_image_count, imageCount);
    // RecordNriSwapchainPresent sets this flag too, so a frame with only one of acquire or present
    // is still marked.
    f->nri_swapchain_owned = true;
    f->nri_swapchain_synchronization_owned = f->nri_swapchain_synchronization_owned || synchronizationOwned;
    f->nri_present_worker_bypassed = f->nri_present_worker_bypassed || presentWorkerBypassed;
}

// A present that did not succeed is not counted, so the acquire and present counts of a frame can
// differ.
void TavroVulkanDiagnostics::RecordNriSwapchainPresent(bool presented) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !presented) return;
    ++f->nri_swapchain_present_count;
    f->nri_swapchain_owned = true;
}

// Copies finished scene statistics into the flat frame record. Nothing is added up here, so the
// stats must be complete when passed in; a second call in the same frame replaces the first one's
// figures.
void TavroVulkanDiagnostics::RecordPicaSceneFrame(const Tavro::PicaSceneFrameStats& s) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    using Counter = Tavro::PicaSceneFrameCounter;
    // The counters sit in an array indexed by enumerator value, so every enumerator used below
    // must lie within that array.
    const auto counter = [&s](Counter c) { return s.counters[static_cast<std::size_t>(c)]; };
    f->pica_scene_frame_draw_count = s.draws;
    f->pica_scene_frame_temporal_sample_count = s.temporal_samples;
    f->pica_scene_frame_synthetic_temporal_sample_count = s.synthetic_temporal_samples;
    f->pica_scene_frame_temporal_sample_multiplier = s.sample_multiplier;
    f->pica_scene_frame_temporal_sample_ordinal = s.sample_ordinal;
    f->pica_scene_frame_scene_domain_draw_count = s.scene_domain_draws;
    f->pica_scene_frame_ui_domain_draw_count = s.ui_domain_draws;
    f->pica_scene_frame_unknown_domain_draw_count = s.unknown_domain_draws;
    // Layers are read by bare position: 0 opaque, 1 transparent, 2 atmosphere, 3 UI, 4 unknown.
    // The code that fills the array must keep this order; a change on one side alone still
    // compiles but puts counts under the wrong names.
    f->pica_scene_frame_opaque_world_layer_draw_count = s.layer_draws[0];
    f->pica_scene_frame_transparent_world_layer_draw_count = s.layer_draws[1];
    f->pica_scene_frame_atmosphere_layer_draw_count = s.layer_draws[2];
    f->pica_scene_frame_ui_layer_draw_count = s.layer_draws[3];
    f->pica_scene_frame_unknown_layer_draw_count = s.layer_draws[4];
    // Provenance has its own order of four, with unknown at index 3 and not 4 as for layers. The
    // same care applies when either side changes.
    f->pica_scene_frame_native_cmb_pass_provenance_draw_count = s.provenance_draws[0];
    f->pica_scene_frame_native_control_flow_provenance_draw_count = s.provenance_draws[1];
    f->pica_scene_frame_native_ui_lifecycle_provenance_draw_count = s.provenance_draws[2];
    f->pica_scene_frame_unknown_provenance_draw_count = s.provenance_draws[3];
    f->pica_scene_frame_resolved_raster_state_count = s.resolved_raster_states;
    f->pica_scene_frame_resolved_render_target_state_count = s.resolved_target_states;
    f->pica_scene_frame_resolved_render_target_gpu_resource_count = s.resolved_target_gpu_resources;
    f->pica_scene_frame_resolved_material_state_count = s.resolved_material_states;
    // These are looked up by enumerator, so reordering the enum does no harm here as long as the
    // filling code uses the same names.
    f->pica_scene_frame_native_lighting_state_count = counter(Counter::NativeLightingStates);
    f->pica_scene_frame_native_fragment_lighting_state_count = counter(Counter::NativeFragmentLightingStates);
    f->pica_scene_frame_native_fragment_lighting_enabled_draw_count = counter(Counter::FragmentLightingEnabledDraws);
    f->pica_scene_frame_native_fog_state_count = counter(Counter::NativeFogStates);
    f->pica_scene_frame_native_transform_state_count = counter(Counter::NativeTransformStates);
    f->pica_scene_frame_previous_native_transform_state_count = counter(Counter::PreviousNativeTransformStates);
    f->pica_scene_frame_native_skeleton_state_count = counter(Counter::NativeSkeletonStates);
    f->pica_scene_frame_previous_native_skeleton_state_count = counter(Counter::PreviousNativeSkeletonStates);
    f->pica_scene_frame_rejected_draw_count = counter(Counter::RejectedDraws);
    f->pica_scene_frame_bound_texture_count = counter(Counter::BoundTextures);
    // Catalogue sizes are clamped to 32 bits, so a stored maximum means "this many or more" rather
    // than an exact size.
    f->pica_scene_frame_shader_catalog_entries = Saturated(s.shader_catalog_entries);
    f->pica_scene_frame_vertex_layout_catalog_entries = Saturated(s.vertex_layout_catalog_entries);
    f->pica_scene_frame_canonical_pipeline_entries = Saturated(s.canonical_pipeline_entries);
    f->pica_scene_frame_canonical_full_register_state_entries = Saturated(s.canonical_full_register_state_entries);
}

}  // namespace Fast
