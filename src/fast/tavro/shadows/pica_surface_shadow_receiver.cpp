#include "fast/tavro/shadows/pica_surface_shadow_receiver.h"

namespace Fast::Tavro {

PicaDirectionalShadowReceiverUniforms BuildPicaSurfaceShadowReceiverBinding(
    const std::array<float, 16>& /*inputToWorld*/, std::span<const PicaSurfaceShadowLight> /*lights*/,
    const NriDirectionalShadowHistorySnapshot& /*history*/) {
    // No shadow history exists in this version, so there is nothing to bind.
    return {};
}

}  // namespace Fast::Tavro
