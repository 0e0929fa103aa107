#pragma once

#include <cstdint>
#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader that writes one level of the Hi-Z pyramid: linear distances from the raw
// depth at level 0, the minimum over each texel's footprint at the others.
std::string BuildHiZReductionComputeShader();

// Levels a tail dispatch writes at most: the largest tail level fits in 4096 texels, so its longer
// side halves down to 1 in at most 13 levels.
inline constexpr std::uint32_t kHiZTailLevels = 13;
// Texels of the largest level the tail writes.
inline constexpr std::uint64_t kHiZTailTexels = 4096;

// GLSL 450 compute shader, one 8 x 8 group, that writes the small end of the pyramid in one dispatch:
// binding 0 is the sampled level above the tail, bindings 1 and 3.. the tail's levels as storage (a
// repeated last view where the tail is shorter: a 1 x 1 level reduces to itself). Each level is the
// minimum over the same footprints as the one-level shader, read back from the level just written.
std::string BuildHiZReductionTailComputeShader();

}  // namespace Fast::Tavro
