#pragma once

// The overlay half of grass recognition: what of a decal or path draw decides
// how opaque it is, the filler that later makes its texture's channels
// available, its per-vertex alpha source, and the overlay diagnostic lines.
// Recording thread only.

#include <cstdint>
#include <memory>
#include <string_view>

#include "fast/tavro/grass/grass_overlay_records.h"

namespace Fast::Renderer3ds {
struct PicaDrawView;
struct PicaTextureView;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct GrassGeometryRequest;
struct GrassPreparedGeometry;
struct InteractiveGrassSettings;

struct NativePicaGrassOverlayCapture {
    std::shared_ptr<GrassOverlayAlpha> overlay;
    // What the overlay's alpha needs, as far as the captured state tells.
    bool primaryAlpha = false;
    std::uint8_t channels = 0;
};

// The alpha pipeline of an overlay draw; `texture` (the slot-0 texture) may be
// null.
NativePicaGrassOverlayCapture CaptureNativePicaGrassOverlay(const Renderer3ds::PicaDrawView& view,
                                                            const Renderer3ds::PicaTextureView* texture,
                                                            std::uint64_t observedHash,
                                                            const InteractiveGrassSettings& settings);

// Stores the wraps and filtering and installs the filler over a copy of the
// texture's base level. False when the base level's size is unknown or beyond
// the texture's bytes.
bool InstallNativePicaGrassOverlayFiller(NativePicaGrassOverlayCapture& capture,
                                         const Renderer3ds::PicaTextureView& texture, std::uint64_t textureHash,
                                         GrassTextureWrap wrapS, GrassTextureWrap wrapT);

// Points the request's alpha stream at the alpha of the draw's primary colour
// attribute when the overlay needs it; anything that cannot be read lowers
// `supported`.
void FillNativePicaGrassOverlayPrimaryAlpha(NativePicaGrassOverlayCapture& capture,
                                            const Renderer3ds::PicaDrawView& view, GrassGeometryRequest& request);

// "CORVANE_GRASS_MASK excluded=..." once per geometry and reason.
void ReportNativePicaGrassOverlayExclusion(const Renderer3ds::PicaDrawView& view, std::string_view reason,
                                           std::uint64_t order, std::uint64_t nativeTexture,
                                           std::uint64_t observedHash);

// The eight program lines once per prepared geometry and overlay version.
void ReportNativePicaGrassOverlayProgram(const Renderer3ds::PicaDrawView& view, const GrassOverlayAlpha& overlay,
                                         const GrassPreparedGeometry& geometry, const GrassGeometryRequest& request,
                                         std::uint64_t order, std::uint64_t nativeTexture, std::uint64_t observedHash);

bool NativePicaGrassMaskDiagnostics();

}  // namespace Fast::Tavro
