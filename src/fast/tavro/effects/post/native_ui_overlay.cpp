/*
 * Finds the interface by comparing two display-resolution images, one with the UI drawn and one
 * without, and lays the differing texels over the upscaled scene. For each output pixel the shader
 * takes a 2x2 bilinear tap per ResolveNativeUiOverlayTap's rule and sums the weights of the
 * changed texels as coverage. The C++ function and its GLSL twin must stay in step.
 */
#include "fast/tavro/effects/post/native_ui_overlay.h"

#include <cmath>

#include "fast/tavro/effects/post/linear_scene_color.h"

namespace Fast::Tavro {

NativeUiOverlayTap ResolveNativeUiOverlayTap(std::uint32_t pixel, std::uint32_t extent, std::uint32_t display_extent) {
    if (extent == 0 || display_extent == 0) {
        return {};
    }
    // Maps pixel centre to texel centre. With 400 display texels over 800 pixels, pixel 1 gives
    // 400 * 1.5 / 800 - 0.5 = 0.25: texel 0 with weight 0.75 and texel 1 with weight 0.25.
    const float p = static_cast<float>(display_extent) * (static_cast<float>(pixel) + 0.5f) /
                        static_cast<float>(extent) -
                    0.5f;
    // floor rather than a cast, because p can be negative at the near edge: pixel 0 of that
    // example gives -0.25, hence first -1 and fraction 0.75. A cast would give texel 0 and a
    // negative weight.
    const float first = std::floor(p);
    return {static_cast<std::int32_t>(first), p - first};
}

std::string BuildNativeUiOverlayShader() {
    std::string text = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D display_ui;
layout(set = 0, binding = 1) uniform texture2D display_scene;
layout(set = 0, binding = 2) uniform texture2D upscaled;
layout(set = 0, binding = 3, rgba16f) uniform writeonly image2D composed;
layout(set = 0, binding = 4) uniform sampler point_sampler;
layout(push_constant) uniform OverlayState {
    uvec2 extent;
    uvec2 display_extent;
    uint linear_output;
    uint reserved0;
    uint reserved1;
    uint reserved2;
} state;
)";
    text += LinearColorShaderLibrary();
    // Dividing by coverage averages the changed texels alone, and the mix then weighs that average
    // by coverage. If one texel of weight 0.25 changed, the pixel is 75% upscaled scene and 25%
    // UI. The comparison uses the stored values, before any decoding, and the output keeps the
    // upscaled image's alpha.
    text += R"(
// The twin of ResolveNativeUiOverlayTap: (first texel, weight of the second).
vec2 tavro_overlay_tap(uint pixel, uint extent, uint display_extent) {
    if (extent == 0u || display_extent == 0u) {
        return vec2(0.0);
    }
    float p = float(display_extent) * (float(pixel) + 0.5) / float(extent) - 0.5;
    float first = floor(p);
    return vec2(first, p - first);
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, state.extent))) {
        return;
    }
    vec4 color = texelFetch(sampler2D(upscaled, point_sampler), ivec2(pixel), 0);
    vec2 tap_x = tavro_overlay_tap(pixel.x, state.extent.x, state.display_extent.x);
    vec2 tap_y = tavro_overlay_tap(pixel.y, state.extent.y, state.display_extent.y);
    ivec2 last = max(ivec2(state.display_extent) - 1, ivec2(0));
    vec3 ui = vec3(0.0);
    float coverage = 0.0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            float weight = (i == 0 ? 1.0 - tap_x.y : tap_x.y) * (j == 0 ? 1.0 - tap_y.y : tap_y.y);
            ivec2 texel = clamp(ivec2(int(tap_x.x) + i, int(tap_y.x) + j), ivec2(0), last);
            vec4 drawn = texelFetch(sampler2D(display_ui, point_sampler), texel, 0);
            vec4 scene = texelFetch(sampler2D(display_scene, point_sampler), texel, 0);
            // Alpha alone does not make interface: the scene's own alpha may differ where nothing was drawn.
            if (any(notEqual(drawn.rgb, scene.rgb))) {
                ui += (state.linear_output != 0u ? tavro_srgb_to_linear(drawn.rgb) : drawn.rgb) * weight;
                coverage += weight;
            }
        }
    }
    if (coverage > 0.0) {
        color.rgb = mix(color.rgb, ui / coverage, coverage);
    }
    imageStore(composed, ivec2(pixel), color);
}
)";
    return text;
}

}  // namespace Fast::Tavro
