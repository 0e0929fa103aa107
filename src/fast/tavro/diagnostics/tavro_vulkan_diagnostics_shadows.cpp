// Recorders of the directional, virtual and point shadow passes and their receivers.
#include <algorithm>

#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

namespace Fast {

// Like the other recorders here, this asks Open() for the frame record and does nothing when it
// gets null, so callers need not check first whether a frame is being recorded. The bool is added
// as 0 or 1: three draws of which two had the map bound add 3 and 2, which keeps the bound count's
// growth within the draw count's.
void TavroVulkanDiagnostics::RecordNriPointShadowReceiver(bool shadowMapBound) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->nri_point_shadow_receiver_draw_count;
    f->nri_point_shadow_receiver_bound_draw_count += shadowMapBound;
}

// Call once per receiver draw. The five lighting facts are counted only for an eligible draw, so
// each of them can be read as a share of the eligible count.
void TavroVulkanDiagnostics::RecordNriDirectionalShadowReceiver(bool eligible, bool lightingAvailable,
                                                                bool lightingEnabled, bool ambientOnly,
                                                                bool directUnmatched, bool directMatched,
                                                                bool historyBound) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->nri_directional_shadow_receiver_eligible_draw_count += eligible;
    // && binds tighter than +=, so the whole condition becomes the 0 or 1 that is added. An
    // ineligible draw with lightingAvailable set adds 0.
    f->nri_directional_shadow_receiver_lighting_available_draw_count += eligible && lightingAvailable;
    f->nri_directional_shadow_receiver_lighting_enabled_draw_count += eligible && lightingEnabled;
    f->nri_directional_shadow_receiver_ambient_only_draw_count += eligible && ambientOnly;
    f->nri_directional_shadow_receiver_direct_unmatched_draw_count += eligible && directUnmatched;
    f->nri_directional_shadow_receiver_direct_matched_draw_count += eligible && directMatched;
    // Not gated by eligible, so this total can't be read as a share of the eligible draws.
    f->nri_directional_shadow_receiver_history_bound_draw_count += historyBound;
}

// The two flags are independent: one prepared draw may raise both the caster and the transient
// count, or neither. The two therefore need not add up to the prepared draw count.
void TavroVulkanDiagnostics::RecordNriDirectionalShadowPreparation(bool captured, bool transient) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->nri_directional_shadow_prepared_draw_count;
    f->nri_directional_shadow_prepared_caster_count += captured;
    f->nri_directional_shadow_prepared_transient_count += transient;
}

// Each call raises exactly one of the two counters, so their sum is the number of alpha decisions
// recorded.
void TavroVulkanDiagnostics::RecordNriDirectionalShadowPreparedAlpha(bool accepted) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    if (accepted) {
        ++f->nri_directional_shadow_prepared_alpha_caster_count;
    } else {
        ++f->nri_directional_shadow_prepared_alpha_rejected_count;
    }
}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowPreparedReuse() {
    if (TavroVulkanFrameDiagnostics* f = Open()) ++f->nri_directional_shadow_prepared_reuse_count;
}

// Attempts add up, while the other three values keep their largest, each on its own. In a fresh
// frame, attempts of 10 casters, 4 complete, stage 2 and then 6 casters, 5 complete, stage 3 leave
// 10, 5 and 3 with two attempts counted. The stored trio may thus describe no single attempt.
void TavroVulkanDiagnostics::RecordNriDirectionalShadowAttempt(std::uint32_t casterDraws,
                                                               std::uint32_t casterDrawsWithCompleteLighting,
                                                               std::uint32_t stage) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->nri_directional_shadow_attempt_count;
    f->nri_directional_shadow_queued_caster_count =
        std::max(f->nri_directional_shadow_queued_caster_count, casterDraws);
    f->nri_directional_shadow_queued_native_light_count =
        std::max(f->nri_directional_shadow_queued_native_light_count, casterDrawsWithCompleteLighting);
    // The furthest stage survives, so a later attempt that stops earlier doesn't lower it. This
    // relies on larger stage numbers meaning more progress.
    f->nri_directional_shadow_execution_stage = std::max(f->nri_directional_shadow_execution_stage, stage);
}

// Each boundary is either authorized or rejected, so those two counts together grow in step with
// the boundary count. The duplicate and target end flags are counted beside that split and may
// accompany either outcome.
void TavroVulkanDiagnostics::RecordNriDirectionalShadowSchedule(bool scheduled, bool duplicate, bool targetEnd) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->nri_directional_shadow_schedule_boundary_count;
    if (scheduled) {
        ++f->nri_directional_shadow_schedule_authorized_count;
    } else {
        ++f->nri_directional_shadow_schedule_rejected_count;
    }
    f->nri_directional_shadow_schedule_duplicate_count += duplicate;
    f->nri_directional_shadow_schedule_surface_end_count += targetEnd;
}

// The before-opaque count rises only together with the map count, so the difference between them
// is the number of maps recorded with preLighting false.
void TavroVulkanDiagnostics::RecordNriDirectionalShadowPreparedMap(bool preLighting) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->nri_directional_shadow_prepared_map_count;
    f->nri_directional_shadow_prepared_map_before_opaque_count += preLighting;
}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowGraphTransitions(std::uint32_t planned, std::uint32_t emitted) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->nri_directional_shadow_graph_image_transition_count += emitted;
    // The comparison guards an unsigned subtraction. Planned 5 and emitted 3 give 2 elided;
    // planned 2 and emitted 3 give 0, where a bare subtraction would wrap to 4294967295.
    f->nri_directional_shadow_graph_elided_image_transition_count += planned > emitted ? planned - emitted : 0;
}

