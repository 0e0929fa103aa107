/*
 * Decides whether scene colour needs sRGB decoding and supplies the transfer curves twice, as C++
 * functions and as GLSL text. The decode shader here, the UI overlay and the scene composite all
 * embed that GLSL, so a change to it reaches all three. The C++ and GLSL constants have to change
 * together, or CPU and GPU results drift apart.
 */
#include "fast/tavro/effects/post/linear_scene_color.h"

#include <cmath>

namespace Fast::Tavro {

LinearSceneColorPolicy BuildLinearSceneColorPolicy(SceneColorEncoding encoding) {
    LinearSceneColorPolicy policy;
    // An unknown encoding returns the default policy, so callers must check valid before they read
    // a false decode_srgb as "already linear".
    if (!KnownSceneColorEncoding(encoding)) {
        return policy;
    }
    policy.encoding = encoding;
    policy.decode_srgb = encoding == SceneColorEncoding::Srgb;
    policy.valid = true;
    return policy;
}

float SrgbToLinear(float x) {
    // Written as a negated test so that NaN, which fails any ordered comparison, also gives 0.
    if (!(x > 0.0f)) {
        return 0.0f;
    }
    // The straight segment and the power curve meet here: 0.04045 / 12.92 is about 0.0031308, the
    // threshold LinearToSrgb uses.
    if (x <= 0.04045f) {
        return x / 12.92f;
    }
    return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float x) {
    if (!(x > 0.0f)) {
        return 0.0f;
    }
    if (x <= 0.0031308f) {
        return x * 12.92f;
    }
    return 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

std::string LinearColorShaderLibrary() {
    // mix evaluates both curves and picks per channel, so the max must come first: pow of a
    // negative base is undefined in GLSL.
    return R"(
vec3 tavro_srgb_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
vec3 tavro_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(0.41666666)) - 0.055, greaterThan(c, vec3(0.0031308)));
}
)";
}

std::string BuildLinearSceneColorComputeShader() {
    std::string text = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D pica_scene_color;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D linear_scene_color;
layout(set = 0, binding = 2) uniform sampler scene_sampler;
layout(push_constant) uniform LinearSceneColorState {
    uvec2 extent;
    uint decode_srgb;
    uint reserved;
} state;
)";
    text += LinearColorShaderLibrary();
    text += R"(
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, state.extent))) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent);
    vec4 color = textureLod(sampler2D(pica_scene_color, scene_sampler), uv, 0.0);
    if (state.decode_srgb != 0u) {
        color.rgb = tavro_srgb_to_linear(color.rgb);
    }
    imageStore(linear_scene_color, ivec2(pixel), color);
}
)";
    return text;
}

}  // namespace Fast::Tavro
