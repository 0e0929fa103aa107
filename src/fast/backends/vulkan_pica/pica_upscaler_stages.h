#pragma once

#include <cstdint>

// When the display graph's temporal upscaler (FSR, DLSS) and NIS stages run.
namespace Fast::Renderer3ds {

// DLSS is given the surface coordinates unless the switch begins with "0" (unset and empty keep them).
bool PicaDlssUprightRequested(const char* value);

struct PicaUpscalerStageInput {
    bool active = false;  // the plan's provider is this stage's
    bool upscalerReuse = false;
    bool producedThisFrame = false;  // the upscaler record
    bool providerAvailable = false;
    bool motionVectorsBound = false;
    bool temporalViewValid = false;
    bool targetPresent = false;
    bool hiZBound = false;
    bool wBuffered = false;  // the target's last draw used W-buffering
};

bool PicaFsrStageRuns(const PicaUpscalerStageInput& input);
// DLSS is never given linear (W-buffered) depth.
bool PicaDlssStageRuns(const PicaUpscalerStageInput& input);
bool PicaNisStageRuns(const PicaUpscalerStageInput& input);

}  // namespace Fast::Renderer3ds
