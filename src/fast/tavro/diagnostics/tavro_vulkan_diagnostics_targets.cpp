// Recorders of render targets, textures, fills, composition, display transfers and the effect graph.
#include <algorithm>

#include "fast/pica/pica_composition_schedule.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/effects/display/display_effect_execution_ledger.h"
#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/effects/display/effect_graph_physical_plan.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"

namespace Fast {
namespace {

// Number of planned transitions that were not emitted, clamped at zero because the operands are
// unsigned. Elided(4, 1) is 3, while Elided(1, 4) is 0 instead of a huge wrapped value. Emitting
// more than was planned therefore shows up in the emitted count alone.
std::uint32_t Elided(std::uint32_t planned, std::uint32_t emitted) { return planned > emitted ? planned - emitted : 0; }

}  // namespace

// Plain assignment: the last call of a frame replaces all five values together, so scale and sizes
// stay consistent with each other. As in the other recorders here, a null from Open() means
// nothing is stored.
void TavroVulkanDiagnostics::RecordRenderResolution(float scale, std::uint32_t outputWidth, std::uint32_t outputHeight,
                                                    std::uint32_t renderWidth, std::uint32_t renderHeight) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->internal_resolution_scale = scale;
    f->output_width = outputWidth;
    f->output_height = outputHeight;
    f->internal_target_width = renderWidth;
    f->internal_target_height = renderHeight;
}

// Counts only targets that NRI owns and that have at least one image. A call failing either test
// leaves everything untouched, so the owned flag is never set here without a target and an image
// being counted too.
void TavroVulkanDiagnostics::RecordNriPicaRenderTarget(bool nriOwned, std::uint32_t images) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !nriOwned || images == 0) return;
    ++f->nri_pica_owned_render_target_count;
    f->nri_pica_owned_render_target_image_count += images;
    // No call with nriOwned false resets this. It means that at least one recorded target was
    // owned, not that all were.
    f->nri_pica_render_targets_owned = true;
}

// A call that cleared no images is dropped whole, including its barriers, so the barrier total
// covers only initializations that are counted.
void TavroVulkanDiagnostics::RecordNriPicaRenderTargetInitialization(bool nriOwned, std::uint32_t clearedImages,
                                                                     std::uint32_t barriers) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !nriOwned || clearedImages == 0) return;
    ++f->nri_pica_render_target_initialization_count;
    f->nri_pica_initialized_render_target_image_count += clearedImages;
    f->nri_pica_render_target_initialization_barrier_count += barriers;
    f->nri_pica_render_target_initialization_owned = true;
}

// An image that NRI doesn't own leaves no trace, so the count can't tell how many display images
// there were in total.
void TavroVulkanDiagnostics::RecordNriPicaDisplayImage(bool nriOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !nriOwned) return;
    ++f->nri_pica_owned_display_image_count;
    f->nri_pica_display_images_owned = true;
}

// The byte count isn't tested: an owned upload of 0 bytes still raises the upload count and sets
// the flag. Bytes of uploads that aren't owned are left out of the total.
void TavroVulkanDiagnostics::RecordNriPicaTextureUpload(bool owned, std::uint64_t bytes) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !owned) return;
    ++f->nri_pica_texture_upload_count;
    f->nri_pica_texture_upload_bytes += bytes;
    f->nri_pica_texture_upload_owned = true;
}

void TavroVulkanDiagnostics::RecordNriPicaTextureImage(bool owned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !owned) return;
    ++f->nri_pica_owned_texture_image_count;
    f->nri_pica_texture_images_owned = true;
}

// Unlike the recorders that skip what NRI doesn't own, this counts every rendering scope and uses
// ownership only for the flag. The flag stays set once one scope was owned.
void TavroVulkanDiagnostics::RecordNativePicaDynamicRendering(bool ownedByNri) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->native_pica_dynamic_rendering_count;
    f->nri_pica_rendering_scope_owned = f->nri_pica_rendering_scope_owned || ownedByNri;
}

void TavroVulkanDiagnostics::RecordNriPicaGlobalBarriers(std::uint32_t count) {
    if (TavroVulkanFrameDiagnostics* f = Open()) f->nri_pica_global_barrier_count += count;
}

void TavroVulkanDiagnostics::RecordMemoryFill() {
    if (TavroVulkanFrameDiagnostics* f = Open()) ++f->memory_fill_count;
}

