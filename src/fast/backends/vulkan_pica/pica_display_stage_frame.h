#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"
#include "fast/tavro/effects/display/display_effect_plan.h"
#include "fast/tavro/effects/temporal/temporal_view.h"

struct VkCommandBuffer_T;

// What the stages of one display graph invocation did and what the later stages read of it.
namespace Fast::Renderer3ds {

struct PicaDisplayStageFlags {
    bool motionVectorsBound = false;
    bool temporalViewValid = false;
    bool ambientOcclusionBound = false;
    bool reflectionsProduced = false;
    bool hiZBound = false;
    bool fsrHiZ = false;
    bool globalIlluminationExecuted = false;
    bool compositeRan = false;  // in this invocation
    bool temporalAaBound = false;
    bool upscalerBound = false;          // FSR, DLSS or NIS executed here, or a reused upscaler result
    bool temporalUpscalerBound = false;  // FSR or DLSS executed here or reused
    bool smaaBound = false;              // ran or reused
};

struct PicaDisplayStageFrame {
    std::array<PicaDisplayStageRecord, Tavro::kDisplayEffectPassCount> records{};
    PicaDisplayStageFlags flags;
    Tavro::TemporalViewState temporalView;  // as the temporal history prepared it; valid per the flags

    PicaDisplayStageRecord& operator[](Tavro::DisplayEffectPass pass) {
        return records[static_cast<std::size_t>(pass)];
    }
    const PicaDisplayStageRecord& operator[](Tavro::DisplayEffectPass pass) const {
        return records[static_cast<std::size_t>(pass)];
    }
};

// What a stage step is handed: the invocation's plan, table and stage frame, and its target and frame.
struct PicaDisplayStageContext {
    const Tavro::DisplayEffectPlan& plan;
    Tavro::DisplayEffectResourceTable& table;
    PicaDisplayStageFrame& stages;
    VkCommandBuffer_T* commandBuffer = nullptr;
    std::uint32_t frameSlot = 0;
    std::uint64_t frameId = 0;
    bool copyPath = false;
    bool targetPresent = false;
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
};

// A stage step that stands in for a pass (a test's, or one whose pass lives elsewhere).
using PicaDisplayStageStep = std::function<void(PicaDisplayStageContext&)>;

}  // namespace Fast::Renderer3ds
