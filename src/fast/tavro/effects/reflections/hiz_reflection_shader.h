#pragma once

#include <string>

#include "fast/tavro/effects/reflections/hiz_reflection_tiles_shader.h"

namespace Fast::Tavro {

// GLSL 450 compute shader (8x8x1) that marches the Hi-Z pyramid from every reflective pixel and from
// the water surface in front of the scene, writing (hit colour, confidence) to `reflection_output`; over
// the listed tiles only for HiZReflectionDispatch::Tiles.
std::string BuildHiZReflectionComputeShader(HiZReflectionDispatch dispatch = HiZReflectionDispatch::Full);
// The same march for frames whose water block finds no water (WithoutHiZWater).
std::string BuildHiZReflectionComputeShaderWithoutWater(HiZReflectionDispatch dispatch = HiZReflectionDispatch::Full);

}  // namespace Fast::Tavro
