/*
 * Supplies the GLSL text of a compute shader that writes one output texel per invocation, copying
 * or averaging source texels. Its push block and bindings must stay in step with TransferState and
 * the bindings listed in the header.
 */
#include "fast/tavro/effects/display/pica_display_transfer_shader.h"

#include <string_view>

namespace Fast::Tavro {

namespace {

// Each average truncates, first along a row and then between rows: texels 0, 1 above 1, 2 give 0
// and 1, then 0, where dividing the whole sum by four would give 1. Clamped coordinates repeat the
// last texel at an odd edge, and invocations of a group beyond the destination return without
// writing.
constexpr std::string_view kTransferGlsl = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D source_image;
layout(set = 0, binding = 1, rgba8) uniform writeonly image2D destination_image;
layout(set = 0, binding = 2) uniform sampler source_sampler;
layout(push_constant) uniform TransferState {
    uvec2 source_extent;
    uvec2 destination_extent;
    uvec2 sample_count;
} state;

// The guest filters 8-bit values, so every texel is first brought back to its integer.
uvec4 tavro_transfer_load(ivec2 pixel) {
    ivec2 last = ivec2(state.source_extent) - 1;
    vec4 value = texelFetch(sampler2D(source_image, source_sampler), clamp(pixel, ivec2(0), last), 0);
    return uvec4(clamp(value, 0.0, 1.0) * 255.0 + 0.5);
}

uvec4 tavro_transfer_row(ivec2 pixel) {
    uvec4 value = tavro_transfer_load(pixel);
    if (state.sample_count.x == 2u) {
        value = (value + tavro_transfer_load(pixel + ivec2(1, 0))) / 2u;
    }
    return value;
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, state.destination_extent))) {
        return;
    }
    ivec2 source = ivec2(pixel * state.sample_count);
    uvec4 value = tavro_transfer_row(source);
    if (state.sample_count.y == 2u) {
        value = (value + tavro_transfer_row(source + ivec2(0, 1))) / 2u;
    }
    imageStore(destination_image, ivec2(pixel), vec4(value) / 255.0);
}
)";

}  // namespace

std::string BuildPicaDisplayTransferComputeShader() { return std::string(kTransferGlsl); }

}  // namespace Fast::Tavro
