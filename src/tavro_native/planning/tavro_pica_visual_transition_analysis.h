#pragma once

// What changed between two visual frames: per matched draw, which interpolatable aspects differ,
// and for the whole step, how much was matched, how far the vertex uniforms moved and how many
// rigid world draws saw the camera cut.

#include <cstdint>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_draw_matching.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"

namespace TavroNativeGame {

struct TavroPicaVisualTransitionStats {
    std::uint64_t previous_draws = 0;
    std::uint64_t current_draws = 0;
    std::uint64_t matched_draws = 0;
    std::uint64_t strict_unique_matched_draws = 0;
    std::uint64_t strict_ordinal_matched_draws = 0;
    std::uint64_t structural_ordinal_matched_draws = 0;
    std::uint64_t pipeline_ordinal_matched_draws = 0;
    std::uint64_t changed_continuous_draws = 0;
    std::uint64_t changed_per_instance_vertex_draws = 0;
    std::uint64_t changed_per_vertex_draws = 0;
    std::uint64_t ambiguous_previous_draws = 0;
    std::uint64_t ambiguous_current_draws = 0;
    std::uint64_t unmatched_previous_draws = 0;
    std::uint64_t unmatched_current_draws = 0;
    // Matched draws into the colour buffer the current frame was presented from.
    std::uint64_t top_target_matched_draws = 0;
    double matched_draw_coverage = 0.0;
    double median_normalized_continuous_delta = 0.0;
    double p90_normalized_continuous_delta = 0.0;
    std::uint64_t camera_draws = 0;  // top-target rigid world draws whose camera motion was measured
    std::uint64_t cut_draws = 0;     // those whose camera moved past a cut threshold
};

// One record per current draw; all false for a draw without a partner.
struct VisualDrawDeltaFlags {
    bool changed = false;  // any of the others
    bool vertex_uniforms = false;
    bool fragment_uniforms = false;
    bool viewport = false;
    bool blend_constant = false;
    bool light_binding = false;
    bool per_instance_vertex_values = false;
    bool per_vertex_values = false;

    friend bool operator==(const VisualDrawDeltaFlags&, const VisualDrawDeltaFlags&) = default;
};

// The change flags of one matched pair of draws.
VisualDrawDeltaFlags CompareVisualDrawDeltas(const TavroPicaVulkanDrawPlan& previous,
                                             const TavroPicaVulkanDrawPlan& current);

// `flags`, when given, is replaced by one record per current draw. With
// "TAVRO_VISUAL_TRANSITION_DIAGNOSTICS" in the environment a step with cut draws is reported on
// standard error.
TavroPicaVisualTransitionStats AnalyzeVisualTransitionWithMatching(const TavroPicaVisualFrame& previous,
                                                                   const TavroPicaVisualFrame& current,
                                                                   const VisualDrawMatching& matching,
                                                                   std::vector<VisualDrawDeltaFlags>* flags);

// Matching and analysis in one call.
TavroPicaVisualTransitionStats AnalyzeTavroPicaVisualTransition(const TavroPicaVisualFrame& previous,
                                                                const TavroPicaVisualFrame& current);

}  // namespace TavroNativeGame
