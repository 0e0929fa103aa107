/*
 * Holds GLSL for two mutually inverse coordinate mappings and returns a view of that constant.
 */
#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"

namespace Fast::Tavro {

namespace {

// Bit 1 matters only while bit 0 is set. With orientation 3, uv (0.25, 0.75) maps to ndc (-0.5,
// -0.5) and back.
constexpr std::string_view kViewOrientationGlsl = R"(
vec2 tavro_surface_view_ndc(vec2 uv, uint orientation) {
    if ((orientation & 1u) == 0u) {
        return uv * 2.0 - 1.0;
    }
    float v = (orientation & 2u) != 0u ? 1.0 - uv.y : uv.y;
    return vec2(v, uv.x) * 2.0 - 1.0;
}

vec2 tavro_view_ndc_surface_uv(vec2 ndc, uint orientation) {
    vec2 u = ndc * 0.5 + 0.5;
    if ((orientation & 1u) == 0u) {
        return u;
    }
    return vec2(u.y, (orientation & 2u) != 0u ? 1.0 - u.x : u.x);
}
)";

}  // namespace

std::string_view ViewOrientationShaderLibrary() { return kViewOrientationGlsl; }

}  // namespace Fast::Tavro
