#pragma once

// The first identity by which draws of consecutive frames are matched: what the title draws and
// where, without the values that move from frame to frame.

#include <cstdint>

#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

// FNV-1a over the composition, actor, temporal instance, program keys, geometry inputs, textures and
// framebuffer of the plan. 0 is a valid result.
std::uint64_t ComputeTavroPicaVisualDrawIdentity(const TavroPicaVulkanDrawPlan& plan);

}  // namespace TavroNativeGame
