#pragma once

#include <string>
#include <string_view>

namespace Fast::Renderer3ds {

// Rewrites a generated PICA program (canonical GLSL 4.5 for the Vulkan path) for an OpenGL 4.3
// context: "#version 430", descriptor set 0 qualifiers dropped, Vulkan-only constructs refused and
// the final depth moved from [-w, 0] to OpenGL's [-w, w]. `out` is empty on failure.
bool TranslatePicaShaderToOpenGl43(std::string_view source, std::string& out, std::string* error);

}  // namespace Fast::Renderer3ds
