#pragma once

#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_acceleration.h"

namespace Fast::Renderer::DiffuseGi {

// The blue-noise value of pixel (px, py) in the mask's slice for `frameIndex`, (rank + 0.5) / texels;
// the mask wraps in both directions. The mask must hold width * height * depth ranks, none of them 0.
double NoiseValue(const NoiseMask& mask, std::uint64_t frameIndex, std::uint64_t px, std::uint64_t py);
// As the kernels compute it: the rank in single precision times the narrowed reciprocal of the texels.
float NoiseValueF32(const NoiseMask& mask, std::uint64_t frameIndex, std::uint64_t px, std::uint64_t py);

}  // namespace Fast::Renderer::DiffuseGi
