/*
 * Assembles a compute shader that blends the current frame with an accumulated history image. For
 * each pixel it measures the 3 x 3 neighbourhood, follows the motion vector to the history, limits
 * that colour to the neighbourhood's range and mixes it in by a weight. The result is sharpened,
 * limited again and stored with the current frame's alpha.
 */
#include "fast/tavro/effects/temporal/temporal_aa_shader.h"

#include <string_view>

namespace Fast::Tavro {

namespace {

// The push block takes 40 bytes. motion_correction needs 8-byte alignment and falls at offset 32;
// a single 4-byte field added before it would open a gap that the pushing side must match.
constexpr std::string_view kTemporalHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D current_color;
layout(set = 0, binding = 1) uniform texture2D motion_surface;
layout(set = 0, binding = 2) uniform texture2D previous_history;
layout(set = 0, binding = 3, rgba16f) uniform writeonly image2D output_history;
layout(set = 0, binding = 4) uniform sampler taa_sampler;

layout(push_constant) uniform TemporalPush {
    uvec2 extent;
    vec2 inverse_extent;
    float history_weight;
    float clamp_expansion;
    float sharpness;
    uint history_valid;
    vec2 motion_correction;
} pc;
)";

// The weight is a product, so any factor at zero leaves the current colour: history weight 0.9,
// reactive 0.5 and full edge support give 0.45. Edge support is 0 up to a relative luma span of
// 0.025 and 1 from 0.125, so flat areas take neither history nor sharpening. The two colour limits
// differ: with a range of 0.2 to 0.6 and clamp_expansion 0.25, history may lie in 0.1 to 0.7, but
// the final colour stays in 0.2 to 0.6. History outside the image is fetched at the border yet
// gets weight 0.
constexpr std::string_view kTemporalMain = R"(
float taa_luma(vec3 colour) {
    return dot(colour, vec3(0.2126, 0.7152, 0.0722));
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= pc.extent.x || pixel.y >= pc.extent.y) {
        return;
    }
    ivec2 coord = ivec2(pixel);
    vec2 uv = (vec2(pixel) + 0.5) * pc.inverse_extent;
    vec4 current = texelFetch(sampler2D(current_color, taa_sampler), coord, 0);

    ivec2 last = textureSize(sampler2D(current_color, taa_sampler), 0) - 1;
    vec3 min_colour = current.rgb;
    vec3 max_colour = current.rgb;
    float min_luma = taa_luma(current.rgb);
    float max_luma = min_luma;
    vec3 average = vec3(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec3 sample_colour = texelFetch(sampler2D(current_color, taa_sampler),
                                            clamp(coord + ivec2(x, y), ivec2(0), last), 0).rgb;
            min_colour = min(min_colour, sample_colour);
            max_colour = max(max_colour, sample_colour);
            float luma = taa_luma(sample_colour);
            min_luma = min(min_luma, luma);
            max_luma = max(max_luma, luma);
            average += sample_colour * (1.0 / 9.0);
        }
    }
    float relative_luma_span = (max_luma - min_luma) / max(max_luma, 0.08);
    float edge_support = smoothstep(0.025, 0.125, relative_luma_span);

    // The motion image may be smaller than the colour image when a display transfer downscales.
    ivec2 motion_extent = textureSize(sampler2D(motion_surface, taa_sampler), 0);
    ivec2 motion_coord = min(ivec2(uv * vec2(motion_extent)), motion_extent - 1);
    vec4 motion = texelFetch(sampler2D(motion_surface, taa_sampler), motion_coord, 0);

    // The motion carries the jitter difference of the two frames; without it the history stays where the
    // unjittered picture is, so every frame's jittered samples gather at the same pixel.
    vec2 history_uv = uv + motion.xy + pc.motion_correction;
    bool inside = all(greaterThanEqual(history_uv, vec2(0.0))) && all(lessThanEqual(history_uv, vec2(1.0)));
    vec3 history = textureLod(sampler2D(previous_history, taa_sampler), clamp(history_uv, 0.0, 1.0), 0.0).rgb;
    vec3 span = (max_colour - min_colour) * max(pc.clamp_expansion, 0.0);
    history = clamp(history, min_colour - span, max_colour + span);

    float weight = 0.0;
    if (pc.history_valid != 0u && inside) {
        weight = clamp(pc.history_weight, 0.0, 0.98) * (1.0 - clamp(motion.b, 0.0, 1.0)) *
                 (1.0 - clamp(motion.a, 0.0, 1.0)) * edge_support;
    }
    vec3 resolved = mix(current.rgb, history, weight);
    resolved += clamp(pc.sharpness, 0.0, 1.0) * edge_support * (resolved - average);
    // Sharpening stays inside the neighbourhood's range: beyond it an edge gets a dark and a light fringe.
    resolved = clamp(resolved, min_colour, max_colour);
    imageStore(output_history, coord, vec4(max(resolved, vec3(0.0)), current.a));
}
)";

}  // namespace

// The header must come first, both for #version and because main reads its bindings and push
// constants.
std::string BuildTemporalAaComputeShader() {
    std::string text;
    text.append(kTemporalHeader);
    text.append(kTemporalMain);
    return text;
}

}  // namespace Fast::Tavro
