#pragma once

// Fixed GLSL texts of physically based shading. The exact bytes are part of the contract: prebuilt
// SPIR-V is found by a hash of the program text.

#include <string_view>

namespace Fast::Renderer3ds {

// The material block and the four map samplers (bindings 17 to 21).
std::string_view PicaPbrMaterialBindings();

}  // namespace Fast::Renderer3ds
