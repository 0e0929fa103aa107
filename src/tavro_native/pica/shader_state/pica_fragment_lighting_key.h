#pragma once

#include <cstdint>
#include <span>

namespace Fast::Tavro {

// Hash of the lighting configuration that shapes generated code: enable, light count, the two
// configuration words, the disable bit, the sampler registers, the permutation and each light's flags.
// Colours, positions, spot directions, attenuation values and the tables do not enter it.
std::uint64_t ComputePicaFragmentLightingStructuralKey(std::span<const std::uint32_t> registers);

}  // namespace Fast::Tavro
