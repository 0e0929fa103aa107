#pragma once

#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader of the TAA resolve: neighbourhood-clamped history blended into the current
// colour, with edge-limited sharpening.
std::string BuildTemporalAaComputeShader();

}  // namespace Fast::Tavro
