/*
 * Holds GLSL helpers as one constant string and hands out a view that stays valid for the whole
 * run. The text has no #version or main, so the including shader must supply both.
 */
#include "fast/tavro/shaders/variants/geometry_normal_codec_shader_library.h"

namespace Fast::Tavro {

namespace {

// Directions with negative z fold into the square's corners: (0, 0, -1) gives p = (1, 1), packs to
// 0xFFFFFFFF and decodes to (0, 0, -1). The sign helper returns 1 for 0; with a result of 0 that
// fold would give (0, 0), the code of +z.
constexpr std::string_view kGeometryNormalCodecGlsl = R"(
vec2 pica_geometry_sign(vec2 v) {
    return vec2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0);
}
// 0 stays free for a texel without a normal.
uint pica_geometry_encode_normal(vec3 n) {
    float sum = abs(n.x) + abs(n.y) + abs(n.z);
    if (!(sum > 0.0)) {
        return 0u;
    }
    vec2 p = n.xy / sum;
    if (n.z < 0.0) {
        p = (1.0 - abs(p.yx)) * pica_geometry_sign(p);
    }
    return max(packUnorm2x16(p * 0.5 + 0.5), 1u);
}
vec3 pica_geometry_decode_normal(uint bits) {
    if (bits == 0u) {
        return vec3(0.0);
    }
    vec2 p = unpackUnorm2x16(bits) * 2.0 - 1.0;
    vec3 n = vec3(p, 1.0 - abs(p.x) - abs(p.y));
    if (n.z < 0.0) {
        n.xy = (1.0 - abs(n.yx)) * pica_geometry_sign(n.xy);
    }
    return normalize(n);
}
vec3 pica_geometry_face_normal(vec3 to_eye, vec3 dx, vec3 dy) {
    vec3 n = cross(dx, dy);
    float length_squared = dot(n, n);
    if (length_squared <= 1.0e-20) {
        return vec3(0.0);
    }
    n *= inversesqrt(length_squared);
    return dot(n, to_eye) < 0.0 ? -n : n;
}
)";

}  // namespace

std::string_view GeometryNormalCodecShaderLibrary() { return kGeometryNormalCodecGlsl; }

}  // namespace Fast::Tavro
