/*
 * Assembles the GLSL of two compute shaders that fill a min-depth pyramid. The first writes one
 * level per dispatch, either linearizing raw depth texel by texel or keeping the smallest value of
 * each footprint in its source. The tail shader writes kHiZTailLevels levels in one run, each read
 * from the one just written, which is why it needs a barrier between levels. Both compute
 * footprints with the same integer arithmetic.
 */
#include "fast/tavro/effects/depth/hiz_reduction_shader.h"

#include <string>
#include <string_view>

namespace Fast::Tavro {

namespace {

// The push block takes 32 bytes, two uvec2 and then four 4-byte values; whatever fills it must
// keep this order.
constexpr std::string_view kReductionHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D source_depth;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D destination_hiz;
layout(set = 0, binding = 2) uniform sampler hiz_sampler;

layout(push_constant) uniform HiZPush {
    uvec2 source_extent;
    uvec2 destination_extent;
    float near_plane;
    float far_plane;
    uint depth_convention;
    uint source_is_raw;
} pc;
)";

// Linearizing first lets min mean nearest under reversed conventions too. The math follows
// LinearizeDepth but has no plane checks, and a convention above 2 is treated as reversed linear.
// The early return is needed because 8 x 8 groups overrun extents that are not multiples of 8. In
// the reduction, 5 source texels onto 2 give texel 0 the range 0 to 1 and texel 1 the range 2 to
// 4.
constexpr std::string_view kReductionMain = R"(
float hiz_linear_distance(float raw) {
    float d = clamp(raw, 0.0, 1.0);
    float n = pc.near_plane;
    float f = pc.far_plane;
    float range = f - n;
    if (pc.depth_convention == 0u) {
        return n * f / max(f - d * range, 1.17549435e-38);
    }
    if (pc.depth_convention == 1u) {
        return n * f / max(n + d * range, 1.17549435e-38);
    }
    if (pc.depth_convention == 2u) {
        return n + d * range;
    }
    return f - d * range;
}

void main() {
    uvec2 texel = gl_GlobalInvocationID.xy;
    if (texel.x >= pc.destination_extent.x || texel.y >= pc.destination_extent.y) {
        return;
    }
    if (pc.source_is_raw != 0u) {
        ivec2 source = min(ivec2(texel), ivec2(pc.source_extent) - 1);
        float raw = texelFetch(sampler2D(source_depth, hiz_sampler), source, 0).r;
        imageStore(destination_hiz, ivec2(texel), vec4(hiz_linear_distance(raw), 0.0, 0.0, 0.0));
        return;
    }
    // Integer footprints: with odd source sizes one covers up to three texels, so none is skipped.
    uvec2 first = (texel * pc.source_extent) / pc.destination_extent;
    uvec2 end = ((texel + 1u) * pc.source_extent) / pc.destination_extent;
    float closest = 3.402823466e+38;
    for (uint y = first.y; y < end.y; ++y) {
        for (uint x = first.x; x < end.x; ++x) {
            closest = min(closest, texelFetch(sampler2D(source_depth, hiz_sampler), ivec2(x, y), 0).r);
        }
    }
    imageStore(destination_hiz, ivec2(texel), vec4(closest, 0.0, 0.0, 0.0));
}
)";

// The binding of tail level i: the one-level layout's storage binding, then the bindings after its sampler.
std::uint32_t HiZTailBinding(std::uint32_t level) { return level == 0 ? 1u : level + 2u; }

}  // namespace

std::string BuildHiZReductionTailComputeShader() {
    std::string text = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D source_level;
layout(set = 0, binding = 2) uniform sampler hiz_sampler;
)";
    for (std::uint32_t level = 0; level < kHiZTailLevels; ++level) {
        // Levels 0, 1 and 2 get bindings 1, 3 and 4, stepping over the sampler at 2. The images
        // are coherent because other invocations read a level back after it is written.
        text += "layout(set = 0, binding = " + std::to_string(HiZTailBinding(level)) +
                ", r32f) uniform coherent image2D tail_level_" + std::to_string(level) + ";\n";
    }
    // Sizes come from the views, so no branch reads a constant and the program has a single form.
    text += R"(
uvec2 hiz_tail_first(uvec2 texel, uvec2 source, uvec2 destination) { return (texel * source) / destination; }
uvec2 hiz_tail_end(uvec2 texel, uvec2 source, uvec2 destination) { return ((texel + 1u) * source) / destination; }

void main() {
    uint thread = gl_LocalInvocationIndex;
)";
    for (std::uint32_t level = 0; level < kHiZTailLevels; ++level) {
        const std::string destination = "tail_level_" + std::to_string(level);
        const std::string source = level == 0 ? "" : "tail_level_" + std::to_string(level - 1);
        text += "    {\n";
        text += level == 0 ? "        uvec2 source = uvec2(textureSize(sampler2D(source_level, hiz_sampler), 0));\n"
                           : "        uvec2 source = uvec2(imageSize(" + source + "));\n";
        text += "        uvec2 destination = uvec2(imageSize(" + destination + "));\n";
        // Texels are numbered row by row and dealt out 64 apart: in a 16 x 8 level, invocation 5
        // takes 5 and 69, that is (5, 0) and (5, 4). The index is local to the group, so one group
        // covers the whole level and further groups would repeat it.
        text += R"(        for (uint i = thread; i < destination.x * destination.y; i += 64u) {
            uvec2 texel = uvec2(i % destination.x, i / destination.x);
            uvec2 first = hiz_tail_first(texel, source, destination);
            uvec2 end = hiz_tail_end(texel, source, destination);
            float closest = 3.402823466e+38;
            for (uint y = first.y; y < end.y; ++y) {
                for (uint x = first.x; x < end.x; ++x) {
)";
        text += level == 0
                    ? "                    closest = min(closest, texelFetch(sampler2D(source_level, hiz_sampler), ivec2(x, y), 0).r);\n"
                    : "                    closest = min(closest, imageLoad(" + source + ", ivec2(x, y)).r);\n";
        // The memory barrier makes the writes visible and barrier() waits for the whole group;
        // without them the next level could read texels not yet stored. Both stay outside the
        // texel loop, so invocations with no texel in a small level still reach them.
        text += R"(                }
            }
            imageStore()" + destination + R"(, ivec2(texel), vec4(closest, 0.0, 0.0, 0.0));
        }
        memoryBarrierImage();
        barrier();
    }
)";
    }
    text += "}\n";
    return text;
}

std::string BuildHiZReductionComputeShader() {
    std::string text;
    // The header goes first: it holds the #version line, which must precede other GLSL code, and
    // declares the pc block that the main part reads.
    text.append(kReductionHeader);
    text.append(kReductionMain);
    return text;
}

}  // namespace Fast::Tavro
