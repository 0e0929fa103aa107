#pragma once

#include <cstdint>

#include "fast/backends/vulkan_pica/pica_display_effect_frame_results.h"
#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"

// The SMAA stage of the display graph: whether it leaves this frame's result of the output, runs, or stays
// off.
namespace Fast::Renderer3ds {

struct PicaSmaaStageInput {
    bool enabled = false;
    bool outputSurvives = false;  // `PicaTransientOutputSurvives` of the SMAA transient
    std::uint64_t nameSpace = 0;
    std::uint32_t outputAddress = 0;
    std::uint32_t width = 0;  // the invocation's SMAA extent
    std::uint32_t height = 0;
    bool compositeRanHere = false;
    bool ambientOcclusionBound = false;
    bool reflectionsProduced = false;
    bool outlineWithTarget = false;
};

// Reuse this frame's result of the same output and extent; otherwise run once per frame, and only on a
// composed picture when there were scene effects for the composite to apply.
PicaStageAction PicaSmaaStageAction(const DisplayEffectFrameResults::Smaa& record, const PicaSmaaStageInput& input);

}  // namespace Fast::Renderer3ds
