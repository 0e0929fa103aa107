#pragma once

// Turns one queued draw into a draw plan. Fallible steps return false with a fixed message in `error`
// (when not null); guest data the plan cannot represent is such a failure, never an exception.

#include <string>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"

namespace TavroNativeGame {

// The live build: the snapshots give their bytes and copy references up to the plan, so the
// submission must not be built again. `cache` may be null (programs generated for this draw alone).
bool BuildTavroPicaVulkanDrawPlanAndConsumeResources(TavroPicaDrawSubmission& submission,
                                                     TavroPicaVulkanDrawPlan& plan, std::string* error,
                                                     TavroPicaVulkanShaderSourceCache* cache);
// The live build into a plan still as default-constructed (a drain's capture slot): the same plan,
// without clearing its 9 kB first.
bool BuildTavroPicaVulkanDefaultPlanAndConsumeResources(TavroPicaDrawSubmission& submission,
                                                        TavroPicaVulkanDrawPlan& plan, std::string* error,
                                                        TavroPicaVulkanShaderSourceCache* cache);

// The same build leaving the submission unchanged: owned bytes copied, shared bytes shared.
bool BuildTavroPicaVulkanDrawPlan(const TavroPicaDrawSubmission& submission, TavroPicaVulkanDrawPlan& plan,
                                  std::string* error, TavroPicaVulkanShaderSourceCache* cache);

// What a pipeline needs: identity, programs, header and vertex layout; no bytes, contract or textures.
bool BuildTavroPicaVulkanPipelinePlan(const TavroPicaDrawSubmission& submission, TavroPicaVulkanDrawPlan& plan,
                                      std::string* error, TavroPicaVulkanShaderSourceCache* cache);

}  // namespace TavroNativeGame
