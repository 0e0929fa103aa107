#pragma once

// The point-light shadow maps a render target's anchors ask for. Not built in this version: nothing is
// rendered, so the point-shadow receivers keep sampling their unshadowed defaults. (The directional
// shadow hook is the Vulkan backend's own.)

namespace Fast::Renderer3ds {
struct NativePicaRenderTarget;
struct PicaCompositionStageAnchor;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct GraphicsSettings;

// Renders the target's point-light shadow maps for the anchor. Always false.
bool TryRenderPointShadowMaps(Renderer3ds::NativePicaRenderTarget& target, const GraphicsSettings& settings,
                              const Renderer3ds::PicaCompositionStageAnchor& anchor);

}  // namespace Fast::Tavro
