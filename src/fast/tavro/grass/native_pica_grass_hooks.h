#pragma once

// The grass hooks of the PICA draw path: source-surface capture per draw and the grass pass per
// target. Not built in this version: nothing is captured and no grass is drawn.

#include <cstdint>
#include <unordered_map>

namespace Fast::Renderer3ds {
struct NativePicaRenderTarget;
struct PicaDrawView;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct GraphicsSettings;
struct InteractiveGrassSettings;
struct GrassDrawMemo;
class GrassGeometryRegistry;

}  // namespace Fast::Tavro

namespace Fast {

// Publishes the draw's grass source surface; true when one was captured. Always false.
bool PublishNativePicaGrassSurface(const Renderer3ds::PicaDrawView& view, std::uint64_t frameCounter,
                                   std::unordered_map<std::uint64_t, std::uint32_t>& grassSurfaces,
                                   const Tavro::InteractiveGrassSettings& settings, bool worldDraw, bool sample0,
                                   bool perspective, Tavro::GrassGeometryRegistry& registry,
                                   Tavro::GrassDrawMemo& memo, std::uint64_t sequenceIdentity,
                                   std::uint64_t sequencePosition, bool preparation);

// Draws the target's interactive grass; `invocationKind` is the geometry provider's invocation kind
// (0 at a display transfer). True when grass was drawn. Always false.
bool TryRenderInteractiveGrass(Renderer3ds::NativePicaRenderTarget& target, const Tavro::GraphicsSettings& settings,
                               std::uint8_t invocationKind);

}  // namespace Fast