// One call may cover a shadow clear, an attachment clear or both, and raises each matching count
// by one. It records nothing when neither was done by NRI, in which case the barriers are dropped
// as well.
void TavroVulkanDiagnostics::RecordNriPicaMemoryFillClear(bool shadowByNri, bool attachmentsByNri,
                                                          std::uint32_t shadowBarriers) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !(shadowByNri || attachmentsByNri)) return;
    f->nri_pica_memory_fill_shadow_clear_count += shadowByNri;
    f->nri_pica_memory_fill_attachment_clear_count += attachmentsByNri;
    // Added whenever the call gets this far, even if only the attachments were cleared by NRI, so
    // the caller passes 0 when there were no shadow barriers.
    f->nri_pica_memory_fill_clear_barrier_count += shadowBarriers;
    f->nri_pica_memory_fill_clears_owned = true;
}

// Call once per composition sequence. The statistics are added up, so a target that appears in two
// sequences is counted twice; dividing by the sequence count gives a mean per sequence.
void TavroVulkanDiagnostics::RecordPicaCompositionSchedule(const Renderer3ds::PicaCompositionScheduleStats& stats) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->pica_composition_sequence_count;
    f->pica_composition_published_draw_count += stats.published_draw_count;
    f->pica_composition_run_count += stats.run_count;
    f->pica_composition_target_count += stats.target_count;
    f->pica_composition_stage_anchor_count += stats.stage_anchor_count;
    f->pica_composition_world_stage_target_count += stats.world_stage_target_count;
    f->pica_composition_non_scene_target_count += stats.non_scene_target_count;
    f->pica_composition_unknown_layer_target_count += stats.unknown_layer_target_count;
    f->pica_composition_missing_opaque_world_target_count += stats.missing_opaque_world_target_count;
    f->pica_composition_noncontiguous_world_target_count += stats.noncontiguous_world_target_count;
    f->pica_composition_noncanonical_tail_target_count += stats.noncanonical_tail_target_count;
}

void TavroVulkanDiagnostics::RecordPicaDisplayComposition(Renderer3ds::PicaCompositionDomain domain,
                                                          bool sceneResolved) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    // The switch works on the numeric value of the domain, so these cases must follow the
    // enumerators if they are renumbered; the compiler won't point out a mismatch. Any value above
    // 2 raises none of the three domain counts.
    switch (static_cast<std::uint8_t>(domain)) {
        case 0: ++f->pica_display_unknown_snapshot_count; break;
        case 1: ++f->pica_display_scene_snapshot_count; break;
        case 2: ++f->pica_display_ui_snapshot_count; break;
        default: break;
    }
    // Counted after the switch for every domain, including values the switch ignores, so it is not
    // a subset of the scene snapshots.
    f->pica_display_scene_resolved_snapshot_count += sceneResolved;
}

// Both the copy and its barriers are recorded only for copies NRI owns, so the barrier total can
// be set against the copy count.
void TavroVulkanDiagnostics::RecordNriPicaDisplayCopy(bool nriOwned, std::uint32_t barriers) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !nriOwned) return;
    ++f->nri_pica_display_copy_count;
    f->nri_pica_display_copy_barrier_count += barriers;
    f->nri_pica_display_copies_owned = true;
}

// Snapshot and transfer are separate facts: a call may add to both, to one or to none.
void TavroVulkanDiagnostics::RecordSceneBeforeUi(bool snapshot, bool transfer) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->scene_before_ui_snapshot_count += snapshot;
    f->scene_before_ui_transfer_count += transfer;
}

// Only a scanout carries the frame's anti-aliasing facts; a plain transfer just counts.
void TavroVulkanDiagnostics::RecordDisplayTransfer(bool scanout, std::uint32_t spatialAntiAliasingMode,
                                                   std::uint32_t msaaSamples) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    if (!scanout) {
        ++f->display_transfer_count;
        return;
    }
    ++f->scanout_count;
    // The two facts merge differently: the mode keeps its largest number, while the sample count
    // comes from the latest scanout. In a fresh frame, scanouts with mode 2 and 4 samples, then
    // mode 1 and 1 sample, leave mode 2 and 1 sample.
    f->spatial_aa_mode = std::max(f->spatial_aa_mode, spatialAntiAliasingMode);
    f->msaa_samples = msaaSamples;
}