// Everything is added, so a frame with several calls holds the sum over those calls. Two calls
// that each report 100 resident pages store 200, whether or not they are the same pages. The
// update count and atlas size come from the caller, not from the page statistics.
void TavroVulkanDiagnostics::RecordNriVirtualShadowPages(const Renderer3ds::VirtualShadowPageStatistics& pages,
                                                         std::uint32_t pageUpdates, std::uint64_t atlasBytes) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->nri_vsm_requested_pages += pages.requestedPages;
    f->nri_vsm_resident_pages += pages.residentPages;
    f->nri_vsm_reused_pages += pages.reusedPages;
    f->nri_vsm_static_updated_pages += pages.staticUpdatedPages;
    f->nri_vsm_static_reused_pages += pages.staticReusedPages;
    f->nri_vsm_empty_pages += pages.emptyPages;
    f->nri_vsm_evicted_pages += pages.evictedPages;
    f->nri_vsm_unmapped_pages += pages.unmappedPages;
    f->nri_vsm_pending_pages += pages.pendingPages;
    f->nri_vsm_updated_pages += pageUpdates;
    f->nri_vsm_atlas_bytes += atlasBytes;
}

// The displayed state is kept from one call, while the construction figures and event flags add up
// over all calls of the frame. The direction must point to at least three floats.
void TavroVulkanDiagnostics::RecordNriVirtualShadowKeyframes(std::uint32_t displayedLayouts, float weight,
                                                             std::uint32_t constructionPages,
                                                             std::uint32_t constructionBudget, bool cut, bool rotation,
                                                             const float direction[3], float lagDegrees,
                                                             bool unboundedConstruction) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    // Weight, lag and direction are replaced together so that they describe the same call. With 2
    // layouts stored, a call with 1 changes none of them, while another with 2 replaces them all,
    // because ties go to the later call.
    if (displayedLayouts >= f->nri_vsm_keyframe_displayed_layouts) {
        f->nri_vsm_keyframe_displayed_layouts = displayedLayouts;
        f->nri_vsm_keyframe_weight = weight;
        f->nri_vsm_keyframe_lag_degrees = lagDegrees;
        f->nri_vsm_keyframe_direction_x = direction[0];
        f->nri_vsm_keyframe_direction_y = direction[1];
        f->nri_vsm_keyframe_direction_z = direction[2];
    }
    f->nri_vsm_keyframe_construction_pages += constructionPages;
    f->nri_vsm_keyframe_construction_budget += constructionBudget;
    f->nri_vsm_keyframe_cuts += cut;
    f->nri_vsm_keyframe_rotations += rotation;
    f->nri_vsm_keyframe_unbounded_constructions += unboundedConstruction;
}

// The two counts keep their maxima separately and regardless of weight, so they may come from
// other calls than the stored direction does.
void TavroVulkanDiagnostics::RecordNriDirectionalShadowLightSelection(std::uint32_t candidates, std::uint32_t clusters,
                                                                      float geometryWeight, float x, float y, float z) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->nri_directional_shadow_light_candidate_count =
        std::max(f->nri_directional_shadow_light_candidate_count, candidates);
    f->nri_directional_shadow_light_cluster_count = std::max(f->nri_directional_shadow_light_cluster_count, clusters);
    // A NaN weight compares false and so replaces nothing.
    if (geometryWeight >= f->nri_directional_shadow_light_geometry_weight) {
        // Weight and direction change as a unit, so the direction belongs to the heaviest
        // selection seen. After 0.6, a selection of 0.4 leaves it alone and a second 0.6 takes
        // over.
        f->nri_directional_shadow_light_geometry_weight = geometryWeight;
        f->nri_directional_shadow_light_direction_x = x;
        f->nri_directional_shadow_light_direction_y = y;
        f->nri_directional_shadow_light_direction_z = z;
    }
}

void TavroVulkanDiagnostics::RecordNriDirectionalShadow(std::uint32_t casterDraws, bool nativeLight,
                                                        std::uint32_t alphaCasterDraws) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->nri_directional_shadow_pass_count;
    f->nri_directional_shadow_caster_count += casterDraws;
    f->nri_directional_shadow_alpha_caster_draw_count += alphaCasterDraws;
    // Sticky: once one pass used the native light, later passes without it can't clear the flag.
    f->nri_directional_shadow_native_light = f->nri_directional_shadow_native_light || nativeLight;
}

// Records an attempt whether or not it produced a map. When rendered is false, the light and
// caster arguments other than candidateLights are ignored.
void TavroVulkanDiagnostics::RecordNriPointShadowMap(bool rendered, std::uint32_t candidateLights, std::uint32_t lights,
                                                     std::uint32_t renderedLights, std::uint32_t casterDraws,
                                                     std::uint32_t alphaCasterDraws) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->nri_point_shadow_map_attempt_count;
    // Counted before the early return, so candidates of failed attempts are included. Two attempts
    // with 4 candidates each, one of them rendered, give 8 candidates, 2 attempts and 1 map.
    f->nri_point_shadow_candidate_light_count += candidateLights;
    if (!rendered) return;
    ++f->nri_point_shadow_map_count;
    f->nri_point_shadow_light_count += lights;
    f->nri_point_shadow_rendered_light_count += renderedLights;
    f->nri_point_shadow_caster_draw_count += casterDraws;
    f->nri_point_shadow_alpha_caster_draw_count += alphaCasterDraws;
}

void TavroVulkanDiagnostics::RecordGrassMotion(std::uint32_t blades) {
    if (TavroVulkanFrameDiagnostics* f = Open()) f->grass_motion_blade_count += blades;
}

}  // namespace Fast
