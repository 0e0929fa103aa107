/*
 * Holds two pieces of GLSL as string constants and hands out views of them, for other shaders to
 * include. The first fades visibility by response or coverage, the second packs a normal into one
 * float and turns debug values into colours.
 */
#include "fast/tavro/effects/ao/ambient_occlusion_shader_libraries.h"

namespace Fast::Tavro {

namespace {

// A change to a formula here needs the same change in the CPU forms; unlike those, this text has
// no tests for values that are not finite.
constexpr std::string_view kCompositeGlsl = R"(
float tavro_ambient_occlusion_response(float alpha) {
    return clamp(alpha * 2.0 - 1.0, 0.0, 1.0);
}
float tavro_ambient_occlusion_visibility(float visibility, float alpha) {
    return mix(1.0, clamp(visibility, 0.0, 1.0), tavro_ambient_occlusion_response(alpha));
}
vec3 tavro_ambient_occlusion_visibility_rgb(float visibility, float alpha, vec4 guide) {
    vec3 response = guide.a >= 0.5 ? clamp(guide.rgb, 0.0, 1.0) : vec3(tavro_ambient_occlusion_response(alpha));
    return mix(vec3(1.0), vec3(clamp(visibility, 0.0, 1.0)), response);
}
float tavro_scene_ambient_occlusion_visibility(float visibility, float coverage) {
    return mix(1.0, clamp(visibility, 0.0, 1.0), clamp(coverage, 0.0, 1.0));
}
)";

// Packed views hold 8, 8 and 7 bits of a colour in the mantissa of a float in [1, 2).
constexpr std::string_view kDebugGlsl = R"(
float mxao_debug_pack_normal(vec3 n) {
    uvec3 q = uvec3(round(clamp(n * 0.5 + 0.5, 0.0, 1.0) * vec3(255.0, 255.0, 127.0)));
    return uintBitsToFloat(0x3F800000u | (q.x << 15) | (q.y << 7) | q.z);
}
vec3 tavro_ambient_occlusion_debug_color(uint view, float value) {
    if (view == 3u || view == 4u || view == 5u || view == 11u || view == 12u) {
        uint bits = floatBitsToUint(value);
        return vec3(float((bits >> 15) & 255u) / 255.0, float((bits >> 7) & 255u) / 255.0, float(bits & 127u) / 127.0);
    }
    return vec3(clamp(value, 0.0, 1.0));
}
)";

}  // namespace

std::string_view AmbientOcclusionCompositeShaderLibrary() { return kCompositeGlsl; }

// Normal (1, -1, 1) packs as 255, 0, 127 and shows as (1, 0, 1). Only views 3, 4, 5, 11 and 12 are
// unpacked; the others show as grey.
std::string_view AmbientOcclusionDebugShaderLibrary() { return kDebugGlsl; }

}  // namespace Fast::Tavro
