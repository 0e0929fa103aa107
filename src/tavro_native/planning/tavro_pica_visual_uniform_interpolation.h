#pragma once

// Uniform values of a matched draw moved back towards its partner in the previous frame by t
// (0 = previous, 1 = current). Each output arrives as a copy of the current plan's value.

#include <array>

#include "tavro_native/planning/tavro_pica_visual_palette_sharing.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_overrides.h"

namespace TavroNativeGame {

// Float registers blended (c89 and c92 to c95 stay current), scrolling texture translations the
// short way, and the skinned palette along rigid motions. True only when the palette was factored.
bool InterpolateVisualVertexUniforms(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                     float t, TavroPicaVertexUniformState& out, const VisualFactoredPalette* palette);

// Combiner colours, fog, LOD biases, lighting values and shadow biases; the rest stays current.
void InterpolateVisualFragmentUniforms(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                       float t, TavroPicaFragmentUniformState& out);

// Half extents, depth range and near plane at t clamped to [0, 1]; corners and depth test stay current.
void InterpolateVisualViewport(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                               float t, TavroPicaViewportState& out);
void InterpolateVisualBlendConstant(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                    float t, std::array<float, 4>& out);

}  // namespace TavroNativeGame
