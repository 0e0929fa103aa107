/*
 * Answers every request for point-light shadow maps with false, without touching its arguments.
 */
#include "fast/tavro/shadows/pica_shadow_map_hooks.h"

namespace Fast::Tavro {

bool TryRenderPointShadowMaps(Renderer3ds::NativePicaRenderTarget&, const GraphicsSettings&,
                              const Renderer3ds::PicaCompositionStageAnchor&) {
    return false;
}

}  // namespace Fast::Tavro
