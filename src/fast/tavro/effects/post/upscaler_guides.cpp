/*
 * Prepares the inputs of a temporal upscaler and turns its result back. For a rotated surface, the
 * upright input shader rotates colour, depth, motion and reactive, and the upright output shader
 * applies the inverse rotation to the upscaled colour. The resample shader brings the guides to
 * another extent and takes the jitter out of motion in the same pass. The span and motion rules
 * exist in C++ and in GLSL, and both copies must change together.
 */
#include "fast/tavro/effects/post/upscaler_guides.h"

#include <algorithm>

namespace Fast::Tavro {
namespace {

// Must equal max_span in the resample shader. It bounds the work there to 4 x 4 = 16 source texels
// per output texel.
constexpr std::uint32_t kMaxSpan = 4;

constexpr const char* kGuideHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
)";

// Shared by both orientation shaders, though the output shader reads only extent and flip_y.
constexpr const char* kOrientationState = R"(
layout(push_constant) uniform OrientationState {
    uvec2 extent;
    uvec2 source_extent;
    uint flip_y;
} state;
)";

}  // namespace

UpscalerGuideSpan ResolveUpscalerGuideSpan(std::uint32_t pixel, std::uint32_t extent, std::uint32_t source_extent) {
    if (extent == 0 || source_extent == 0) {
        return {};
    }
    // Widened to 64 bits so that the products below cannot overflow for large extents.
    const std::uint64_t source = source_extent;
    const std::uint64_t first = std::min<std::uint64_t>(std::uint64_t{pixel} * source / extent, source - 1);
    const std::uint64_t end = (std::uint64_t{pixel} + 1) * source;
    // Rounds the end up so that partly covered texels count. With 5 source texels over 2 pixels,
    // pixel 0 covers 0 to 2 and pixel 1 covers 2 to 4, sharing the middle one. When enlarging, as
    // with 2 texels over 4 pixels, pixel 1 covers just texel 0.
    const std::uint64_t ceiling = (end + extent - 1) / extent;
    std::uint64_t last = std::max(ceiling, first + 1) - 1;
    // Beyond a 4:1 reduction the tail of the span is dropped: 10 texels over 1 pixel would be 0 to
    // 9 but become 0 to 3.
    last = std::min({last, first + kMaxSpan - 1, source - 1});
    return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
}

bool UpscalerGuidesNeedResample(std::uint32_t width, std::uint32_t height, std::uint32_t source_width,
                                std::uint32_t source_height) {
    return width != source_width || height != source_height;
}

std::array<float, 2> UpscalerJitterInInputPixels(std::array<float, 2> jitter, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t input_width,
                                                 std::uint32_t input_height) {
    // With no grid to scale from, the jitter passes through unchanged instead of being divided by
    // zero.
    if (width == 0 || height == 0) {
        return jitter;
    }
    // Each axis has its own ratio: a jitter of 0.5 on a grid 1920 wide is 0.25 on an input 960
    // wide.
    return {jitter[0] * (static_cast<float>(input_width) / static_cast<float>(width)),
            jitter[1] * (static_cast<float>(input_height) / static_cast<float>(height))};
}

std::array<float, 2> UpscalerMotionJitterCorrection(std::array<float, 2> a, std::array<float, 2> b) {
    return {a[0] - b[0], a[1] - b[1]};
}

std::array<float, 4> UpscalerMotionWithoutJitter(std::array<float, 4> motion, std::array<float, 2> correction) {
    // Exactly 0.5 already counts as disoccluded and keeps its motion, as in the resample shader's
    // motion.z test.
    if (motion[2] < 0.5f) {
        motion[0] += correction[0];
        motion[1] += correction[1];
    }
    return motion;
}

std::string BuildUpscalerUprightInputShader() {
    std::string text = kGuideHeader;
    text += R"(layout(set = 0, binding = 0) uniform texture2D source_color;
layout(set = 0, binding = 1) uniform texture2D source_depth;
layout(set = 0, binding = 2) uniform texture2D source_motion;
layout(set = 0, binding = 3) uniform texture2D source_reactive;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D color_output;
layout(set = 0, binding = 5, r32f) uniform writeonly image2D depth_output;
layout(set = 0, binding = 6, rgba16f) uniform writeonly image2D motion_output;
layout(set = 0, binding = 7, r16f) uniform writeonly image2D reactive_output;
layout(set = 0, binding = 8) uniform sampler point_sampler;
)";
    text += kOrientationState;
    // A quarter turn: output (x, y) reads source (width - 1 - y, x), so for a 400 x 240 source the
    // output's (0, 0) comes from (399, 0), or from (399, 239) with flip_y. Motion vectors must
    // turn with the image: upright x takes the source's y motion, negated under flip_y, and
    // upright y takes the negated x motion.
    text += R"(
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, state.extent))) {
        return;
    }
    ivec2 source = ivec2(int(state.source_extent.x) - 1 - int(pixel.y),
                         state.flip_y != 0u ? int(state.source_extent.y) - 1 - int(pixel.x) : int(pixel.x));
    ivec2 target = ivec2(pixel);
    vec4 motion = texelFetch(sampler2D(source_motion, point_sampler), source, 0);
    imageStore(color_output, target, texelFetch(sampler2D(source_color, point_sampler), source, 0));
    imageStore(depth_output, target, vec4(texelFetch(sampler2D(source_depth, point_sampler), source, 0).r, 0.0, 0.0, 1.0));
    imageStore(motion_output, target, vec4(state.flip_y != 0u ? -motion.y : motion.y, -motion.x, motion.zw));
    imageStore(reactive_output, target,
               vec4(texelFetch(sampler2D(source_reactive, point_sampler), source, 0).r, 0.0, 0.0, 1.0));
}
)";
    return text;
}

