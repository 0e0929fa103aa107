#include "fast/tavro/interop/passes/native_ui_overlay_pass.h"

namespace Fast::Tavro {

NativeUiOverlayPass::NativeUiOverlayPass() : UnbuiltPostEffectPass("native UI overlay is not initialized") {}

bool NativeUiOverlayPass::Execute(std::uint32_t, std::uint64_t, const Inputs&) { return false; }

}  // namespace Fast::Tavro
