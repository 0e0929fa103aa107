#pragma once

// The copying form of frame sampling: whole interpolated plan copies instead of views with
// overrides, for callers that keep a sample beyond the frames it came from.

#include <cstdint>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_light_interpolation.h"
#include "tavro_native/planning/tavro_pica_visual_palette_sharing.h"
#include "tavro_native/planning/tavro_pica_visual_transition_analysis.h"

namespace TavroNativeGame {

struct TavroPicaVisualFrameSample {
    TavroPicaDisplayTransferSubmission closing_transfer;
    std::vector<TavroPicaVulkanDrawPlan> plans;
    std::vector<TavroPicaMemoryFillSubmission> fills;
    std::vector<TavroPicaDisplayTransferSubmission> transfers;
    std::uint64_t matched_draws = 0;
    std::uint64_t strict_unique_matched_draws = 0;
    std::uint64_t strict_ordinal_matched_draws = 0;
    std::uint64_t structural_ordinal_matched_draws = 0;
    std::uint64_t pipeline_ordinal_matched_draws = 0;
    std::uint64_t interpolated_draws = 0;
    std::uint64_t interpolated_per_instance_vertex_draws = 0;
    std::uint64_t interpolated_per_vertex_draws = 0;
};

// Every aspect of the pair interpolated into `out`, a copy of the current plan; a plan whose
// vertex data were blended no longer claims its geometry identity.
void InterpolateCompatibleVisualDraw(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                     float alpha, TavroPicaVulkanDrawPlan& out, VisualSceneLightInterpolation& scene,
                                     const VisualFactoredPalette* palette);

// Without `flags` the interpolated counters come from comparing each matched pair.
bool SampleVisualFrameWithMatching(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                                   float alpha, const VisualDrawMatching& matching, TavroPicaVisualFrameSample& out,
                                   const std::vector<VisualDrawDeltaFlags>* flags);

// Public one-call forms. The draw form refuses, leaving `out` alone, plans one pipeline cannot draw.
bool AnalyzeAndSampleTavroPicaVisualFrame(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                                          float alpha, TavroPicaVisualTransitionStats& stats,
                                          TavroPicaVisualFrameSample& out);
bool SampleTavroPicaVisualFrame(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                                float alpha, TavroPicaVisualFrameSample& out);
bool InterpolateTavroPicaVisualDraw(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                    float alpha, TavroPicaVulkanDrawPlan& out);

}  // namespace TavroNativeGame
