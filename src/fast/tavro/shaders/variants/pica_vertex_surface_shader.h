#pragma once

// The view-space surface normal and the vertex tint of a generated vertex program, recomputed the way
// the guest program transforms its normal, for per-fragment surface lighting. Two GLSL pieces that
// the temporal vertex variant and the grass vertex shader splice into the program.

#include <cstdint>
#include <string>

#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

struct PicaVertexSurfaceShader {
    std::string declarations;
    std::string body;
    bool valid = false;  // false leaves both texts empty
};

// A float uniform component: register (below 96) and component (0 to 3).
struct PicaVertexUniformComponent {
    std::uint8_t register_index = 0;
    std::uint8_t component = 0;
};

// Needs the transform and surface parts; a skeleton part, when available, also needs the surface
// part's skinned-normal components.
PicaVertexSurfaceShader BuildPicaVertexSurfaceShader(const PicaVertexShaderHookLayout& layout);

namespace PicaVertexSurfaceText {

// The 3 x 3 linear part of the matrix in registers R to R + 2 (relative: addressed by the bone offset).
std::string Matrix(std::uint8_t register_index, bool relative);
// The boolean uniform test; "false" for an index of 16 or more.
std::string Enabled(std::uint8_t boolean);
std::string Scalar(PicaVertexUniformComponent component);

}  // namespace PicaVertexSurfaceText

}  // namespace Fast::Renderer3ds
