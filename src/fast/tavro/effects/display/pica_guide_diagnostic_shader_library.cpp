/*
 * Chooses a guide diagnostic mode and produces the GLSL that draws it. The mode comes from the
 * caller or, failing that, from the environment; it is then written into the shader text as a
 * constant, so changing it means building the text again. The GLSL relies on the scanout push
 * block and on sampling, outline and orientation functions declared before it.
 */
#include "fast/tavro/effects/display/pica_guide_diagnostic_shader_library.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace Fast::Tavro {

namespace {

// Depth is turned into view distance by n * f / (f - depth * (f - n)), which gives n at depth 0
// and f at depth 1. Mode 1 shows z / (z + 10n): 1/11 at the near plane and 0.5 at ten times that
// distance. Mode 3 puts disagreement in red and agreement in green; the cross product's operands
// swap with flip_y because their order decides the normal's sign. In mode 6 red means the scene is
// nearer than the geometry guide by over 1e-5, green that the guide holds a normal, and blue that
// occlusion is above 0.
constexpr std::string_view kDiagnosticGlsl = R"(
uint tavro_guide_orientation() {
    return scanout.flip_y != 0u ? 3u : 1u;
}
vec3 tavro_guide_view_position(vec2 uv, float depth) {
    float n = scanout.near_plane;
    float f = scanout.far_plane;
    float z = n * f / max(f - depth * (f - n), 0.000001);
    vec2 ndc = tavro_surface_view_ndc(uv, tavro_guide_orientation());
    vec2 offset = vec2(scanout.projection_offset_x, scanout.projection_offset_y);
    vec2 scale = vec2(scanout.projection_scale_x, scanout.projection_scale_y);
    return vec3((ndc + offset) * z / scale, -z);
}
vec3 tavro_guide_view_position_at(vec2 uv) {
    return tavro_guide_view_position(uv, tavro_outline_sample_scene_depth(uv));
}
vec3 tavro_guide_depth_normal(vec2 uv, vec3 centre) {
    vec2 texel = 1.0 / vec2(textureSize(scene_depth, 0));
    vec3 right = tavro_guide_view_position_at(uv + vec2(texel.x, 0.0)) - centre;
    vec3 down = tavro_guide_view_position_at(uv + vec2(0.0, texel.y)) - centre;
    vec3 n = scanout.flip_y != 0u ? cross(right, down) : cross(down, right);
    float length_squared = dot(n, n);
    return length_squared > 1.0e-20 ? n * inversesqrt(length_squared) : vec3(0.0);
}
vec3 tavro_guide_diagnostic(vec2 uv) {
    int mode = tavro_guide_diagnostic_mode;
    if (mode >= 1 && mode <= 3) {
        float depth = tavro_outline_sample_scene_depth(uv);
        if (depth >= 0.999999) {
            return vec3(0.0);
        }
        vec3 at = tavro_guide_view_position(uv, depth);
        if (mode == 1) {
            float z = -at.z;
            return vec3(z / (z + 10.0 * scanout.near_plane));
        }
        vec3 normal = tavro_outline_sample_normal(uv).rgb * 2.0 - 1.0;
        if (mode == 2) {
            return normal * 0.5 + 0.5;
        }
        float agreement = dot(normal, tavro_guide_depth_normal(uv, at));
        return vec3(max(-agreement, 0.0), max(agreement, 0.0), 0.0);
    }
    if (mode == 4 || mode == 6) {
        vec4 geometry = tavro_outline_sample_geometry(uv);
        if (dot(geometry.xyz, geometry.xyz) <= 0.0) {
            return vec3(0.0);
        }
        if (mode == 4) {
            return geometry.xyz * 0.5 + 0.5;
        }
        float scene = tavro_outline_sample_scene_depth(uv);
        return vec3(scene < geometry.w - 1e-5 ? 1.0 : 0.0, 1.0, tavro_outline_sample_occlusion(uv) > 0.0 ? 1.0 : 0.0);
    }
    if (mode == 5) {
        return vec3(tavro_toon_outline_edge(uv, scanout.inverse_size, scanout.outline_width,
                                            scanout.outline_depth_sensitivity, scanout.outline_normal_sensitivity,
                                            scanout.outline_softness));
    }
    if (mode == 7) {
        return vec3(tavro_toon_outline_geometry_edge(uv, scanout.inverse_size, scanout.outline_width,
                                                     scanout.outline_depth_sensitivity,
                                                     scanout.outline_normal_sensitivity, scanout.outline_softness).x);
    }
    return vec3(0.0);
}
)";

// atoi's reading (leading blanks, a sign, digits up to the first other character, 0 when there are
// none) without its undefined result on overflow: an out-of-range value is simply not a mode.
int ReadDiagnosticVariable(const char* text) {
    // getenv returns null for an unset variable, and strtol must not be given null.
    if (text == nullptr) {
        return 0;
    }
    // strtol leaves errno alone on success, so an older ERANGE would otherwise reject a valid
    // value.
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    // The range test comes before the narrowing to int. "5x" gives 5, while "x" reads as 0 and "8"
    // is too large, so both give 0.
    if (errno == ERANGE || value < 1 || value > 7) {
        return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

int ResolvePicaGuideDiagnosticMode(std::optional<int> mode) {
    // An explicit 0 counts as given and overrides the environment; given values are not
    // range-checked.
    if (mode) {
        return *mode;
    }
    return ReadDiagnosticVariable(std::getenv("CORVANE_GUIDE_DIAGNOSTIC_VIEW"));
}

std::string PicaGuideDiagnosticShaderLibrary(int mode) {
    // The constant must precede the GLSL that reads it, and the leading newline keeps it off the
    // last line of the text before it.
    std::string text = "\nconst int tavro_guide_diagnostic_mode = " + std::to_string(mode) + ";\n";
    text += kDiagnosticGlsl;
    return text;
}

}  // namespace Fast::Tavro
