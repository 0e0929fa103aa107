#pragma once

#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader (8x8x1) that fills the split-sum BRDF table `brdf_output`: x along n.v,
// y along 1 - roughness, the same integral as IntegrateReflectionBrdf.
std::string BuildReflectionBrdfComputeShader();

}  // namespace Fast::Tavro
