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

// The blocks of main that the per-draw and uniform-driven forms assemble, in the order they run.
struct PicaPbrShaderBlocks {
    std::string_view tint_line;
    std::string_view fragment_lighting_colors;  // PICA fragment lighting is replaced too
    std::string_view geometry;
    std::string_view normal_orm;
    std::string_view material;
    std::string_view emission;
    std::string_view baked_reference;
    std::string_view unlit_reference;      // fragment-lit draws never take the baked reference
    std::string_view native_direct_head;   // followed by the fragment-lighting condition
    std::string_view native_direct_tail;
    std::string_view fragment_loop_head;
    std::string_view spot_attenuation;
    std::string_view fragment_loop_tail;
    std::string_view vertex_lights;
    std::string_view scene;
    std::string_view debug_view;
};
const PicaPbrShaderBlocks& PicaPbrBlocks();

}  // namespace Fast::Renderer3ds
