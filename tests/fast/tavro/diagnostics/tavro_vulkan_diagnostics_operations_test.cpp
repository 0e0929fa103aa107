/*
 * Drives the Vulkan diagnostics recorder with hand-picked calls and checks what each frame record
 * holds afterwards. Most cases are rows of a table: a helper opens one frame on a new recorder,
 * replays the row's calls, closes the frame and passes the finished record to the row's checks.
 * Call values are chosen so that summing, taking the maximum, keeping the first value and storing
 * the last one give different results. The remaining tests cover the bounded texture usage list,
 * calls made while recording is off or no frame is open, and facts that live outside the frames
 * and reach the written report.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fast/pica/pica_composition_schedule.h"
#include "fast/records/pica_scene_frame_stats.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_frame_json.h"
#include "fast/tavro/effects/display/effect_graph_physical_plan.h"
#include "tavro_test/temp_dir.h"

namespace Fast {
namespace {

using Record = TavroVulkanFrameDiagnostics;

// Recording is switched on by giving a report path; a default config leaves it off, as the
// disabled recorder further down shows. The tests that use this config never call Flush, so the
// path need not be writable.
TavroVulkanDiagnosticsConfig Enabled() {
    TavroVulkanDiagnosticsConfig config;
    config.report_path = "/nonexistent/never_flushed.json";
    return config;
}

// Runs the calls inside one open frame and hands back the closed record.
Record RecordOf(const std::function<void(TavroVulkanDiagnostics&)>& calls) {
    // A new recorder for each call, so sums, maxima and sticky flags start from their defaults and
    // no row depends on the rows before it.
    TavroVulkanDiagnostics diagnostics(Enabled());
    diagnostics.BeginFrame(1);
    calls(diagnostics);
    diagnostics.EndFrame();
    // Returns a copy, because the recorder that holds the frame list is destroyed when this
    // function returns.
    return diagnostics.Frames().back();
}

// One table entry. `rule` labels failures, `calls` runs while the frame is open, and `check` sees
// the record after the frame has closed and its recorder is gone.
struct Row {
    const char* rule;
    std::function<void(TavroVulkanDiagnostics&)> calls;
    std::function<void(const Record&)> check;
};

TEST(TavroVulkanDiagnosticsOperations, EachRuleUpdatesItsMembers) {
    // The keyframes row captures both arrays by reference, so they must outlive `rows`. They point
    // along different axes, which lets the check tell whose direction was kept.
    const float direction[3] = {0.0f, 1.0f, 0.0f};
    const float other[3] = {1.0f, 0.0f, 0.0f};
    const std::vector<Row> rows = {
        {"+1 and += of a draw, the first submission kept, sticky OR",
         [](TavroVulkanDiagnostics& d) {
             // Submission id 0 marks "none yet", so the second draw supplies the first submission
             // (9) and the third the last (12).
             d.RecordNativePicaDraw(0, 1, 3, true, 10, 20, 400, 240, 1.0f, 0.5f, true, false, true, false);
             d.RecordNativePicaDraw(9, 2, 6, false, 11, 21, 320, 200, 0.5f, 0.25f, false, true, false, true);
             d.RecordNativePicaDraw(12, 3, 1, true, 12, 22, 256, 128, 0.75f, 0.125f, false, false, false, false);
         },
         [](const Record& r) {
             EXPECT_EQ(r.native_pica_draw_count, 3u);
             // 3 + 6 + 1 vertices; the unindexed draw counts here as well.
             EXPECT_EQ(r.native_pica_vertex_count, 10u);
             EXPECT_EQ(r.native_pica_indexed_draw_count, 2u);
             EXPECT_EQ(r.native_pica_alpha_test_draw_count, 1u);
             EXPECT_EQ(r.native_pica_alpha_to_coverage_draw_count, 1u);
             EXPECT_EQ(r.first_submission_id, 9u);  // 0 does not count as seen
             EXPECT_EQ(r.last_submission_id, 12u);
             EXPECT_EQ(r.last_framebuffer_width, 256u);
             EXPECT_EQ(r.last_near_plane, 0.125f);
             // The third draw passes false for all its trailing flags, so true here means that a
             // later draw cannot clear what an earlier one set.
             EXPECT_TRUE(r.saw_depth_test);
             EXPECT_TRUE(r.saw_depth_write);
         }},
        {"max of the cache entries in the CPU totals, sums elsewhere",
         [](TavroVulkanDiagnostics& d) {
             TavroVulkanNativePicaCpuTimings t;
             t.draw_count = 2;
             t.total_ms = 1.5;
             t.pipeline_entries = 9;
             t.geometry_transient_upload_bytes = 100;
             d.RecordNativePicaCpuTimings(t);
             // Only the cache entry count changes before the second call; the other members are
             // sent again and double, for example 1.5 + 1.5 = 3.0 ms. Sending the smaller count
             // last separates a maximum (9) from a sum (13) and from the last value (4).
             t.pipeline_entries = 4;
             d.RecordNativePicaCpuTimings(t);
         },
         [](const Record& r) {
             EXPECT_EQ(r.native_pica_cpu.draw_count, 4u);
             EXPECT_EQ(r.native_pica_cpu.total_ms, 3.0);
             EXPECT_EQ(r.native_pica_cpu.pipeline_entries, 9u);
             EXPECT_EQ(r.native_pica_cpu.geometry_transient_upload_bytes, 200u);
         }},
        {"first flag gates the NRI counters",
         [](TavroVulkanDiagnostics& d) {
             d.RecordNriPicaPipelineBind(false);
             // A refused draw must leave no trace: its 64 bytes are not added and its two true
             // flags do not set ownership, so the byte total stays at the 32 of the next call.
             d.RecordNriPicaOwnedDraw(false, true, true, 64);
             d.RecordNriPicaOwnedDraw(true, false, false, 32);  // bytes added whether uploads are owned
             d.RecordNriPicaRenderTarget(true, 0);             // no images: nothing
             d.RecordNriPicaRenderTarget(true, 3);
             d.RecordNriPicaTextureUpload(true, 50);
             d.RecordNriPicaTextureUpload(false, 50);
             d.RecordNriPicaTextureImage(true);
             // The 4 barriers of this refused clear are dropped, which leaves 2 from the next call
             // rather than 6.
             d.RecordNriPicaMemoryFillClear(false, false, 4);
             d.RecordNriPicaMemoryFillClear(true, false, 2);
             // An acquire that reports zero images does not count even though its first flag is
             // true, so the totals come from the second call alone: one acquire, three images.
             d.RecordNriSwapchainAcquire(true, 0, true, true);
             d.RecordNriSwapchainAcquire(true, 3, false, false);
         },
         [](const Record& r) {
             EXPECT_EQ(r.nri_pica_pipeline_bind_count, 0u);
             EXPECT_FALSE(r.nri_pica_pipeline_wrapped);
             EXPECT_EQ(r.nri_pica_owned_draw_count, 1u);
             EXPECT_EQ(r.nri_pica_upload_bytes, 32u);
             EXPECT_FALSE(r.nri_pica_descriptors_owned);
             EXPECT_EQ(r.nri_pica_owned_render_target_count, 1u);
             EXPECT_EQ(r.nri_pica_owned_render_target_image_count, 3u);
             EXPECT_TRUE(r.nri_pica_render_targets_owned);
             EXPECT_EQ(r.nri_pica_texture_upload_count, 1u);
             EXPECT_EQ(r.nri_pica_texture_upload_bytes, 50u);
             EXPECT_EQ(r.nri_pica_owned_texture_image_count, 1u);
             EXPECT_EQ(r.nri_pica_memory_fill_shadow_clear_count, 1u);
             EXPECT_EQ(r.nri_pica_memory_fill_clear_barrier_count, 2u);
             EXPECT_EQ(r.nri_swapchain_acquire_count, 1u);
             EXPECT_EQ(r.nri_swapchain_image_count, 3u);
             EXPECT_FALSE(r.nri_swapchain_synchronization_owned);
         }},
        {"max keeps the larger graph declaration; sat() never goes below zero",
         [](TavroVulkanDiagnostics& d) {
             d.RecordEffectGraph(10, 4, 2, 1);
             // Each member takes its own maximum, so the result mixes both calls: 10 passes from
             // the first and 6 resources from the second.
             d.RecordEffectGraph(8, 6, 2, 1);
             // The arguments form two pairs, and the elided count is the first of a pair minus the
             // second. 5 - 7 is held at 0, where plain unsigned subtraction would wrap to a huge
             // number; 9 - 4 gives 5.
             d.RecordEffectGraphInternalImageTransitions(5, 7, 9, 4);
             d.RecordNriDirectionalShadowGraphTransitions(3, 1);
         },
         [](const Record& r) {
             EXPECT_EQ(r.effect_graph_pass_count, 10u);
             EXPECT_EQ(r.effect_graph_resource_count, 6u);
             EXPECT_EQ(r.effect_graph_internal_image_transition_count, 7u);
             EXPECT_EQ(r.effect_graph_elided_image_transition_count, 0u);
             EXPECT_EQ(r.effect_provider_private_image_transition_count, 4u);
             EXPECT_EQ(r.effect_provider_private_elided_image_transition_count, 5u);
             EXPECT_EQ(r.nri_directional_shadow_graph_elided_image_transition_count, 2u);
         }},
        {"= stores the last value; reflection wrapping is stored, not OR-ed",
         [](TavroVulkanDiagnostics& d) {
             d.RecordHiZReflection(true, 2, true, true, false, false);
             // The second call turns every flag off. Wrapping follows it and becomes false, while
             // output ownership stays true from the first call.
             d.RecordHiZReflection(false, 5, false, false, false, false);
             d.RecordRenderResolution(1.5f, 800, 480, 1200, 720);
             // Prepares count on both calls and validity on one, while the reset reason is
             // overwritten: 4, then 2.
             d.RecordTemporalHistory(true, false, 4);
             d.RecordTemporalHistory(false, true, 2);
         },
         [](const Record& r) {
             EXPECT_EQ(r.hiz_reflection_count, 2u);
             EXPECT_EQ(r.hiz_reflection_filter_count, 1u);
             EXPECT_EQ(r.reflection_debug_view, 5u);
             EXPECT_FALSE(r.reflection_nri_wrapped);
             EXPECT_TRUE(r.reflection_outputs_nri_owned);
             EXPECT_EQ(r.internal_resolution_scale, 1.5f);
             EXPECT_EQ(r.internal_target_height, 720u);
             EXPECT_EQ(r.temporal_prepare_count, 2u);
             EXPECT_EQ(r.temporal_valid_count, 1u);
             EXPECT_EQ(r.temporal_reset_reason, 2u);
         }},
        {"display transfers without scanout leave the anti-aliasing facts alone",
         [](TavroVulkanDiagnostics& d) {
             // Comes first and carries values that differ from the expected result, so a leak into
             // the anti-aliasing members could show up in the checks below.
             d.RecordDisplayTransfer(false, 3, 4);
             d.RecordDisplayTransfer(true, 2, 4);
             d.RecordDisplayTransfer(true, 1, 2);
         },
         [](const Record& r) {
             EXPECT_EQ(r.display_transfer_count, 1u);
             EXPECT_EQ(r.scanout_count, 2u);
             EXPECT_EQ(r.spatial_aa_mode, 2u);
             EXPECT_EQ(r.msaa_samples, 2u);
         }},
        {"a frame without scanout reports one MSAA sample",
         [](TavroVulkanDiagnostics& d) { d.RecordDisplayTransfer(false, 3, 4); },
         [](const Record& r) {
             EXPECT_EQ(r.display_transfer_count, 1u);
             EXPECT_EQ(r.scanout_count, 0u);
             EXPECT_EQ(r.spatial_aa_mode, 0u);
             // The sample count reads 1 rather than 0 when no scanout sets it, unlike the mode,
             // which stays 0.
             EXPECT_EQ(r.msaa_samples, 1u);
         }},
        {"reason 11 and provenance 4 are ignored",
         [](TavroVulkanDiagnostics& d) {
             // Both numbers lie one past the last accepted index. The next two calls use the
             // highest and lowest accepted ones, 10 and 3, then 0 and 0, so both ends of each
             // table are covered.
             d.RecordTemporalCorrespondence(11, 4);
             d.RecordTemporalCorrespondence(10, 3);
             d.RecordTemporalCorrespondence(0, 0);
         },
         [](const Record& r) {
             EXPECT_EQ(r.temporal_match_reason_draw_counts[10], 1u);
             EXPECT_EQ(r.temporal_match_reason_draw_counts[0], 1u);
             EXPECT_EQ(r.motion_provenance_draw_counts[3], 1u);
             EXPECT_EQ(r.motion_provenance_draw_counts[0], 1u);
             // Summing the whole table proves that the rejected reason was not counted in some
             // other bucket, such as the last one.
             std::uint32_t total = 0;
             for (std::uint32_t count : r.temporal_match_reason_draw_counts) total += count;
             EXPECT_EQ(total, 2u);
         }},
        {"light selection: weights 0.5, 0.2, 0.5 keep the third direction; NaN replaces nothing",
         [](TavroVulkanDiagnostics& d) {
             // The lower weight 0.2 does not replace 0.5, but the equal weight of the third call
             // does, so a tie goes to the later light. A comparison with NaN is false, which keeps
             // the 9.0 direction out.
             d.RecordNriDirectionalShadowLightSelection(2, 1, 0.5f, 1.0f, 0.0f, 0.0f);
             d.RecordNriDirectionalShadowLightSelection(5, 0, 0.2f, 0.0f, 1.0f, 0.0f);
             d.RecordNriDirectionalShadowLightSelection(1, 3, 0.5f, 0.0f, 0.0f, 1.0f);
             d.RecordNriDirectionalShadowLightSelection(0, 0, std::numeric_limits<float>::quiet_NaN(), 9.0f, 9.0f,
                                                        9.0f);
         },
         [](const Record& r) {
             // Candidates and clusters are maxima taken apart from the weight contest: 5 comes
             // from the light that lost and 3 from the one that won. Sums would be 8 and 4.
             EXPECT_EQ(r.nri_directional_shadow_light_candidate_count, 5u);
             EXPECT_EQ(r.nri_directional_shadow_light_cluster_count, 3u);
             EXPECT_EQ(r.nri_directional_shadow_light_geometry_weight, 0.5f);
             EXPECT_EQ(r.nri_directional_shadow_light_direction_x, 0.0f);
             EXPECT_EQ(r.nri_directional_shadow_light_direction_z, 1.0f);
         }},
        {"keyframes: the largest displayed layout count decides, construction sums",
         [&direction, &other](TavroVulkanDiagnostics& d) {
             d.RecordNriVirtualShadowKeyframes(3, 0.25f, 10, 20, true, false, direction, 5.0f, false);
             // This call has the larger weight but fewer displayed layouts, so the weight 0.25 and
             // the direction of the first call stay. Its construction page is still added: 10 + 1
             // = 11.
             d.RecordNriVirtualShadowKeyframes(2, 0.75f, 1, 2, false, true, other, 9.0f, true);
         },
         [](const Record& r) {
             EXPECT_EQ(r.nri_vsm_keyframe_displayed_layouts, 3u);
             EXPECT_EQ(r.nri_vsm_keyframe_weight, 0.25f);
             EXPECT_EQ(r.nri_vsm_keyframe_direction_y, 1.0f);
             EXPECT_EQ(r.nri_vsm_keyframe_construction_pages, 11u);
             EXPECT_EQ(r.nri_vsm_keyframe_cuts, 1u);
             EXPECT_EQ(r.nri_vsm_keyframe_rotations, 1u);
             EXPECT_EQ(r.nri_vsm_keyframe_unbounded_constructions, 1u);
         }},
        {"receivers: only history-bound counts when not eligible",
         [](TavroVulkanDiagnostics& d) {
             // All other flags are true here, so a counter that missed the eligibility check would
             // come out one too high below.
             d.RecordNriDirectionalShadowReceiver(false, true, true, true, true, true, true);
             d.RecordNriDirectionalShadowReceiver(true, true, false, false, false, true, false);
         },
         [](const Record& r) {
             EXPECT_EQ(r.nri_directional_shadow_receiver_eligible_draw_count, 1u);
             EXPECT_EQ(r.nri_directional_shadow_receiver_lighting_available_draw_count, 1u);
             EXPECT_EQ(r.nri_directional_shadow_receiver_ambient_only_draw_count, 0u);
             EXPECT_EQ(r.nri_directional_shadow_receiver_direct_matched_draw_count, 1u);
             EXPECT_EQ(r.nri_directional_shadow_receiver_history_bound_draw_count, 1u);
         }},
        {"point shadow maps count attempts and candidates even when not rendered",
         [](TavroVulkanDiagnostics& d) {
             d.RecordNriPointShadowMap(false, 4, 3, 2, 9, 1);
             d.RecordNriPointShadowMap(true, 2, 2, 1, 5, 1);
             d.RecordGrassMotion(100);
             d.RecordGrassMotion(20);
         },
         [](const Record& r) {
             EXPECT_EQ(r.nri_point_shadow_map_attempt_count, 2u);
             // 4 + 2 candidates, including those of the map that was not rendered; the caster
             // draws below take just the 5 of the rendered one.
             EXPECT_EQ(r.nri_point_shadow_candidate_light_count, 6u);
             EXPECT_EQ(r.nri_point_shadow_map_count, 1u);
             EXPECT_EQ(r.nri_point_shadow_caster_draw_count, 5u);
             EXPECT_EQ(r.grass_motion_blade_count, 120u);
         }},
        {"upscalers: a reset counts only with a dispatch; sizes are stored anyway",
         [](TavroVulkanDiagnostics& d) {
             // Asks for a reset without a dispatch: neither is counted, yet the output height 4 is
             // kept.
             d.RecordFsrUpscale(false, true, 1, 2, 3, 4);
             d.RecordDlssUpscale(true, true, 5, 6, 7, 8);
             // The first flag gates the other two, so ownership stays false although both of them
             // are true.
             d.RecordUpscalerOutputOwnership(false, true, true);
         },
         [](const Record& r) {
             EXPECT_EQ(r.fsr_upscale_pass_count, 0u);
             EXPECT_EQ(r.fsr_history_reset_count, 0u);
             EXPECT_EQ(r.fsr_output_height, 4u);
             EXPECT_FALSE(r.fsr_nri_dispatched);
             EXPECT_EQ(r.dlss_history_reset_count, 1u);
             EXPECT_TRUE(r.dlss_nri_dispatched);
             EXPECT_FALSE(r.upscaler_output_nri_owned);
         }},
        {"screen-space reflections: the last fallback reason wins",
         [](TavroVulkanDiagnostics& d) {
             d.RecordFidelityFxSssr(true, false, true, true);
             d.RecordFidelityFxSssrFallback("first");
             d.RecordFidelityFxSssrFallback("second");
         },
         [](const Record& r) {
             EXPECT_EQ(r.fidelityfx_sssr_count, 1u);
             EXPECT_EQ(r.fidelityfx_sssr_history_valid_count, 1u);
             EXPECT_TRUE(r.fidelityfx_sssr_nri_wrapped);
             EXPECT_FALSE(r.fidelityfx_sssr_output_nri_owned);
             EXPECT_EQ(r.fidelityfx_sssr_fallback_count, 2u);
             EXPECT_EQ(r.fidelityfx_sssr_fallback_reason, "second");
         }},
        {"a physical plan is complete only without missing resources",
         [](TavroVulkanDiagnostics& d) {
             Tavro::EffectPhysicalPlanSummary plan;
             plan.declared_count = 3;
             plan.resolved_count = 3;
             plan.peak_live_transient_count = 2;
             // The mask is set while the missing count is still zero, which shows that
             // completeness depends on the count and not on the mask. Masks are OR-ed over the
             // frame: 0x10 | 0x1 = 0x11.
             plan.missing_resource_mask = 0x10;
             d.RecordDisplayEffectPhysicalPlan(plan);
             plan.missing_count = 1;
             plan.peak_live_transient_count = 1;
             plan.missing_resource_mask = 0x1;
             d.RecordDisplayEffectPhysicalPlan(plan);
         },
         [](const Record& r) {
             EXPECT_EQ(r.display_effect_physical_plan_invocation_count, 2u);
             EXPECT_EQ(r.display_effect_physical_plan_complete_count, 1u);
             EXPECT_EQ(r.display_effect_physical_declared_resource_count, 6u);
             // The larger of 2 and 1, whereas the declared resources above add up to 3 + 3 = 6.
             EXPECT_EQ(r.display_effect_physical_peak_live_transient_count, 2u);
             EXPECT_EQ(r.display_effect_physical_missing_resource_mask, 0x11u);
         }},
        {"composition domains 0, 1 and 2 count; others do not",
         [](TavroVulkanDiagnostics& d) {
             using Domain = Renderer3ds::PicaCompositionDomain;
             d.RecordPicaDisplayComposition(Domain::Scene, true);
             d.RecordPicaDisplayComposition(Domain::Ui, false);
             d.RecordPicaDisplayComposition(Domain::Unknown, false);
             d.RecordPicaDisplayComposition(static_cast<Domain>(7), true);
             Renderer3ds::PicaCompositionScheduleStats stats;
             stats.target_count = 4;
             stats.consumed_draw_count = 99;  // counted per draw instead
             d.RecordPicaCompositionSchedule(stats);
             d.RecordPicaCompositionScheduleDraw(true);
             d.RecordPicaCompositionScheduleDraw(false);
         },
         [](const Record& r) {
             EXPECT_EQ(r.pica_display_scene_snapshot_count, 1u);
             EXPECT_EQ(r.pica_display_ui_snapshot_count, 1u);
             EXPECT_EQ(r.pica_display_unknown_snapshot_count, 1u);
             // The resolved count does not look at the domain: the Scene call and the call with
             // value 7 both pass true, which makes 2, although 7 raises none of the three domain
             // counters.
             EXPECT_EQ(r.pica_display_scene_resolved_snapshot_count, 2u);
             EXPECT_EQ(r.pica_composition_sequence_count, 1u);
             EXPECT_EQ(r.pica_composition_target_count, 4u);
             EXPECT_EQ(r.pica_composition_consumed_draw_count, 1u);
             // The draw recorded with false counts as a mismatch and not as consumed.
             EXPECT_EQ(r.pica_composition_execution_mismatch_count, 1u);
         }},
        {"scene frame stores its counts, catalogue sizes saturated",
         [](TavroVulkanDiagnostics& d) {
             Tavro::PicaSceneFrameStats stats;
             stats.draws = 12;
             // Every entry has a different value, so a layer or provenance count written to the
             // wrong member shows up in the checks.
             stats.layer_draws = {1, 2, 3, 4, 5};
             stats.provenance_draws = {6, 7, 8, 9};
             stats.counters[static_cast<std::size_t>(Tavro::PicaSceneFrameCounter::BoundTextures)] = 11;
             // This is 4294967301, too large for 32 bits. Truncation would store 5; the record
             // must hold the 32-bit maximum instead.
             stats.shader_catalog_entries = 0x1'0000'0005ull;
             stats.canonical_pipeline_entries = 17;
             d.RecordPicaSceneFrame(stats);
             stats.draws = 3;
             d.RecordPicaSceneFrame(stats);  // stored, not added
         },
         [](const Record& r) {
             EXPECT_EQ(r.pica_scene_frame_draw_count, 3u);
             EXPECT_EQ(r.pica_scene_frame_opaque_world_layer_draw_count, 1u);
             EXPECT_EQ(r.pica_scene_frame_unknown_layer_draw_count, 5u);
             EXPECT_EQ(r.pica_scene_frame_native_cmb_pass_provenance_draw_count, 6u);
             EXPECT_EQ(r.pica_scene_frame_unknown_provenance_draw_count, 9u);
             EXPECT_EQ(r.pica_scene_frame_bound_texture_count, 11u);
             EXPECT_EQ(r.pica_scene_frame_shader_catalog_entries, 4294967295u);
             EXPECT_EQ(r.pica_scene_frame_canonical_pipeline_entries, 17u);
         }},
    };
    for (const Row& row : rows) {
        // Adds the rule text to any failure in this row. The checks are EXPECTs, so a failing row
        // does not stop the ones after it.
        SCOPED_TRACE(row.rule);
        row.check(RecordOf(row.calls));
    }
}

TEST(TavroVulkanDiagnosticsOperations, ReflectionTextureUsagesMergeAndOverflow) {
    const Record record = RecordOf([](TavroVulkanDiagnostics& d) {
        d.RecordReflectionTextureUsage(0, 8, 8, 0, true, 1, 1, 1.0f, 1.0f);  // hash 0: ignored
        // Creates the entry without a profile. Its 5, 5 and 0.9 values must not stay once the
        // profiled draw below supplies the real ones.
        d.RecordReflectionTextureUsage(1, 8, 8, 0, false, 5, 5, 0.9f, 0.9f);
        d.RecordReflectionTextureUsage(1, 8, 8, 0, true, 3, 2, 0.5f, 0.25f);
        // 96 more hashes on top of hash 1 make 97 distinct textures for a list that holds 96, so
        // hash 97 is the first overflow.
        for (std::uint64_t hash = 2; hash <= 97; ++hash) {
            d.RecordReflectionTextureUsage(hash, 8, 8, 0, false, 0, 0, 0.0f, 0.0f);
        }
        d.RecordReflectionTextureUsage(1, 8, 8, 0, false, 0, 0, 0.0f, 0.0f);  // listed: still counts
        d.RecordReflectionTextureUsage(1, 8, 8, 1, false, 0, 0, 0.0f, 0.0f);  // another slot: new, overflows
    });
    ASSERT_EQ(record.reflection_texture_usages.size(), 96u);
    EXPECT_EQ(record.reflection_texture_usage_overflow_count, 2u);
    const TavroReflectionTextureUsageDiagnostics& first = record.reflection_texture_usages.front();
    // Two draws before the list filled up and one after; the call with the other slot is not among
    // them.
    EXPECT_EQ(first.draw_count, 3u);
    EXPECT_EQ(first.profiled_draw_count, 1u);
    // The values of the profiled draw survive the later unprofiled one, which passed zeros.
    EXPECT_EQ(first.rule_id, 3u);
    EXPECT_EQ(first.profile, 2u);
    EXPECT_EQ(first.reflectivity, 0.5f);
    EXPECT_EQ(first.roughness, 0.25f);
    const TavroReflectionTextureUsageDiagnostics& unprofiled = record.reflection_texture_usages[1];
    EXPECT_EQ(unprofiled.rule_id, 0u);
    EXPECT_EQ(unprofiled.reflectivity, 0.0f);
    // The call passed 0.0, so 1.0 is the default roughness of an entry that never saw a profiled
    // draw.
    EXPECT_EQ(unprofiled.roughness, 1.0f);
}

// Every recorder, called while disabled, before the first frame and after the last.
void CallEveryRecorder(TavroVulkanDiagnostics& d) {
    // Gate flags are true and counts and hashes nonzero throughout, because a recorder may ignore
    // a zero or false argument by its own rule, and that would hide a missing check for an open
    // frame.
    const float direction[3] = {1.0f, 0.0f, 0.0f};
    d.RecordNativePicaDraw(1, 1, 3, true, 1, 1, 1, 1, 1.0f, 1.0f, true, true, true, true);
    d.RecordNativePicaCpuTimings(TavroVulkanNativePicaCpuTimings{1});
    d.RecordPicaShaderSelection(true, true, 1, 1, true, true, true, 1, 1, 1, 1);
    d.RecordNriPicaPipelineBind(true);
    d.RecordNriPicaOwnedDraw(true, true, true, 1);
    d.RecordNriDirectionalShadow(1, true, 1);
    d.RecordNriVirtualShadowKeyframes(1, 1.0f, 1, 1, true, true, direction, 1.0f, true);
    d.RecordNriVirtualShadowPages(Renderer3ds::VirtualShadowPageStatistics{1}, 1, 1);
    d.RecordReflectionTextureUsage(1, 1, 1, 1, true, 1, 1, 1.0f, 1.0f);
    d.RecordDisplayTransfer(true, 1, 4);
    d.RecordSmaa1x(true, true, true, true, true);
    d.RecordFidelityFxSssrFallback("reason");
    d.RecordRendererValidation(Tavro::RendererValidationSnapshot{true, true, 1, 1, 1, 1, 1, 1});
    d.RecordNriSwapchainPresent(true);
    d.RecordGrassMotion(1);
}

TEST(TavroVulkanDiagnosticsOperations, NothingChangesWhileDisabledOrBetweenFrames) {
    TavroVulkanDiagnostics disabled{TavroVulkanDiagnosticsConfig{}};
    disabled.BeginFrame(1);
    CallEveryRecorder(disabled);
    disabled.EndFrame();
    // With recording off, even a full BeginFrame and EndFrame pair adds no record.
    EXPECT_TRUE(disabled.Frames().empty());

    TavroVulkanDiagnostics between(Enabled());
    CallEveryRecorder(between);  // before the first frame
    between.BeginFrame(1);
    between.EndFrame();
    CallEveryRecorder(between);  // after the last
    // Must be fatal, since the lines below index the first frame.
    ASSERT_EQ(between.Frames().size(), 1u);
    // Comparing the JSON of two records checks every written member at once, instead of naming
    // each one here.
    const nlohmann::json untouched = FrameToJson(between.Frames()[0]);
    Record fresh;
    fresh.frame_index = 1;
    // The frame time is measured and cannot be predicted, so it is copied over; the frame index is
    // the one other member expected to differ from a default record.
    fresh.cpu_frame_ms = between.Frames()[0].cpu_frame_ms;
    EXPECT_EQ(untouched, FrameToJson(fresh));
}

TEST(TavroVulkanDiagnosticsOperations, NgxFrameUpdatesProviderFactsOutsideAFrame) {
    // Declared before the recorder and therefore destroyed after it. This test needs a real
    // directory because it flushes the report and reads it back.
    const tavro_test::TempDir dir;
    TavroVulkanDiagnosticsConfig config;
    config.report_path = dir.Path() / "r.json";
    TavroVulkanDiagnostics diagnostics(config);
    diagnostics.RecordD3d12NgxFrame(true, true, true, true, true, true, 7);
    diagnostics.BeginFrame(1);
    // Differs from the first call in most flags, so the record and the provider facts can be told
    // apart: the record shows this call alone, while the provider facts combine both.
    diagnostics.RecordD3d12NgxFrame(false, false, true, false, false, false, 9);
    diagnostics.EndFrame();
    const Record& record = diagnostics.Frames()[0];
    EXPECT_FALSE(record.d3d12_ngx_frame_requested);  // the call outside the frame reached no record
    EXPECT_TRUE(record.d3d12_ngx_frame_prepared);
    diagnostics.Flush();
    std::ifstream file(config.report_path);
    const nlohmann::json provider = nlohmann::json::parse(file).at("d3d12_ngx_provider");
    EXPECT_EQ(provider.at("frame_bridge_ready"), true);
    // Still true from the call outside the frame, although the later call did not request a
    // dispatch.
    EXPECT_EQ(provider.at("frame_dispatch_requested"), true);
    // The count is replaced, not added: 7 + 9 would give 16.
    EXPECT_EQ(provider.at("frame_dispatch_count"), 9u);
}

}  // namespace
}  // namespace Fast
