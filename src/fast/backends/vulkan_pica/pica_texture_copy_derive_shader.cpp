/*
 * Holds a compute program that maps each destination texel centre back to a source texel, fetches
 * it unfiltered and reduces it to the bit depth of the chosen format. The arithmetic stays in
 * integers by doubling coordinates, so the half-texel centre is exact. A non-zero delta.z mirrors
 * the row within the native height, and the final clamp keeps fetches inside the source.
 * Invocations beyond the rectangle return early, since dispatch rounds up to whole groups.
 */
#include "fast/backends/vulkan_pica/pica_texture_copy_derive_shader.h"

#include <string_view>

namespace Fast::Tavro {
namespace {

// Everything is 32-bit signed; the request validation keeps the products below 2^31.
constexpr std::string_view kDeriveGlsl = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D source_image;
layout(set = 0, binding = 1, rgba8) uniform writeonly image2D destination_image;
layout(set = 0, binding = 2) uniform sampler source_sampler;
layout(push_constant) uniform DeriveState {
    uvec4 rect;
    ivec4 delta;
    uvec4 native_layout;
    uvec4 extent;
} state;

// Rounds toward negative infinity; the divisor is positive.
int tavro_floor_div(int value, int divisor) {
    int quotient = value / divisor;
    if (quotient * divisor > value) {
        quotient -= 1;
    }
    return quotient;
}

uint tavro_expand5(uint value) { return (value << 3) | (value >> 2); }

void main() {
    uvec2 id = gl_GlobalInvocationID.xy;
    if (id.x >= state.rect.z || id.y >= state.rect.w) {
        return;
    }
    ivec2 d = ivec2(state.rect.xy + id);
    ivec2 density = ivec2(state.native_layout.xy);
    ivec2 native_extent = ivec2(state.native_layout.zw);
    ivec2 source_extent = ivec2(state.extent.xy);
    int sx = tavro_floor_div((2 * d.x + 1 + 2 * density.x * state.delta.x) * source_extent.x,
                             2 * density.x * native_extent.x);
    int row = 2 * d.y + 1 + 2 * density.y * state.delta.y;
    if (state.delta.z != 0) {
        row = 2 * density.y * native_extent.y - row;
    }
    int sy = tavro_floor_div(row * source_extent.y, 2 * density.y * native_extent.y);
    ivec2 source = clamp(ivec2(sx, sy), ivec2(0), source_extent - 1);
    vec4 value = texelFetch(sampler2D(source_image, source_sampler), source, 0);
    uvec4 c = uvec4(clamp(value, 0.0, 1.0) * 255.0 + 0.5);
    uint format = state.extent.z;
    if (format == 1u) {
        c.a = 255u;
    } else if (format == 2u) {
        uint g = c.g >> 2;
        c = uvec4(tavro_expand5(c.r >> 3), (g << 2) | (g >> 4), tavro_expand5(c.b >> 3), 255u);
    } else if (format == 3u) {
        c = uvec4(tavro_expand5(c.r >> 3), tavro_expand5(c.g >> 3), tavro_expand5(c.b >> 3),
                  c.a >= 128u ? 255u : 0u);
    } else if (format == 4u) {
        uvec4 high = c >> 4;
        c = (high << 4) | high;
    }
    imageStore(destination_image, d, vec4(c) / 255.0);
}
)";

}  // namespace

// With density 2, native width 100, source width 200 and delta.x 3, destination x 5 gives (11 +
// 12) * 200 / 400 = 11.5, floored to texel 11. Under format 2 a red value of 100 keeps its top
// five bits, 12, and expands to 96 + 3 = 99.
std::string BuildPicaTextureCopyDeriveComputeShader() { return std::string(kDeriveGlsl); }

}  // namespace Fast::Tavro
