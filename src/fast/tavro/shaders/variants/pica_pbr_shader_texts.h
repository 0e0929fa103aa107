#pragma once

// Fixed GLSL texts of physically based shading. The exact bytes are part of the contract: prebuilt
// SPIR-V is found by a hash of the program text.

#include <string_view>

namespace Fast::Renderer3ds {

// The material block and the four map samplers (bindings 17 to 21).
std::string_view PicaPbrMaterialBindings();

// Colour curves, tangent frame, relief, mapped normal and the GGX model; they follow the bindings and
// the surface lighting declarations.
std::string_view PicaPbrFunctions();

// `pbr_native_spot`, for fragment-lit draws whose lighting uses the spot table.
std::string_view PicaPbrSpotFunction();

}  // namespace Fast::Renderer3ds
