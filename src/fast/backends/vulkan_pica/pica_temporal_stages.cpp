/*
 * Decides from flags and frame records the caller supplies whether a stage runs, reuses or skips;
 * nothing here touches the GPU or keeps state. The two record checks tell whether a consumer
 * already has this frame's result for the given output, and such a consumer stops asking for
 * motion vectors. The motion decision has to precede the TAA one, which needs motion vectors
 * already bound.
 */
#include "fast/backends/vulkan_pica/pica_temporal_stages.h"

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint8_t kReflectionSurfaceKind = 6;

}  // namespace

Tavro::SceneSurfaceKey PicaMotionVectorSurfaceKey(std::uint64_t nameSpace, std::uint32_t colorAddress) {
    return {nameSpace, colorAddress, kMotionVectorSurfaceKind};
}

Tavro::SceneSurfaceKey PicaTemporalAaSurfaceKey(std::uint64_t nameSpace, std::uint32_t colorAddress) {
    return {nameSpace, colorAddress, kDisplayEffectTemporalAaSurfaceKind};
}

// Each consumer counts only while its own result is missing, except global illumination, which
// asks whenever it is enabled.
bool PicaMotionVectorsNeeded(const PicaMotionStageInput& input) {
    return (input.ambientOcclusionEnabled && input.ambientOcclusionReadsMotion &&
            !input.ambientOcclusionRanThisFrame) ||
           (input.sssrRequested && input.reflectionsEnabled && !input.reflectionsOfThisOutputExist) ||
           input.globalIlluminationEnabled || (input.taaEnabled && !input.taaResultOfThisTarget) ||
           (input.temporalUpscalerEnabled && !input.upscalerResultOfThisOutput);
}

PicaStageAction PicaMotionStageAction(const PicaMotionStageInput& input) {
    const bool runs = input.enabled && input.targetPresent && input.temporalViewValid &&
                      PicaMotionVectorsNeeded(input);
    return runs ? PicaStageAction::Run : PicaStageAction::Skip;
}

bool PicaReflectionsOfOutputExist(const DisplayEffectFrameResults::Reflections& record, std::uint64_t nameSpace,
                                  std::uint32_t outputAddress) {
    const Tavro::SceneSurfaceKey own{nameSpace, outputAddress, kReflectionSurfaceKind};
    return record.producedThisFrame && record.surface.valid && record.surface.key == own;
}

bool PicaUpscalerResultOfOutputExists(const DisplayEffectFrameResults::Upscaler& record, std::uint8_t provider,
                                      std::uint64_t nameSpace, std::uint32_t outputAddress) {
    return record.producedThisFrame && record.provider == provider && record.nameSpace == nameSpace &&
           record.outputAddress == outputAddress;
}

PicaStageAction PicaTemporalAaStageAction(const PicaTemporalAaStageInput& input) {
    if (!input.enabled) return PicaStageAction::Skip;
    // Tested before the inputs, so an earlier result stands even with no motion vectors bound.
    // Placed after the run test, it would be lost, because producedThisFrame would turn the answer
    // into Skip.
    if (input.reusable) return PicaStageAction::Reuse;
    const bool runs = input.motionVectorsBound && input.temporalViewValid && !input.producedThisFrame;
    return runs ? PicaStageAction::Run : PicaStageAction::Skip;
}

}  // namespace Fast::Renderer3ds
