#pragma once

// The shadow maps a render target's anchors ask for. Not built in this version: nothing is rendered,
// so the shadow receivers keep sampling their unshadowed defaults.

namespace Fast::Renderer3ds {
struct NativePicaRenderTarget;
struct PicaCompositionStageAnchor;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct GraphicsSettings;

// Renders the target's directional shadow map for the anchor at most once per sequence and target.
// Always false: no map is rendered.
bool TryRenderDirectionalShadowMap(Renderer3ds::NativePicaRenderTarget& target, const GraphicsSettings& settings,
                                   const Renderer3ds::PicaCompositionStageAnchor& anchor);
// The same for the point-light shadow maps. Always false.
bool TryRenderPointShadowMaps(Renderer3ds::NativePicaRenderTarget& target, const GraphicsSettings& settings,
                              const Renderer3ds::PicaCompositionStageAnchor& anchor);

}  // namespace Fast::Tavro
