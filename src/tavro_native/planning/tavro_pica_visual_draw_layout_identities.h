#pragma once

// The two looser draw identities that match draws of consecutive frames once the visual identity
// fails: the geometry's shape and index content wherever it lives, and only the pipeline it needs.

#include <cstdint>

#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

// Shaders, vertex layout and data lengths, index bytes, texture shapes and the target, without
// any physical address. 0 is a valid result.
std::uint64_t ComputeStructuralDrawIdentity(const TavroPicaVulkanDrawPlan& plan);

// Shaders, vertex layout, texture slots and the target format only. 0 is a valid result.
std::uint64_t ComputePipelineDrawIdentity(const TavroPicaVulkanDrawPlan& plan);

}  // namespace TavroNativeGame
