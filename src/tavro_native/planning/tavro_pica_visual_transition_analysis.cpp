/*
 * Turns a matched pair of visual frames into numbers: which aspects of each draw differ, and how
 * the step as a whole behaved. CompareVisualDrawDeltas judges one pair.
 * AnalyzeVisualTransitionWithMatching walks the current draws, follows each match back to its
 * previous draw and sums the results. Pairs drawn into the buffer that the current frame's closing
 * transfer reads also feed the spread of uniform deltas and the camera probe. The frames and the
 * matching are only read; results leave through the returned stats and the optional flag vector.
 */
#include "tavro_native/planning/tavro_pica_visual_transition_analysis.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "tavro_native/planning/pica_rigid_view_delta.h"
#include "tavro_native/planning/tavro_pica_visual_draw_differences.h"
#include "tavro_native/planning/tavro_pica_visual_draw_predicates.h"

namespace TavroNativeGame {

namespace {

// Both draws of a pair must carry this composition layer to count in the camera probe.
constexpr std::uint8_t kOpaqueWorldLayer = 1;
// Passing any one of these three limits makes a draw count as cut; a value exactly at its limit
// does not.
constexpr double kCutRotation = 0.5;
constexpr double kCutTranslation = 32.0;
constexpr double kCutProjection = 0.5;

// Covers c0 to c91 without c89, the registers that vertex uniform interpolation really blends. A
// change in a configuration register alone therefore does not mark the draw as changed. The
// comparison is exact, with no tolerance.
bool VertexUniformsDiffer(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current) {
    const auto& x = previous.vertex_shader.uniforms.float_uniforms;
    const auto& y = current.vertex_shader.uniforms.float_uniforms;
    for (std::size_t r = 0; r < 92; ++r) {
        if (r != 89 && x[r] != y[r]) return true;
    }
    return false;
}

// Tests just the four values that viewport interpolation blends. Corners and depth test are taken
// from the current draw, so a change there raises no flag.
bool ViewportDiffers(const TavroPicaDecodedDrawState& x, const TavroPicaDecodedDrawState& y) {
    return x.half_width != y.half_width || x.half_height != y.half_height || x.depth_range != y.depth_range ||
           x.near_plane != y.near_plane;
}

// The layout's second skeleton byte is a bit index into the boolean mask: with index 3, a mask of
// 0b1000 shifts down to 1 and the draw is skinned. Available() comes first, so the byte is not
// used as a shift count when the program has no skeleton layout.
bool IsSkinned(const TavroPicaVulkanDrawPlan& plan, const TavroPicaTemporalVertexProgram& program) {
    const Fast::Renderer3ds::PicaVertexSkeletonLayout& skeleton = program.hook_layout.skeleton;
    return skeleton.Available() && ((plan.vertex_shader.uniforms.boolean_mask >> skeleton.bytes[1]) & 1u) != 0;
}

// Only rigid, unskinned world geometry tells how the camera moved.
void ProbeCameraCut(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                    TavroPicaVisualTransitionStats& stats) {
    // Borrowed pointers; the plans keep the programs alive. A pair lacking either program is left
    // out of both counters.
    const TavroPicaTemporalVertexProgram* previous_program = previous.vertex_shader.temporal_program.get();
    const TavroPicaTemporalVertexProgram* current_program = current.vertex_shader.temporal_program.get();
    if (!previous_program || !current_program) return;
    if (IsSkinned(previous, *previous_program) || IsSkinned(current, *current_program)) return;
    if (previous.composition_layer != kOpaqueWorldLayer || current.composition_layer != kOpaqueWorldLayer) return;
    const Fast::Renderer3ds::PicaVertexTransformLayout& layout = current_program->hook_layout.transform;
    // One layout is used to read both register files, so the two programs must agree on it.
    if (previous_program->hook_layout.transform != layout) return;
    const auto delta = Fast::Renderer3ds::MeasurePicaRigidViewTemporalDelta(
        layout, previous.vertex_shader.uniforms.float_uniforms, current.vertex_shader.uniforms.float_uniforms);
    // Counting starts only once a delta was measured, so cut_draws can never exceed camera_draws.
    if (!delta) return;
    ++stats.camera_draws;
    // A rotation of 0.1 with a translation of 40 is a cut, because 40 is above 32 even though the
    // rotation is small.
    if (delta->rotation > kCutRotation || delta->translation > kCutTranslation || delta->projection > kCutProjection) {
        ++stats.cut_draws;
    }
}

bool TransitionDiagnosticsEnabled() {
    // The environment is read once, on the first call; later changes to it have no effect. Only
    // presence counts, whatever the value.
    static const bool enabled = std::getenv("TAVRO_VISUAL_TRANSITION_DIAGNOSTICS") != nullptr;
    return enabled;
}

// A step is shown as rejected when at least half of the measured draws were cut: 3 of 6 gives 6 >=
// 6 and prints 1, 2 of 5 gives 4 >= 5 and prints 0. The caller reports only with cut_draws above
// zero, so a step without measured draws does not reach this test.
void ReportCameraCut(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                     const TavroPicaVisualTransitionStats& stats) {
    // The continuity tracker rejects a step by the same rule.
    const unsigned rejected = 2 * stats.cut_draws >= stats.camera_draws ? 1u : 0u;
    std::fprintf(stderr,
                 "[visual-camera-cut] previous=%llu current=%llu camera_draws=%zu cut_draws=%zu coverage=%.4f "
                 "rejected=%u\n",
                 static_cast<unsigned long long>(previous.frame_id), static_cast<unsigned long long>(current.frame_id),
                 static_cast<std::size_t>(stats.camera_draws), static_cast<std::size_t>(stats.cut_draws),
                 stats.matched_draw_coverage, rejected);
}

}  // namespace

// The aspects are judged independently, so a pair that differs only in its blend constant sets
// blend_constant and changed and nothing else. For per-vertex data the base vertex and index tests
// run first and spare the comparison of vertex bytes when they fail.
VisualDrawDeltaFlags CompareVisualDrawDeltas(const TavroPicaVulkanDrawPlan& previous,
                                             const TavroPicaVulkanDrawPlan& current) {
    VisualDrawDeltaFlags flags;
    flags.per_instance_vertex_values =
        InterpolatableVertexValuesDiffer(previous, current, TavroPicaVertexInputRate::PerInstance);
    // Per-vertex bytes line up only when the draws read the same vertices.
    flags.per_vertex_values = previous.base_vertex == current.base_vertex && EqualIndexBytes(previous, current) &&
                              InterpolatableVertexValuesDiffer(previous, current, TavroPicaVertexInputRate::PerVertex);
    flags.vertex_uniforms = VertexUniformsDiffer(previous, current);
    flags.fragment_uniforms = ContinuousFragmentUniformValuesDiffer(previous, current);
    flags.viewport = ViewportDiffers(previous.draw_state, current.draw_state);
    flags.blend_constant = previous.draw_state.blend_constant != current.draw_state.blend_constant;
    flags.light_binding = !(previous.light_binding == current.light_binding);
    // Must stay after the other assignments, since it combines their results; a new aspect flag
    // has to be added here too.
    flags.changed = flags.vertex_uniforms || flags.fragment_uniforms || flags.viewport || flags.blend_constant ||
                    flags.light_binding || flags.per_instance_vertex_values || flags.per_vertex_values;
    return flags;
}

// The index into matching.matches is the current draw, and the entry found there names the
// previous draw.
TavroPicaVisualTransitionStats AnalyzeVisualTransitionWithMatching(const TavroPicaVisualFrame& previous,
                                                                   const TavroPicaVisualFrame& current,
                                                                   const VisualDrawMatching& matching,
                                                                   std::vector<VisualDrawDeltaFlags>* flags) {
    TavroPicaVisualTransitionStats stats;
    stats.previous_draws = previous.plans.size();
    stats.current_draws = current.plans.size();
    stats.strict_unique_matched_draws = matching.strict_unique_matched_draws;
    stats.strict_ordinal_matched_draws = matching.strict_ordinal_matched_draws;
    stats.structural_ordinal_matched_draws = matching.structural_ordinal_matched_draws;
    stats.pipeline_ordinal_matched_draws = matching.pipeline_ordinal_matched_draws;
    // The total is right only as long as the matcher counts each pair under a single kind.
    stats.matched_draws = stats.strict_unique_matched_draws + stats.strict_ordinal_matched_draws +
                          stats.structural_ordinal_matched_draws + stats.pipeline_ordinal_matched_draws;
    stats.ambiguous_previous_draws = matching.ambiguous_previous_draws;
    stats.ambiguous_current_draws = matching.ambiguous_current_draws;
    stats.unmatched_previous_draws = matching.unmatched_previous_draws;
    stats.unmatched_current_draws = matching.unmatched_current_draws;
    // Dividing by the larger frame lowers the coverage when draws appear or vanish: 90 matches
    // between 100 and 120 draws give 0.75. Two empty frames keep 0.0 and avoid a division by zero.
    const std::uint64_t larger = std::max(stats.previous_draws, stats.current_draws);
    if (larger != 0) {
        stats.matched_draw_coverage = static_cast<double>(stats.matched_draws) / static_cast<double>(larger);
    }
    // Sized before the loop, so writing at c stays in range and draws skipped below keep all flags
    // false.
    if (flags) flags->assign(current.plans.size(), VisualDrawDeltaFlags{});

    std::vector<double> deltas;
    // The matching may hold fewer or more entries than the current frame has draws; the shorter
    // length bounds both lookups.
    const std::size_t checked = std::min(matching.matches.size(), current.plans.size());
    for (std::size_t c = 0; c < checked; ++c) {
        const std::optional<VisualDrawMatch>& match = matching.matches[c];
        // A match that points past the previous frame's plans is skipped, not read.
        if (!match || match->previous_draw >= previous.plans.size()) continue;
        const TavroPicaVulkanDrawPlan& previous_plan = previous.plans[match->previous_draw];
        const TavroPicaVulkanDrawPlan& current_plan = current.plans[c];
        const VisualDrawDeltaFlags draw_flags = CompareVisualDrawDeltas(previous_plan, current_plan);
        if (flags) (*flags)[c] = draw_flags;
        stats.changed_continuous_draws += draw_flags.changed;
        stats.changed_per_instance_vertex_draws += draw_flags.per_instance_vertex_values;
        stats.changed_per_vertex_draws += draw_flags.per_vertex_values;
        // Only the current draw's target is compared; the previous draw may have used another
        // address.
        if (current_plan.draw_state.color_physical_address == current.closing_transfer.input_physical_address) {
            ++stats.top_target_matched_draws;
            deltas.push_back(NormalizedVertexUniformDelta(previous_plan, current_plan));
            ProbeCameraCut(previous_plan, current_plan, stats);
        }
    }
    // With no deltas both figures stay 0.0, and n - 1 below cannot wrap.
    if (!deltas.empty()) {
        std::sort(deltas.begin(), deltas.end());
        const std::size_t n = deltas.size();
        // An even count takes the upper of the two middle values: n = 4 reads index 2.
        stats.median_normalized_continuous_delta = deltas[n / 2];
        // Integer division rounds the index down: n = 10 gives 81 / 10 = 8, the ninth value, and n
        // = 1 gives 0.
        stats.p90_normalized_continuous_delta = deltas[9 * (n - 1) / 10];
    }
    if (TransitionDiagnosticsEnabled() && stats.cut_draws > 0) ReportCameraCut(previous, current, stats);
    return stats;
}

TavroPicaVisualTransitionStats AnalyzeTavroPicaVisualTransition(const TavroPicaVisualFrame& previous,
                                                                const TavroPicaVisualFrame& current) {
    // The temporary matching lives until the call returns. The null pointer drops the per-draw
    // flags.
    return AnalyzeVisualTransitionWithMatching(previous, current, BuildVisualDrawMatching(previous, current), nullptr);
}

}  // namespace TavroNativeGame
