/*
 * Assembles the GLSL that computes the BRDF table on the GPU, one texel per invocation. The header
 * declares the output and push constants, the shared sampling library supplies the sample sequence
 * and half vectors, and the main part integrates and stores. The pieces only compile when joined
 * in that order.
 */
#include "fast/tavro/effects/reflections/reflection_brdf_shader.h"

#include <string_view>

#include "fast/tavro/effects/reflections/reflection_sampling_shader_library.h"

namespace Fast::Tavro {

namespace {

// The version directive has to come before any declaration, so this piece goes first and the raw
// string opens with it directly.
constexpr std::string_view kBrdfHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0, rg16f) uniform writeonly image2D brdf_output;

layout(push_constant) uniform BrdfState {
    uvec2 extent;
    uint sample_count;
    uint reserved;
} state;
)";

// Texel centres set the inputs: in a 256x256 table, texel (0, 0) has n.v 0.00195 and roughness
// 0.998. Invocations beyond the extent return early, since groups of eight can overhang it.
// Rejected samples stay in the divisor, as in the CPU version.
constexpr std::string_view kBrdfMain = R"(
float brdf_schlick_ggx(float n_dot_x, float k) {
    return n_dot_x / max(n_dot_x * (1.0 - k) + k, 0.000001);
}

void main() {
    uvec2 id = gl_GlobalInvocationID.xy;
    if (id.x >= state.extent.x || id.y >= state.extent.y) {
        return;
    }
    vec2 uv = (vec2(id) + 0.5) / vec2(state.extent);
    float n_dot_v = max(uv.x, 0.0001);
    float roughness = clamp(1.0 - uv.y, 0.0, 1.0);
    float alpha = roughness * roughness;
    float k = roughness * roughness / 2.0;
    vec3 v = vec3(sqrt(1.0 - n_dot_v * n_dot_v), 0.0, n_dot_v);
    uint count = max(state.sample_count, 1u);
    vec2 sums = vec2(0.0);
    for (uint i = 0u; i < count; ++i) {
        vec3 h = ibl_ggx_half_vector(ibl_hammersley(i, count), alpha);
        float v_dot_h = dot(v, h);
        float n_dot_l = 2.0 * v_dot_h * h.z - v.z;
        if (n_dot_l <= 0.0) {
            continue;
        }
        float n_dot_h = max(h.z, 0.0);
        v_dot_h = max(v_dot_h, 0.0);
        float g = brdf_schlick_ggx(n_dot_v, k) * brdf_schlick_ggx(n_dot_l, k);
        float visibility = g * v_dot_h / max(n_dot_h * n_dot_v, 0.000001);
        float fc = pow(1.0 - v_dot_h, 5.0);
        sums += vec2((1.0 - fc) * visibility, fc * visibility);
    }
    imageStore(brdf_output, ivec2(id), vec4(sums / float(count), 0.0, 0.0));
}
)";

}  // namespace

std::string BuildReflectionBrdfComputeShader() {
    std::string text;
    text.append(kBrdfHeader);
    text.append(ReflectionSamplingShaderLibrary());
    text.append(kBrdfMain);
    return text;
}

}  // namespace Fast::Tavro
