#pragma once

// Vertex data of a matched draw moved back towards its partner in the previous frame.

#include <vector>

#include "tavro_native/planning/tavro_pica_visual_draw_differences.h"

namespace TavroNativeGame {

// Blends every interpolatable attribute of the bindings with this rate into `out` (a copy of the
// current plan's bindings) at t, unclamped. Unsigned bytes, bone indices and the program's texture
// coordinates stay as they are. True when any blended value differed between the two plans.
bool InterpolateVertexValues(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current, float t,
                             TavroPicaVertexInputRate rate, std::vector<TavroPicaVulkanVertexBinding>& out);

}  // namespace TavroNativeGame
