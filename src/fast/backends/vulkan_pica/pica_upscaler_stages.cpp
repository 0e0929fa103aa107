/*
 * Gates three upscaler stages on one input record: all share the Fresh test, and the two temporal
 * ones add the inputs they need.
 */
#include "fast/backends/vulkan_pica/pica_upscaler_stages.h"

namespace Fast::Renderer3ds {

bool PicaDlssUprightRequested(const char* value) { return value == nullptr || value[0] != '0'; }

namespace {

bool Fresh(const PicaUpscalerStageInput& in) {
    return in.active && !in.upscalerReuse && !in.producedThisFrame && in.providerAvailable;
}

}  // namespace

// Unlike DLSS, this stage needs the Hi-Z input and accepts a W-buffered target.
bool PicaFsrStageRuns(const PicaUpscalerStageInput& in) {
    return Fresh(in) && in.targetPresent && in.hiZBound && in.motionVectorsBound && in.temporalViewValid;
}

bool PicaDlssStageRuns(const PicaUpscalerStageInput& in) {
    return Fresh(in) && in.motionVectorsBound && in.targetPresent && in.temporalViewValid && !in.wBuffered;
}

bool PicaNisStageRuns(const PicaUpscalerStageInput& in) { return Fresh(in); }

}  // namespace Fast::Renderer3ds
