#pragma once

// GLSL 450 texts of the grass blade programs. The grass pass compiles the vertex text once and the
// fragment text four times: with and without raster depth, each with GRASS_AUXILIARY_OUTPUTS 0 or 1.

#include <string>

namespace Fast::Tavro {

std::string BuildGrassVertexShader();

// With `rasterDepth` the text starts with "#define GRASS_RASTER_DEPTH 1" after the version line and
// keeps the rasterised depth, so early depth testing stays possible.
std::string BuildGrassFragmentShader(bool rasterDepth);

}  // namespace Fast::Tavro
