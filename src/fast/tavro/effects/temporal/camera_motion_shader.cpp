/*
 * Assembles a compute shader that finds, for each pixel, where its surface was in the previous
 * frame. The camera path rebuilds a world position from depth and projects it with the previous
 * matrix; the rigid guide may then keep, replace or reject that result. The output holds motion in
 * UV units in r and g, disocclusion in b and the reactive value in a, with the reactive value also
 * written to an image of its own. Pixels that find no valid previous position keep zero motion and
 * disocclusion 1.
 */
#include "fast/tavro/effects/temporal/camera_motion_shader.h"

#include <string_view>

#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"

namespace Fast::Tavro {

namespace {

// Opens the shader, as #version must come first. Under std140 the block is two matrices and five
// 16-byte vectors, 208 bytes without padding, and the buffer bound here has to follow that order.
constexpr std::string_view kMotionHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D source_depth;
layout(set = 0, binding = 1) uniform texture2D material_guide;
layout(set = 0, binding = 2, rgba16f) uniform writeonly image2D motion_output;
layout(set = 0, binding = 3, std140) uniform MotionState {
    mat4 inverse_current_world_to_clip;
    mat4 previous_world_to_clip;
    vec4 eye;          // w 1
    vec4 forward;      // unit vector from eye to target, w 0
    vec4 depth_state;  // near, far, depth convention, history valid
    vec4 jitter_state; // current jitter UV, previous jitter UV
    uvec4 extent;      // width, height, surface orientation, 0
} state;
layout(set = 0, binding = 4) uniform texture2D rigid_motion_guide;
layout(set = 0, binding = 5, r16f) uniform writeonly image2D reactive_output;
layout(set = 0, binding = 6) uniform sampler source_sampler;
)";

// Returns distance along the view direction. Conventions 0 and 1 are reciprocal, with near at raw
// 0 and raw 1 respectively; 2 is linear with near at 0, and other values are linear with near at
// 1. For near 1, far 3 and raw 0.5, the reciprocal forms give 3 / 2 = 1.5 and the linear ones 2.
// Both results are computed every time, so the floor on the divisor matters even when the linear
// one is chosen.
constexpr std::string_view kLinearizeDepth = R"(
float linearize_depth(float raw) {
    float d = clamp(raw, 0.0, 1.0);
    float n = state.depth_state.x;
    float f = state.depth_state.y;
    float range = f - n;
    uint convention = uint(state.depth_state.z + 0.5);
    // Selects instead of branches: a driver that specialises a shader on the uniforms its branches test
    // (lavapipe) would build, and keep, a new variant at every dispatch.
    float toward_far = f - d * range;
    float from_near = n + d * range;
    float reciprocal = n * f / max(convention == 0u ? toward_far : from_near, 1.17549435e-38);
    float linear = convention == 2u ? from_near : toward_far;
    return convention <= 1u ? reciprocal : linear;
}
)";

// The ray from the eye is scaled until its part along `forward` equals the linear depth: ray (2,
// 0, 4) with forward (0, 0, 1) and depth 10 scales by 2.5, to (5, 0, 10) from the eye. The current
// jitter is removed before unprojecting and the previous one added after reprojecting, so a still
// camera yields previous minus current jitter, not zero. The guide is applied last: 0 and 1 keep
// the camera result, 2 and 3 replace it if finite, and anything else gives zero motion with
// disocclusion and reactive at 1.
constexpr std::string_view kMotionMain = R"(
bool camera_motion_finite(vec2 value) {
    return !any(isnan(value)) && !any(isinf(value));
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= state.extent.x || pixel.y >= state.extent.y) {
        return;
    }
    ivec2 coord = ivec2(pixel);
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent.xy);
    vec2 unjittered = uv - state.jitter_state.xy;
    float raw = texelFetch(sampler2D(source_depth, source_sampler), coord, 0).r;

    // Frames without history have nothing to reproject: no motion, disoccluded. Sky and cleared pixels
    // lie on the far plane and follow the camera's turn there.
    vec2 motion = vec2(0.0);
    float disocclusion = 1.0;
    // Both tests read the pixel's depth, for the reason linearize_depth selects.
    bool history = state.depth_state.w > 0.5;
    bool far_plane = raw >= 0.999999;
    if (history && far_plane) {
        vec4 q = state.previous_world_to_clip *
                 (state.inverse_current_world_to_clip * vec4(tavro_surface_view_ndc(unjittered, state.extent.z), 1.0, 1.0));
        if (q.w > 1e-7) {
            vec2 previous_uv = tavro_view_ndc_surface_uv(q.xy / q.w, state.extent.z) + state.jitter_state.zw;
            if (all(greaterThanEqual(previous_uv, vec2(0.0))) && all(lessThanEqual(previous_uv, vec2(1.0)))) {
                motion = previous_uv - uv;
                disocclusion = 0.0;
            }
        }
    } else if (history && !far_plane) {
        float depth = linearize_depth(raw);
        vec4 p = state.inverse_current_world_to_clip * vec4(tavro_surface_view_ndc(unjittered, state.extent.z), 1.0, 1.0);
        float pw = abs(p.w) > 1e-7 ? p.w : 1e-7;
        vec3 ray = p.xyz / pw - state.eye.xyz;
        float projected = dot(ray, state.forward.xyz);
        if (projected > 1e-7 && depth > 0.0 && !isinf(depth)) {
            vec3 world = state.eye.xyz + ray * depth / projected;
            vec4 q = state.previous_world_to_clip * vec4(world, 1.0);
            float qw = q.w > 1e-7 ? q.w : 1e-7;
            vec2 previous_uv = tavro_view_ndc_surface_uv(q.xy / qw, state.extent.z) + state.jitter_state.zw;
            if (all(greaterThanEqual(previous_uv, vec2(0.0))) && all(lessThanEqual(previous_uv, vec2(1.0)))) {
                motion = previous_uv - uv;
                disocclusion = 0.0;
            }
        }
    }

    // Reactive comes from draw metadata, never from colour.
    float reactive = texelFetch(sampler2D(material_guide, source_sampler), coord, 0).a;
    vec4 rigid = texelFetch(sampler2D(rigid_motion_guide, source_sampler), coord, 0);
    if (rigid.b == 0.0 || rigid.b == 1.0) {
        // Camera motion stands: marked so, or no draw gave the pixel a motion of its own (the cleared guide,
        // a draw without a temporal match), which the scene's depth reprojects like the rest.
    } else if ((rigid.b == 2.0 || rigid.b == 3.0) && camera_motion_finite(rigid.rg)) {
        motion = rigid.rg;
        disocclusion = 0.0;
    } else {
        motion = vec2(0.0);
        disocclusion = 1.0;
        reactive = 1.0;
    }

    imageStore(motion_output, coord, vec4(motion, disocclusion, reactive));
    imageStore(reactive_output, coord, vec4(reactive, 0.0, 0.0, 1.0));
}
)";

}  // namespace

std::string BuildCameraMotionComputeShader() {
    std::string text;
    text.append(kMotionHeader);
    // Goes after the header's #version and before kMotionMain, which calls both of its functions.
    text.append(ViewOrientationShaderLibrary());
    text.append(kLinearizeDepth);
    text.append(kMotionMain);
    return text;
}

}  // namespace Fast::Tavro