void TavroVulkanDiagnostics::RecordOverlay() {
    if (TavroVulkanFrameDiagnostics* f = Open()) ++f->overlay_count;
}

// The figures describe the graph's size, so recording the same graph again changes nothing. Each
// maximum is taken separately: graphs of 5 passes with 9 resources and 7 passes with 6 resources
// leave 7 and 9.
void TavroVulkanDiagnostics::RecordEffectGraph(std::uint32_t passes, std::uint32_t resources,
                                               std::uint32_t declaredBindings, std::uint32_t declaredBarriers) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->effect_graph_pass_count = std::max(f->effect_graph_pass_count, passes);
    f->effect_graph_resource_count = std::max(f->effect_graph_resource_count, resources);
    f->effect_graph_declared_binding_count = std::max(f->effect_graph_declared_binding_count, declaredBindings);
    f->effect_graph_declared_barrier_count = std::max(f->effect_graph_declared_barrier_count, declaredBarriers);
}

// The summary replaces the earlier one instead of being added, so the caller has to pass totals
// that already cover the whole frame. Recording it twice doesn't double them.
void TavroVulkanDiagnostics::RecordEffectGeometryProvider(const Tavro::EffectGeometryProviderExecutionSummary& s) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->effect_geometry_provider_declared = s.declared;
    // Stored as a plain number, so the record itself needs no knowledge of the stage type.
    f->effect_geometry_provider_stage = static_cast<std::uint32_t>(s.stage);
    f->effect_geometry_source_inspection_count = s.sourceInspections;
    f->effect_geometry_source_published_count = s.sourcesPublished;
    f->effect_geometry_declared_boundary_invocation_count = s.declaredBoundaryInvocations;
    f->effect_geometry_fallback_invocation_count = s.fallbackInvocations;
    f->effect_geometry_executed_count = s.executed;
    f->effect_geometry_reused_count = s.reused;
    f->effect_geometry_skipped_count = s.skipped;
    f->effect_geometry_failed_count = s.failed;
    f->effect_geometry_input_unavailable_count = s.inputUnavailable;
    f->effect_geometry_schedule_rejected_count = s.scheduleRejected;
}

void TavroVulkanDiagnostics::RecordEffectGraphGuideImageBarriers(std::uint32_t barriers) {
    if (TavroVulkanFrameDiagnostics* f = Open()) f->effect_graph_guide_image_barrier_count += barriers;
}

// Graph and provider-private transitions are clamped separately so that a surplus in one can't
// hide savings in the other. Graph 4 planned and 1 emitted with private 2 planned and 5 emitted
// give 3 and 0 elided; the combined totals of 6 and 6 would give none.
void TavroVulkanDiagnostics::RecordEffectGraphInternalImageTransitions(std::uint32_t plannedGraph,
                                                                       std::uint32_t emittedGraph,
                                                                       std::uint32_t plannedPrivate,
                                                                       std::uint32_t emittedPrivate) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->effect_graph_internal_image_transition_count += emittedGraph;
    f->effect_graph_elided_image_transition_count += Elided(plannedGraph, emittedGraph);
    f->effect_provider_private_image_transition_count += emittedPrivate;
    f->effect_provider_private_elided_image_transition_count += Elided(plannedPrivate, emittedPrivate);
}

// Call once per graph invocation. Counts add up over the frame, while masks are united bit by bit.
void TavroVulkanDiagnostics::RecordDisplayEffectGraphExecution(const Tavro::DisplayEffectExecutionSummary& s) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->display_effect_graph_invocation_count;
    f->display_effect_graph_declared_pass_count += s.declared_count;
    f->display_effect_graph_executed_pass_count += s.executed_count;
    f->display_effect_graph_reused_pass_count += s.reused_count;
    f->display_effect_graph_fused_pass_count += s.fused_count;
    f->display_effect_graph_skipped_pass_count += s.skipped_count;
    f->display_effect_graph_failed_pass_count += s.failed_count;
    f->display_effect_graph_unresolved_pass_count += s.unresolved_count;
    f->display_effect_graph_active_binding_count += s.active_binding_count;
    f->display_effect_graph_undeclared_record_count += s.undeclared_record_count;
    f->display_effect_graph_duplicate_record_count += s.duplicate_record_count;
    // OR keeps each bit once however often it is reported: executed masks 0b01 and 0b11 leave
    // 0b11, while their counts of 1 and 2 add to 3. Because invocations may end differently, the
    // same bit can be set in both the executed and the failed mask of a frame.
    f->display_effect_graph_declared_pass_mask |= s.declared_mask;
    f->display_effect_graph_executed_pass_mask |= s.executed_mask;
    f->display_effect_graph_reused_pass_mask |= s.reused_mask;
    f->display_effect_graph_fused_pass_mask |= s.fused_mask;
    f->display_effect_graph_skipped_pass_mask |= s.skipped_mask;
    f->display_effect_graph_failed_pass_mask |= s.failed_mask;
    f->display_effect_graph_unresolved_pass_mask |= s.unresolved_mask;
}

