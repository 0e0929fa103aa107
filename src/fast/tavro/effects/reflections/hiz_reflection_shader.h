#pragma once

#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader (8x8x1) that marches the Hi-Z pyramid from every reflective pixel and from
// the water surface in front of the scene, writing (hit colour, confidence) to `reflection_output`.
std::string BuildHiZReflectionComputeShader();
// The same march for frames whose water block finds no water (WithoutHiZWater).
std::string BuildHiZReflectionComputeShaderWithoutWater();

}  // namespace Fast::Tavro
