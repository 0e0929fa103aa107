#pragma once

// How opaque an overlay draw is at a texture coordinate: its captured alpha pipeline (texture
// combiner alpha, alpha test, texture channels) evaluated on the CPU, the user's mask modes on top,
// what the pipeline reads, its version, and where the vertex colour alpha comes from. Pure readers of
// immutable records; safe from any thread.

#include <array>
#include <cstdint>
#include <span>

#include "fast/tavro/grass/grass_overlay_records.h"

namespace Fast::Renderer3ds {
struct PicaVertexShaderHookLayout;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

// The mask at `uv` with the overlay's filter and wraps, 0..1; 0 for an empty mask or a coordinate
// that is not finite.
float SampleGrassOverlayTexture(const GrassScalarMask& mask, const std::array<float, 2>& uv,
                                const GrassOverlayAlpha& alpha);

// 0 lets grass pass, 1 suppresses it; by the overlay's mask mode.
float EvaluateGrassOverlayCoverage(const GrassOverlayAlpha& alpha, const std::array<float, 2>& uv, float primaryAlpha);

// The coverage of the captured alpha pipeline alone; 0 when it cannot be evaluated.
float EvaluateGrassOverlayNativeCoverage(const GrassOverlayAlpha& alpha, const std::array<float, 2>& uv,
                                         float primaryAlpha);

struct GrassOverlayAlphaInputs {
    bool supported = true;
    bool primaryAlpha = false;
    std::uint8_t channels = 0;  // bit 0 red, 1 green, 2 blue, 3 alpha of texture 0
};

GrassOverlayAlphaInputs GrassOverlayRequiredAlphaInputs(const GrassOverlayAlpha& alpha);

// Off never covers, Custom may, Automatic when the native alpha can be evaluated.
bool GrassOverlayCanCover(const GrassOverlayAlpha& alpha);

// Never 0.
std::uint64_t GrassOverlayAlphaVersion(const GrassOverlayAlpha& alpha, std::uint64_t textureHash);

struct GrassOverlayPrimaryAlpha {
    bool ok = false;
    std::uint8_t location = 0xFF;  // the colour attribute; 0xFF when the alpha comes from uniforms only
    float scale = 1.0f;
};

// From the vertex hook layout's surface description and the vertex uniform snapshot (the boolean
// word first, float registers from byte 80). Fails, without reading past the span, on a short
// snapshot or an index out of range.
GrassOverlayPrimaryAlpha DecodeGrassOverlayPrimaryAlpha(const Renderer3ds::PicaVertexShaderHookLayout& layout,
                                                        std::span<const std::uint8_t> vertexUniforms);

}  // namespace Fast::Tavro
