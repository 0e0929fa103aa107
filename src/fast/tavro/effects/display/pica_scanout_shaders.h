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

// GLSL 450 fragment shader of the scanout: eleven sampled images in set 0 (combined image samplers, or
// with `separate_samplers` textures sharing the sampler at binding 11) and the ScanoutState push block
// (pica_scanout_policy.h). `diagnostic_mode` is used as given; without it the environment chooses
// (ResolvePicaGuideDiagnosticMode).
std::string BuildPicaScanoutFragmentShader(bool separate_samplers, std::optional<int> diagnostic_mode,
                                           PicaScanoutOrientation orientation);

}  // namespace Fast::Tavro