// The missing count grows with each validation, while the mask only gathers which bits were ever
// missing. The same missing read in two validations thus adds 2 to the count and one bit to the
// mask.
void TavroVulkanDiagnostics::RecordDisplayEffectGraphBindings(const Tavro::EffectResourceBindingValidation& v,
                                                              bool fallbackUsed) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->display_effect_graph_declared_read_count += v.declared_reads;
    f->display_effect_graph_resolved_read_count += v.resolved_reads;
    f->display_effect_graph_missing_read_count += v.missing_reads;
    f->display_effect_graph_missing_read_mask |= v.missing_mask;
    f->display_effect_graph_binding_fallback_count += fallbackUsed;
}

void TavroVulkanDiagnostics::RecordDisplayEffectPhysicalPlan(const Tavro::EffectPhysicalPlanSummary& s) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->display_effect_physical_plan_invocation_count;
    // The comparison as a whole yields the 0 or 1 that is added. With 5 declared, a plan counts as
    // complete at 5 resolved and 0 missing, but not at 4 and 1. A plan that declares nothing also
    // passes, since all three counts are 0.
    f->display_effect_physical_plan_complete_count += s.missing_count == 0 && s.resolved_count == s.declared_count;
    f->display_effect_physical_declared_resource_count += s.declared_count;
    f->display_effect_physical_resolved_resource_count += s.resolved_count;
    f->display_effect_physical_missing_resource_count += s.missing_count;
    f->display_effect_physical_missing_resource_mask |= s.missing_resource_mask;
    f->display_effect_physical_semantic_resource_count += s.semantic_count;
    f->display_effect_physical_external_image_resource_count += s.external_image_count;
    f->display_effect_physical_native_attachment_resource_count += s.native_attachment_count;
    f->display_effect_physical_transient_image_resource_count += s.transient_image_count;
    f->display_effect_physical_temporal_history_resource_count += s.temporal_history_count;
    f->display_effect_physical_image_count += s.image_count;
    f->display_effect_physical_alias_eligible_resource_count += s.alias_eligible_count;
    f->display_effect_physical_alias_slot_count += s.alias_slot_count;
    f->display_effect_physical_alias_opportunity_count += s.alias_opportunity_count;
    // A peak is a maximum within one plan, so plans are compared, not summed. Peaks of 3 and 4
    // leave 4; a sum of 7 would be a number neither plan reached.
    f->display_effect_physical_peak_live_transient_count =
        std::max(f->display_effect_physical_peak_live_transient_count, s.peak_live_transient_count);
}

// Plan figures are added even when configured is false, so the resource and slot totals cover
// failed configurations too. Compare the configured count with the invocation count to see whether
// there were any.
void TavroVulkanDiagnostics::RecordEffectTransientImageArena(const Tavro::EffectTransientAllocationSummary& s,
                                                             bool configured, std::uint32_t allocatedSlots,
                                                             bool reusedConfiguration) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->effect_transient_arena_invocation_count;
    f->effect_transient_arena_configured_count += configured;
    f->effect_transient_arena_resource_count += s.resource_count;
    f->effect_transient_arena_physical_slot_count += s.slot_count;
    f->effect_transient_arena_alias_opportunity_count += s.alias_opportunity_count;
    f->effect_transient_arena_peak_live_resource_count =
        std::max(f->effect_transient_arena_peak_live_resource_count, s.peak_live_resource_count);
    // Kept apart from the planned slot count above: this is what the caller reports as allocated,
    // and the two are not checked against each other.
    f->effect_transient_arena_allocated_slot_count += allocatedSlots;
    f->effect_transient_arena_reused_configuration_count += reusedConfiguration;
}

}  // namespace Fast
