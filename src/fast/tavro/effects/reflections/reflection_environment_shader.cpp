/*
 * Assembles the GLSL that prefilters a procedural sky gradient into one mip of a cube map. Each
 * invocation turns its texel and face into a direction, derives roughness from the mip level, and
 * averages the gradient over GGX-distributed reflections around that direction. The sampling
 * library must sit between the header and the main part, which calls its functions.
 */
#include "fast/tavro/effects/reflections/reflection_environment_shader.h"

#include <string_view>

#include "fast/tavro/effects/reflections/reflection_sampling_shader_library.h"

namespace Fast::Tavro {

namespace {

// The three vec4 colours come first and the four scalars follow, 64 bytes in all; the CPU side
// must push the same layout. The extent is the edge of the mip being written, because both the
// bounds test and the texel centres use it.
constexpr std::string_view kEnvironmentHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0, rgba16f) uniform writeonly image2DArray environment_output;

layout(push_constant) uniform EnvironmentState {
    vec4 sky;
    vec4 horizon;
    vec4 ground;
    uint extent;
    uint mip_level;
    uint mip_count;
    uint sample_count;
} state;
)";

// Roughness runs linearly over the mips: level 2 of 5 gives 0.5 and alpha 0.25. Level 0, or a
// single mip, stores the unfiltered gradient. View and normal are both taken as the texel's
// direction, and samples are weighted by n.l and divided by the summed weight, so a uniform
// gradient keeps its colour. The up vector switches near the z axis, where the cross product would
// otherwise vanish. If no sample lies above the surface, the unfiltered colour stays.
constexpr std::string_view kEnvironmentMain = R"(
vec3 environment_face_direction(uint face, vec2 p) {
    vec3 d;
    if (face == 0u) {
        d = vec3(1.0, -p.y, -p.x);
    } else if (face == 1u) {
        d = vec3(-1.0, -p.y, p.x);
    } else if (face == 2u) {
        d = vec3(p.x, 1.0, p.y);
    } else if (face == 3u) {
        d = vec3(p.x, -1.0, -p.y);
    } else if (face == 4u) {
        d = vec3(p.x, -p.y, 1.0);
    } else {
        d = vec3(-p.x, -p.y, -1.0);
    }
    return normalize(d);
}

vec3 environment_radiance(vec3 d) {
    vec3 upper = mix(state.horizon.rgb, state.sky.rgb, smoothstep(0.0, 1.0, clamp(d.y, 0.0, 1.0)));
    return mix(upper, state.ground.rgb, smoothstep(0.0, 1.0, clamp(-d.y, 0.0, 1.0)));
}

void main() {
    uvec3 id = gl_GlobalInvocationID;
    if (id.z > 5u || id.x >= state.extent || id.y >= state.extent) {
        return;
    }
    vec2 uv = (vec2(id.xy) + 0.5) / float(state.extent);
    vec3 n = environment_face_direction(id.z, uv * 2.0 - 1.0);
    float roughness = state.mip_count > 1u ? float(state.mip_level) / float(state.mip_count - 1u) : 0.0;
    vec3 colour = environment_radiance(n);
    if (roughness > 0.0001) {
        float alpha = roughness * roughness;
        vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
        vec3 tangent = normalize(cross(up, n));
        vec3 bitangent = cross(n, tangent);
        uint count = max(state.sample_count, 1u);
        vec3 sum = vec3(0.0);
        float weight = 0.0;
        for (uint i = 0u; i < count; ++i) {
            vec3 h = ibl_ggx_half_vector(ibl_hammersley(i, count), alpha);
            vec3 half_vector = normalize(tangent * h.x + bitangent * h.y + n * h.z);
            vec3 l = 2.0 * dot(n, half_vector) * half_vector - n;
            float n_dot_l = dot(n, l);
            if (n_dot_l > 0.0) {
                sum += environment_radiance(normalize(l)) * n_dot_l;
                weight += n_dot_l;
            }
        }
        if (weight > 0.0) {
            colour = sum / weight;
        }
    }
    imageStore(environment_output, ivec3(id), vec4(colour, 1.0));
}
)";

}  // namespace

std::string BuildReflectionEnvironmentComputeShader() {
    std::string text;
    text.append(kEnvironmentHeader);
    text.append(ReflectionSamplingShaderLibrary());
    text.append(kEnvironmentMain);
    return text;
}

}  // namespace Fast::Tavro
