/*
 * Holds the GLSL pair that packs a reflection weight into a colour channel and back: 1 is stored
 * as 127 / 255 and decodes to 1.
 */
#include "fast/tavro/effects/reflections/reflection_weight_shader_library.h"

namespace Fast::Tavro {

namespace {

constexpr std::string_view kReflectionWeightGlsl = R"(
float pica_encode_reflection_weight(float w) {
    return clamp(w, 0.0, 2.0) * 127.0 / 255.0;
}
float pica_reflection_weight(vec4 material) {
    return material.b * 255.0 / 127.0;
}
)";

}  // namespace

std::string_view ReflectionWeightShaderLibrary() { return kReflectionWeightGlsl; }

}  // namespace Fast::Tavro
