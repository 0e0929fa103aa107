#pragma once

#include <array>
#include <cstdint>

namespace Fast::Tavro {

// The split-sum terms (scale, bias) of the GGX specular integral for one n.v and roughness, over
// `sampleCount` Hammersley samples: the CPU form of the BRDF lookup table. n.v is clamped to
// [0.0001, 1], roughness to [0, 1], and at least one sample is taken.
std::array<float, 2> IntegrateReflectionBrdf(float nDotV, float roughness, std::uint32_t sampleCount);

}  // namespace Fast::Tavro
