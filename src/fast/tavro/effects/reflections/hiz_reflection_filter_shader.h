#pragma once

#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader (8x8x1): the depth- and normal-aware 5x5 filter of the raw Hi-Z reflection, which
// also composes the water surface (refraction, absorption, foam and its reflection) into `filtered_output`.
std::string BuildHiZReflectionBilateralFilterShader();
// The same filter for frames whose water block finds no water (WithoutHiZWater).
std::string BuildHiZReflectionBilateralFilterShaderWithoutWater();

}  // namespace Fast::Tavro
