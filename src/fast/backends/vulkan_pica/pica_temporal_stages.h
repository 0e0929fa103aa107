#pragma once

#include <cstdint>

#include "fast/backends/vulkan_pica/pica_display_effect_frame_results.h"
#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"
#include "fast/tavro/interop/scene_surface_registry.h"

// The motion-vector and TAA stages of the display graph: whether motion vectors are needed and run, and
// whether TAA runs, leaves this frame's result of the target, or stays off.
namespace Fast::Renderer3ds {

inline constexpr std::uint8_t kMotionVectorSurfaceKind = 7;

// Keyed by the target's colour address, like the TAA surface.
Tavro::SceneSurfaceKey PicaMotionVectorSurfaceKey(std::uint64_t nameSpace, std::uint32_t colorAddress);
Tavro::SceneSurfaceKey PicaTemporalAaSurfaceKey(std::uint64_t nameSpace, std::uint32_t colorAddress);

struct PicaMotionStageInput {
    bool enabled = false;
    bool targetPresent = false;
    bool temporalViewValid = false;
    // The consumers.
    bool ambientOcclusionEnabled = false;
    bool ambientOcclusionReadsMotion = false;
    bool ambientOcclusionRanThisFrame = false;
    bool sssrRequested = false;  // the requested reflection mode is FidelityFX SSSR
    bool reflectionsEnabled = false;
    bool reflectionsOfThisOutputExist = false;  // this frame's result for the transfer's namespace and output
    bool globalIlluminationEnabled = false;
    bool taaEnabled = false;
    bool taaResultOfThisTarget = false;  // `PicaTemporalAaReusable`
    bool temporalUpscalerEnabled = false;
    bool upscalerResultOfThisOutput = false;  // this frame's result for the output with the plan's provider
};

// A later stage of this invocation reads motion vectors that this frame has not yet given it.
bool PicaMotionVectorsNeeded(const PicaMotionStageInput& input);
// Run, or skip: motion vectors are never reused from an earlier invocation.
PicaStageAction PicaMotionStageAction(const PicaMotionStageInput& input);

// This frame's reflections of the transfer's output (kind 6, keyed by the output address).
bool PicaReflectionsOfOutputExist(const DisplayEffectFrameResults::Reflections& record, std::uint64_t nameSpace,
                                  std::uint32_t outputAddress);
// This frame's upscaled picture of the transfer's output by the given provider.
bool PicaUpscalerResultOfOutputExists(const DisplayEffectFrameResults::Upscaler& record, std::uint8_t provider,
                                      std::uint64_t nameSpace, std::uint32_t outputAddress);

struct PicaTemporalAaStageInput {
    bool enabled = false;
    bool reusable = false;  // `PicaTemporalAaReusable`
    bool motionVectorsBound = false;
    bool temporalViewValid = false;
    bool producedThisFrame = false;  // by any target: one TAA result per frame
};

// Reuse this frame's result of the target; run with motion vectors and a valid view unless another target
// already took this frame's TAA; skip otherwise.
PicaStageAction PicaTemporalAaStageAction(const PicaTemporalAaStageInput& input);

}  // namespace Fast::Renderer3ds
