/*
 * Maps a debug mode to a colour taken from the material and reflection values, once in C++ and
 * once as GLSL text. Nothing ties the two together, so a change to one mode must be made in both.
 */
#include "fast/tavro/shaders/variants/reflection_debug_shader_library.h"

namespace Fast::Tavro {

std::array<float, 3> ResolveReflectionDebugColor(std::uint32_t mode, const std::array<float, 4>& material,
                                                 const std::array<float, 4>& reflection) {
    switch (mode) {
        // Skips the second channel: material {0.5, 0.3, 1, 0} gives {0.5, 1, 0}. Values pass
        // through unclamped.
        case 1: return {material[0], material[2], 0.0f};
        case 2: return {material[1], material[1], material[1]};
        case 3: return {reflection[0], reflection[1], reflection[2]};
        case 4: return {reflection[3], reflection[3], reflection[3]};
        default: return {0.0f, 0.0f, 0.0f};
    }
}

std::string ReflectionDebugShaderLibrary() {
    return R"(
vec3 tavro_reflection_debug_color(uint mode, vec4 material, vec4 reflection) {
    if (mode == 1u) {
        return vec3(material.r, material.b, 0.0);
    }
    if (mode == 2u) {
        return vec3(material.g);
    }
    if (mode == 3u) {
        return reflection.rgb;
    }
    if (mode == 4u) {
        return vec3(reflection.a);
    }
    return vec3(0.0);
}
)";
}

}  // namespace Fast::Tavro
