/*
 * Builds a standalone frame between two guest frames by copying each current draw and blending it
 * towards its matched previous draw. Matching comes first and decides the pairs; palettes and
 * scene light blends are then shared by the draws of one sampling pass. Draws without a partner
 * are copied as they are, unless a carried palette can still move them. The one-call forms differ
 * in where the change counters come from: an earlier analysis pass or a comparison made while
 * sampling.
 */
#include "tavro_native/planning/tavro_pica_visual_frame_sample.h"

#include <cstddef>

#include "tavro_native/planning/tavro_pica_visual_draw_predicates.h"
#include "tavro_native/planning/tavro_pica_visual_uniform_interpolation.h"
#include "tavro_native/planning/tavro_pica_visual_vertex_interpolation.h"

namespace TavroNativeGame {

// The palette may be null. `out` must not be the previous plan, which the first assignment would
// overwrite before it is read.
void InterpolateCompatibleVisualDraw(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                     float alpha, TavroPicaVulkanDrawPlan& out, VisualSceneLightInterpolation& scene,
                                     const VisualFactoredPalette* palette) {
    out = current;
    // The result says whether the vertex uniforms took the factored path; it is handed to the
    // light binding so that its view matrix is blended the matching way.
    const bool factored = InterpolateVisualVertexUniforms(previous, current, alpha, out.vertex_shader.uniforms, palette);
    InterpolateVisualFragmentUniforms(previous, current, alpha, out.fragment_shader.uniform_state);
    // A scratch viewport: just the half sizes and depth values are copied out, so the corners stay
    // those of the current draw.
    TavroPicaViewportState viewport;
    InterpolateVisualViewport(previous, current, alpha, viewport);
    out.draw_state.half_width = viewport.half_width;
    out.draw_state.half_height = viewport.half_height;
    out.draw_state.depth_range = viewport.depth_range;
    out.draw_state.near_plane = viewport.near_plane;
    InterpolateVisualBlendConstant(previous, current, alpha, out.draw_state.blend_constant);
    InterpolateVisualLightBinding(previous.light_binding, current.light_binding, alpha, out.light_binding, scene,
                                  factored);
    // Instance data are blended whether or not the index data match; the check below applies to
    // per-vertex data.
    const bool per_instance =
        InterpolateVertexValues(previous, current, alpha, TavroPicaVertexInputRate::PerInstance, out.vertex_bindings);
    bool blended = per_instance;
    // Per-vertex data line up only when both draws read the same vertices.
    if (previous.base_vertex == current.base_vertex && EqualIndexBytes(previous, current)) {
        // The call stands first in the `||` so that it still runs when instance data were already
        // blended.
        blended = InterpolateVertexValues(previous, current, alpha, TavroPicaVertexInputRate::PerVertex,
                                          out.vertex_bindings) ||
                  blended;
    }
    // Blended vertex data no longer match the geometry identity.
    if (blended) out.geometry_identity_available = false;
}

// A flag list shorter than the draws counts the rest as unchanged by default flags. Returns false
// when the current frame has no draws; by then the closing transfer and counters are already
// written.
bool SampleVisualFrameWithMatching(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                                   float alpha, const VisualDrawMatching& matching, TavroPicaVisualFrameSample& out,
                                   const std::vector<VisualDrawDeltaFlags>* flags) {
    out.closing_transfer = current.closing_transfer;
    out.strict_unique_matched_draws = matching.strict_unique_matched_draws;
    out.strict_ordinal_matched_draws = matching.strict_ordinal_matched_draws;
    out.structural_ordinal_matched_draws = matching.structural_ordinal_matched_draws;
    out.pipeline_ordinal_matched_draws = matching.pipeline_ordinal_matched_draws;
    out.matched_draws = out.strict_unique_matched_draws + out.strict_ordinal_matched_draws +
                        out.structural_ordinal_matched_draws + out.pipeline_ordinal_matched_draws;
    out.interpolated_draws = 0;
    out.interpolated_per_instance_vertex_draws = 0;
    out.interpolated_per_vertex_draws = 0;

    const std::size_t draws = current.plans.size();
    out.plans.resize(draws);
    // At either end, or outside the range, no palettes are built and each draw gets a null one.
    const bool between = alpha > 0.0f && alpha < 1.0f;
    const std::vector<VisualFactoredPalette> palettes =
        between ? ShareVisualPaletteMotions(previous, current, matching.matches) : std::vector<VisualFactoredPalette>{};
    // Shared by all draws of this pass, so draws with the same pair of light snapshots get one
    // blended snapshot. The cache does not record alpha, so it must not outlive the pass.
    VisualSceneLightInterpolation scene;

    for (std::size_t i = 0; i < draws; ++i) {
        const TavroPicaVulkanDrawPlan& c = current.plans[i];
        const VisualFactoredPalette* palette = palettes.empty() ? nullptr : &palettes[i];
        const std::optional<VisualDrawMatch>* match = i < matching.matches.size() ? &matching.matches[i] : nullptr;
        // A draw counts as unmatched when the matching has no entry for it, the entry is empty, or
        // it names a draw past the end of the previous frame.
        if (!match || !*match || (*match)->previous_draw >= previous.plans.size()) {
            out.plans[i] = c;
            // Counted as interpolated though it has no match, so interpolated_draws can exceed
            // matched_draws.
            if (palette && palette->carried_uniforms &&
                InterpolateCarriedVisualDraw(c, *palette, alpha, out.plans[i].vertex_shader.uniforms)) {
                ++out.interpolated_draws;
            }
            continue;
        }
        const TavroPicaVulkanDrawPlan& p = previous.plans[(*match)->previous_draw];
        InterpolateCompatibleVisualDraw(p, c, alpha, out.plans[i], scene, palette);
        const VisualDrawDeltaFlags delta =
            flags ? (i < flags->size() ? (*flags)[i] : VisualDrawDeltaFlags{}) : CompareVisualDrawDeltas(p, c);
        out.interpolated_draws += delta.changed;
        out.interpolated_per_instance_vertex_draws += delta.per_instance_vertex_values;
        out.interpolated_per_vertex_draws += delta.per_vertex_values;
    }
    // Without draws `out` keeps the fills and transfers it had, so check the result before reading
    // them.
    if (draws != 0) {
        out.fills = current.fills;
        out.transfers = current.transfers;
    }
    return draws != 0;
}

bool AnalyzeAndSampleTavroPicaVisualFrame(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                                          float alpha, TavroPicaVisualTransitionStats& stats,
                                          TavroPicaVisualFrameSample& out) {
    // One matching serves both steps, and the flags filled by the analysis spare the sampling a
    // second comparison of each pair.
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    std::vector<VisualDrawDeltaFlags> flags;
    stats = AnalyzeVisualTransitionWithMatching(previous, current, matching, &flags);
    return SampleVisualFrameWithMatching(previous, current, alpha, matching, out, &flags);
}

bool SampleTavroPicaVisualFrame(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                                float alpha, TavroPicaVisualFrameSample& out) {
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    return SampleVisualFrameWithMatching(previous, current, alpha, matching, out, nullptr);
}

bool InterpolateTavroPicaVisualDraw(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                    float alpha, TavroPicaVulkanDrawPlan& out) {
    // Checked before anything is written, which is what leaves `out` alone on refusal.
    if (!HaveMatchingPipelineLayout(previous, current)) return false;
    // Lives for this one draw, so no blended lights are shared between calls.
    VisualSceneLightInterpolation scene;
    InterpolateCompatibleVisualDraw(previous, current, alpha, out, scene, nullptr);
    return true;
}

}  // namespace TavroNativeGame
