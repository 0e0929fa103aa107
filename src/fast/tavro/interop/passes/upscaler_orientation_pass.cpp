#include "fast/tavro/interop/passes/upscaler_orientation_pass.h"

namespace Fast::Tavro {

UpscalerOrientationPass::UpscalerOrientationPass() : UnbuiltPostEffectPass("upscaler orientation is not initialized") {}

bool UpscalerOrientationPass::TurnInputs(std::uint32_t, const Inputs&, const PicaSurfaceCoordinates&) { return false; }

}  // namespace Fast::Tavro
