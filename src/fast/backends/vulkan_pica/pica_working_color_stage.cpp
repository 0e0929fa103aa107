/*
 * Chooses between running, reusing and skipping the working-colour stage by comparing the frame's
 * record with the key of the surface now wanted.
 */
#include "fast/backends/vulkan_pica/pica_working_color_stage.h"

namespace Fast::Renderer3ds {

Tavro::SceneSurfaceKey PicaWorkingColorSurfaceKey(std::uint64_t nameSpace, std::uint32_t colorAddress,
                                                  bool copyPath) {
    return {nameSpace, colorAddress, copyPath ? kCopyWorkingColorSurfaceKind : kWorkingColorSurfaceKind};
}

PicaStageAction PicaWorkingColorStageAction(const DisplayEffectFrameResults::WorkingColor& record,
                                            const PicaWorkingColorStageInput& input) {
    // The surface key names the target's colour, so nothing matches without a target.
    if (!input.enabled || !input.targetPresent) return PicaStageAction::Skip;
    const bool sameSurface =
        record.surface.valid &&
        record.surface.key == PicaWorkingColorSurfaceKey(input.nameSpace, input.colorAddress, input.copyPath);
    // Any failed condition falls through to Run, so a lost image is produced again. A record of
    // kind 8 does not serve the copy path, which asks for kind 15 at the same address.
    if (record.producedThisFrame && sameSurface && input.passHasOutput && input.outputSurvives) {
        return PicaStageAction::Reuse;
    }
    return PicaStageAction::Run;
}

}  // namespace Fast::Renderer3ds
