#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Fast::Tavro {

// Where the scanout draws: `Display` is the swap-chain target (the guest surface is turned upright and
// flip_y is honoured); `GuestSurface` is an offscreen target in the guest's own orientation.
enum class PicaScanoutOrientation : std::uint8_t {
    Display = 0,
    GuestSurface = 1,
};

// GLSL 450 vertex shader: one triangle over the target, output_uv (location 0) in the unit square.
std::string BuildPicaScanoutVertexShader();

// Where the outline reads a sample position's surface (geometry normal and depth, surface depth,
// transparent occlusion): from its four guides, or from one texel of the packed surface guide at binding
// 12 (separate samplers only), which BuildPicaOutlineSurfacePackShader wrote at the guides' extent.
// Both give the same bits; with the packed guide a tap reads two images instead of four.
enum class PicaOutlineSurfaceSource : std::uint8_t {
    Guides = 0,
    PackedGuide = 1,
};

// GLSL 450 fragment shader of the scanout: eleven sampled images in set 0 (combined image samplers, or
// with `separate_samplers` textures sharing the sampler at binding 11) and the ScanoutState push block
// (pica_scanout_policy.h). `diagnostic_mode` is used as given; without it the environment chooses
// (ResolvePicaGuideDiagnosticMode).
std::string BuildPicaScanoutFragmentShader(bool separate_samplers, std::optional<int> diagnostic_mode,
                                           PicaScanoutOrientation orientation,
                                           PicaOutlineSurfaceSource surface = PicaOutlineSurfaceSource::Guides);

// The widest outline the edge mask serves: its taps lie within this many guide texels of the centre's.
constexpr int kPicaOutlineMaskMaxRadius = 2;

// The guide texels around its centre's that an outline of `width` (guide texels, the push block's
// outline_width) reads: 1 to kPicaOutlineMaskMaxRadius, or 0 when the edge mask cannot serve it.
int PicaOutlineMaskRadius(float width);

// The scanout fragment shader (separate samplers, packed surface guide) that draws the picture without
// its outline and discards every pixel whose outline may differ from it: the edge mask of an outline of
// `radius`, read from the outline window guide at binding 13 that BuildPicaOutlineWindowShader wrote.
// A discarded pixel is one the whole program has to draw; any other it draws exactly as that does,
// since there the edge is 0. Specialise it with the outline switched off.
std::string BuildPicaScanoutOutsideOutlineShader(std::optional<int> diagnostic_mode, PicaScanoutOrientation orientation,
                                                 int radius);

// GLSL 450 fragment shader writing the outline window guide (R32G32B32A32_UINT at the guides' extent)
// from the packed surface guide and the normal guide: per texel, over the `radius` texels to either
// side in its row, the lowest and highest surface depth, the lowest and highest normal guide bytes and
// whether extension geometry lies among them.
std::string BuildPicaOutlineWindowShader(int radius);

// GLSL 450 fragment shader over the scanout's separate-sampler set and push block that writes the packed
// surface guide (an R32G32B32A32_UINT target of the guides' extent) under the scanout vertex shader.
std::string BuildPicaOutlineSurfacePackShader();

}  // namespace Fast::Tavro
