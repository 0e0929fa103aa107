/*
 * Decides from the frame's earlier SMAA record and the stage input whether SMAA runs, is reused or
 * is skipped.
 */
#include "fast/backends/vulkan_pica/pica_smaa_stage.h"

namespace Fast::Renderer3ds {

PicaStageAction PicaSmaaStageAction(const DisplayEffectFrameResults::Smaa& record, const PicaSmaaStageInput& input) {
    if (!input.enabled) return PicaStageAction::Skip;
    if (record.producedThisFrame) {
        // A mismatch never causes a second run: a 400x240 result asked for at 800x240 is skipped.
        const bool same = input.outputSurvives && record.nameSpace == input.nameSpace &&
                          record.outputAddress == input.outputAddress && record.width == input.width &&
                          record.height == input.height;
        return same ? PicaStageAction::Reuse : PicaStageAction::Skip;
    }
    // Without pending effects the picture needs no composite first.
    const bool uncomposedEffects =
        input.ambientOcclusionBound || input.reflectionsProduced || input.outlineWithTarget;
    return input.compositeRanHere || !uncomposedEffects ? PicaStageAction::Run : PicaStageAction::Skip;
}

}  // namespace Fast::Renderer3ds