std::string BuildUpscalerUprightOutputShader() {
    std::string text = kGuideHeader;
    text += R"(layout(set = 0, binding = 0) uniform texture2D upright_color;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D surface_output;
layout(set = 0, binding = 2) uniform sampler point_sampler;
)";
    text += kOrientationState;
    // The exact inverse of the input shader's mapping, with extent now the surface's size: on a
    // 400 x 240 surface, pixel (399, 0) reads upright (0, 0). Changing one mapping without the
    // other would leave the picture turned or mirrored.
    text += R"(
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, state.extent))) {
        return;
    }
    ivec2 upright = ivec2(state.flip_y != 0u ? int(state.extent.y) - 1 - int(pixel.y) : int(pixel.y),
                          int(state.extent.x) - 1 - int(pixel.x));
    imageStore(surface_output, ivec2(pixel), texelFetch(sampler2D(upright_color, point_sampler), upright, 0));
}
)";
    return text;
}

std::string BuildUpscalerGuideResampleShader() {
    std::string text = kGuideHeader;
    // Depth and motion come from the same texel, the one with the smallest depth in the span, and
    // on a tie the first one visited wins. Reactive is the maximum over the span, so a small
    // reactive detail survives the reduction. The first texel is taken unconditionally, since the
    // initial depth of 0 would otherwise beat the real ones. The jitter correction follows the
    // loop, so it is added once, to the chosen motion.
    text += R"(layout(set = 0, binding = 0) uniform texture2D source_depth;
layout(set = 0, binding = 1) uniform texture2D source_motion;
layout(set = 0, binding = 2) uniform texture2D source_reactive;
layout(set = 0, binding = 3, r32f) uniform writeonly image2D depth_output;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D motion_output;
layout(set = 0, binding = 5, r16f) uniform writeonly image2D reactive_output;
layout(set = 0, binding = 6) uniform sampler point_sampler;
layout(push_constant) uniform GuideState {
    uvec2 extent;
    uvec2 source_extent;
    vec2 motion_correction;
} state;

const uint max_span = 4u;

// The twin of ResolveUpscalerGuideSpan.
uvec2 tavro_guide_span(uint pixel, uint extent, uint source) {
    if (extent == 0u || source == 0u) {
        return uvec2(0u);
    }
    uint first = min(pixel * source / extent, source - 1u);
    uint ceiling = ((pixel + 1u) * source + extent - 1u) / extent;
    uint last = max(ceiling, first + 1u) - 1u;
    last = min(min(last, first + max_span - 1u), source - 1u);
    return uvec2(first, last);
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, state.extent))) {
        return;
    }
    uvec2 span_x = tavro_guide_span(pixel.x, state.extent.x, state.source_extent.x);
    uvec2 span_y = tavro_guide_span(pixel.y, state.extent.y, state.source_extent.y);
    float depth = 0.0;
    vec4 motion = vec4(0.0);
    float reactive = 0.0;
    bool any_texel = false;
    for (uint y = span_y.x; y <= span_y.y; ++y) {
        for (uint x = span_x.x; x <= span_x.y; ++x) {
            ivec2 texel = ivec2(x, y);
            float d = texelFetch(sampler2D(source_depth, point_sampler), texel, 0).r;
            float r = texelFetch(sampler2D(source_reactive, point_sampler), texel, 0).r;
            // The nearest texel's motion: a silhouette moves with the surface in front.
            if (!any_texel || d < depth) {
                depth = d;
                motion = texelFetch(sampler2D(source_motion, point_sampler), texel, 0);
            }
            reactive = any_texel ? max(reactive, r) : r;
            any_texel = true;
        }
    }
    if (motion.z < 0.5) {
        motion.xy += state.motion_correction;
    }
    ivec2 target = ivec2(pixel);
    imageStore(depth_output, target, vec4(depth, 0.0, 0.0, 1.0));
    imageStore(motion_output, target, motion);
    imageStore(reactive_output, target, vec4(reactive, 0.0, 0.0, 1.0));
}
)";
    return text;
}

}  // namespace Fast::Tavro
