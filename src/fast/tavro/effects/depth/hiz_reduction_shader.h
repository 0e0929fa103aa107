#pragma once

#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader that writes one level of the Hi-Z pyramid: linear distances from the raw
// depth at level 0, the minimum over each texel's footprint at the others.
std::string BuildHiZReductionComputeShader();

}  // namespace Fast::Tavro
