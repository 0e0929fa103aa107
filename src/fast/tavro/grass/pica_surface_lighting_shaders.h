#pragma once

// Shader texts of the surface lighting atlas: the draw's own generated vertex program with each vertex
// moved onto its atlas texel, and the fragment program that writes the lit surface colour (one
// output) or the appearance, raw and shadow-casting directional lighting (three outputs).

#include <string>
#include <string_view>

#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

// Empty when the draw cannot be lit: a layout that does not fit the text, or, with `lighting`, no
// vertex surface shader for it.
std::string BuildPicaSurfaceLightingVertexShader(std::string_view vertexProgram, const PicaVertexShaderHookLayout& layout,
                                                 bool lighting);

std::string BuildPicaSurfaceLightingFragmentShader(bool lighting, bool threeOutputs);

}  // namespace Fast::Renderer3ds
