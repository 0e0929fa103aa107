#pragma once

#include <string>

#include "fast/tavro/effects/reflections/hiz_reflection_tiles_shader.h"

namespace Fast::Tavro {

// GLSL 450 compute shader (8x8x1): the depth- and normal-aware 5x5 filter of the raw Hi-Z reflection, which
// also composes the water surface (refraction, absorption, foam and its reflection) into `filtered_output`;
// over the listed tiles only for HiZReflectionDispatch::Tiles, reading the raw reflection of marched tiles.
std::string BuildHiZReflectionBilateralFilterShader(HiZReflectionDispatch dispatch = HiZReflectionDispatch::Full);
// The same filter for frames whose water block finds no water (WithoutHiZWater).
std::string BuildHiZReflectionBilateralFilterShaderWithoutWater(
    HiZReflectionDispatch dispatch = HiZReflectionDispatch::Full);

}  // namespace Fast::Tavro
