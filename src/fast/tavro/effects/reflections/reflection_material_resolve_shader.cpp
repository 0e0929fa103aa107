/*
 * Assembles the GLSL that turns image-based reflection radiance into a colour with a blend weight
 * in alpha. For each pixel it decodes the guides, rebuilds the view ray, looks up the BRDF table
 * and multiplies the material's factors into the weight. It then either stores that directly or
 * merges it beneath the coverage already in the output image. Three GLSL libraries supply the
 * orientation, normal and weight functions that the main part calls.
 */
#include "fast/tavro/effects/reflections/reflection_material_resolve_shader.h"

#include <string_view>

#include "fast/tavro/effects/reflections/reflection_weight_shader_library.h"
#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"
#include "fast/tavro/shaders/variants/normal_guide_codec_shader_library.h"

namespace Fast::Tavro {

namespace {

// The output image is both read and written, so it carries no writeonly qualifier. The push
// constants take 96 bytes, the matrix first, and the CPU side must match that order.
constexpr std::string_view kResolveHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D reflection_radiance;
layout(set = 0, binding = 1) uniform texture2D normal_guide;
layout(set = 0, binding = 2) uniform texture2D material_guide;
layout(set = 0, binding = 3) uniform texture2D brdf_lut;
layout(set = 0, binding = 4, rgba16f) uniform image2D resolved_reflection;
layout(set = 0, binding = 5) uniform sampler resolve_sampler;

layout(push_constant) uniform ResolveState {
    mat4 inverse_projection;
    uvec2 extent;
    float roughness_bias;
    uint surface_orientation;
    uint fill_screen_space_misses;
    float fallback_scale;
    uint output_srgb;
    uint reserved;
} state;
)";

// Filling needs the screen-space result in the image before the dispatch, and overwrites it in
// place. The total is the larger of the two coverages, and the fallback gets only the difference:
// screen 0.25 and fill 0.75 mix as (screen * 0.25 + fallback * 0.5) / 0.75 with alpha 0.75, while
// screen 0.8 over fill 0.5 keeps its own colour. The tiny-total test avoids dividing by zero. The
// sRGB option converts only the fallback, so without filling the stored radiance stays linear and
// the weight may exceed 1. The table is read at 1 - roughness to match how it was written.
constexpr std::string_view kResolveMain = R"(
vec3 resolve_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, c * 12.92, lessThanEqual(c, vec3(0.0031308)));
}

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (uint(pixel.x) >= state.extent.x || uint(pixel.y) >= state.extent.y) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent);
    vec4 material = texelFetch(sampler2D(material_guide, resolve_sampler), pixel, 0);
    vec3 normal = tavro_normal_guide_decode(texelFetch(sampler2D(normal_guide, resolve_sampler), pixel, 0));
    vec3 radiance = max(texelFetch(sampler2D(reflection_radiance, resolve_sampler), pixel, 0).rgb, vec3(0.0));

    vec4 point = state.inverse_projection * vec4(tavro_surface_view_ndc(uv, state.surface_orientation), 1.0, 1.0);
    vec3 view = normalize(point.xyz / max(abs(point.w), 0.000001));
    float n_dot_v = clamp(dot(normal, -view), 0.0001, 1.0);
    float roughness = clamp(material.g + state.roughness_bias, 0.0, 1.0);

    vec2 brdf = textureLod(sampler2D(brdf_lut, resolve_sampler), vec2(n_dot_v, 1.0 - roughness), 0.0).rg;
    // A surface without a normal reflects nothing.
    float weight = dot(normal, normal) > 0.0
        ? pica_reflection_weight(material) * clamp(material.r, 0.0, 1.0) * clamp(brdf.x + brdf.y, 0.0, 1.0)
        : 0.0;
    vec4 result = vec4(radiance, weight);

    if (state.fill_screen_space_misses != 0u) {
        vec4 screen = imageLoad(resolved_reflection, pixel);
        float c = clamp(screen.a, 0.0, 1.0);
        float fill = clamp(weight * state.fallback_scale, 0.0, 1.0);
        float total = max(fill, c);
        vec3 fallback = state.output_srgb != 0u ? resolve_linear_to_srgb(radiance) : radiance;
        result = total <= 1.0e-5 ? vec4(0.0) : vec4((screen.rgb * c + fallback * (total - c)) / total, total);
    }
    imageStore(resolved_reflection, pixel, result);
}
)";

}  // namespace

std::string BuildReflectionMaterialResolveComputeShader() {
    std::string text;
    // The header holds the version directive and must lead; the libraries precede the main part
    // because GLSL needs functions declared before use.
    text.append(kResolveHeader);
    text.append(ViewOrientationShaderLibrary());
    text.append(NormalGuideCodecShaderLibrary());
    text.append(ReflectionWeightShaderLibrary());
    text.append(kResolveMain);
    return text;
}

}  // namespace Fast::Tavro
