#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_output_shader.h"

namespace Fast::Renderer::DiffuseGi {

// The reduced-scale output kernel: rebuilds each full-resolution texel from the work-resolution J
// and A, taking only work samples on the texel's own surface.
std::string BuildDiffuseGiUpsampleShader();

// The kernel's work for output texel (x, y) in single precision. colour, geometry and shading
// geometry hold four floats per work pixel, guide two words per output texel (depth bits, normal
// code), shading guide one normal code per output texel. The shading-normal fallback acts only when
// both shading arrays are given and the params ask for it; A is returned whatever the write-A flag.
OutputTexel UpsampleTexelF32(const UpsampleShaderParams& params, std::uint32_t x, std::uint32_t y,
                             std::span<const float> colour, std::span<const float> geometry,
                             std::span<const std::uint32_t> guide, std::span<const float> shadingGeometry = {},
                             std::span<const std::uint32_t> shadingGuide = {});

}  // namespace Fast::Renderer::DiffuseGi
