#pragma once

// Whether the values interpolation blends differ between a draw and its partner of the previous
// frame. Every comparison counts a NaN as a difference and stops at the first one.

#include <cstdint>

#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

// Inputs interpolation leaves alone: bone indices and the texture coordinates the program transforms.
bool IsUninterpolatedInput(const TavroPicaVulkanDrawPlan& plan, std::uint8_t location);

enum class TavroPicaVertexInputRate : std::uint8_t { PerVertex = 0, PerInstance = 1 };

// Bytes of an interpolated attribute of a binding with this rate differ. Unsigned-byte attributes,
// bone indices and texture-coordinate inputs of the program are not interpolated and never count.
bool InterpolatableVertexValuesDiffer(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                      TavroPicaVertexInputRate rate);

// Combiner colours, fog colour and table, LOD biases, lighting values or shadow biases differ.
bool ContinuousFragmentUniformValuesDiffer(const TavroPicaVulkanDrawPlan& previous,
                                           const TavroPicaVulkanDrawPlan& current);

}  // namespace TavroNativeGame
