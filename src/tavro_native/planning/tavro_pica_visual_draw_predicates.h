#pragma once

// When two draws of consecutive frames may stand for the same object, and how far their vertex
// uniforms moved.

#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

// The five temporal words, exactly.
bool SameTavroPicaTemporalInstance(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b);

// Same composition, temporal instance, programs, vertex layout, texture slots and target: one
// pipeline can draw both.
bool HaveMatchingPipelineLayout(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b);

// The pipeline layout plus the same base vertex, index bytes, vertex data lengths, texture shapes
// and loaders (addresses aside).
bool HaveMatchingStructuralLayout(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b);

// The same shared index object, the same content version at the same address, or the same bytes.
bool EqualIndexBytes(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b);

bool AreTavroPicaVisualDrawsCompatible(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b);

// The largest relative change of a vertex float uniform component, leaving out c89 and c92 to c95
// and components that are not finite on either side; 0.0 when nothing differs.
double NormalizedVertexUniformDelta(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current);

}  // namespace TavroNativeGame
