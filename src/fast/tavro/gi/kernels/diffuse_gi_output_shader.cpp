/*
 * Produces the final image values: the kernel text places the viewport's colour buffer in the full
 * image, and OutputTexelF32 works out the same values for one texel on the CPU. A texel outside
 * the viewport, without a receiver, or with viewport.z set gets the neutral J = 0 with flag 0 and
 * A = 1. The two versions have to keep the same tests and clamps to agree.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_output_shader.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer::DiffuseGi {

namespace {

// extent.xy is the image size, extent.zw the viewport's corner in it and viewport.xy the
// viewport's size. With a corner at (10, 4) and a viewport width of 100, texel (12, 7) reads index
// 3 * 100 + 2 = 302. Accessibility is stored just when viewport.w is set.
constexpr const char* kOutputGlsl = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(std140, set = 0, binding = 0) uniform OutputParams {
    uvec4 extent;
    uvec4 viewport;
    vec4 limits;
} p;
layout(std430, set = 0, binding = 1) readonly buffer Colour { vec4 colour[]; };
layout(std430, set = 0, binding = 2) readonly buffer Geometry { vec4 geometry[]; };
layout(set = 0, binding = 3, rgba16f) uniform writeonly image2D illumination;
layout(set = 0, binding = 4, r32f) uniform writeonly image2D accessibility;

bool finite1(float v) { return !isnan(v) && !isinf(v); }

float stored(float v, float limit) { return finite1(v) ? clamp(v, -limit, limit) : 0.0; }

void main() {
    uvec2 t = gl_GlobalInvocationID.xy;
    if (t.x >= p.extent.x || t.y >= p.extent.y) {
        return;
    }
    vec4 j = vec4(0.0);
    float a = 1.0;
    if (p.viewport.z == 0u && t.x >= p.extent.z && t.y >= p.extent.w) {
        uint vx = t.x - p.extent.z;
        uint vy = t.y - p.extent.w;
        if (vx < p.viewport.x && vy < p.viewport.y) {
            uint i = vy * p.viewport.x + vx;
            vec4 g = geometry[i];
            vec4 c = colour[i];
            bool receiver = g.w > 0.0 && finite1(g.x) && finite1(g.y) && finite1(g.z) && finite1(g.w) &&
                            g.x * g.x + g.y * g.y + g.z * g.z > 0.0;
            if (receiver) {
                float limit = p.limits.x;
                j = vec4(stored(c.x, limit), stored(c.y, limit), stored(c.z, limit), 1.0);
                a = finite1(c.w) ? clamp(c.w, 0.0, 1.0) : 1.0;
            }
        }
    }
    imageStore(illumination, ivec2(t), j);
    if (p.viewport.w != 0u) {
        imageStore(accessibility, ivec2(t), vec4(a, 0.0, 0.0, 0.0));
    }
}
)";

}  // namespace

namespace Detail {

// An infinite value becomes 0, not the limit. The test comes first because std::clamp would pass
// NaN through, and limit must not be negative.
float StoredF32(float v, float limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0f; }

// g points to four floats, the normal and then the depth.
bool IsReceiverF32(const float* g) {
    return g[3] > 0.0f && std::isfinite(g[0]) && std::isfinite(g[1]) && std::isfinite(g[2]) && std::isfinite(g[3]) &&
           g[0] * g[0] + g[1] * g[1] + g[2] * g[2] > 0.0f;
}

}  // namespace Detail

std::string BuildDiffuseGiOutputShader() { return kOutputGlsl; }

OutputTexel OutputTexelF32(const OutputShaderParams& params, std::uint32_t x, std::uint32_t y,
                           std::span<const float> colour, std::span<const float> geometry) {
    OutputTexel texel;
    // This test has to come before the subtractions below, which are unsigned and would wrap for a
    // texel left of or above the viewport.
    if (params.viewport.z != 0 || x < params.extent.z || y < params.extent.w) return texel;
    const std::uint32_t vx = x - params.extent.z;
    const std::uint32_t vy = y - params.extent.w;
    if (vx >= params.viewport.x || vy >= params.viewport.y) return texel;
    // The cast widens vy before the multiplication, so a large viewport does not overflow 32 bits.
    const std::size_t i = 4 * (static_cast<std::size_t>(vy) * params.viewport.x + vx);
    // A short array is a caller's fault; treat the pixel as having no estimate rather than read past it.
    if (i + 4 > colour.size() || i + 4 > geometry.size()) return texel;
    const float* g = geometry.data() + i;
    const float* c = colour.data() + i;
    if (!Detail::IsReceiverF32(g)) return texel;
    const float limit = params.limits.x;
    // The 1 in the last lane tells a black estimate from no estimate.
    texel.j = {Detail::StoredF32(c[0], limit), Detail::StoredF32(c[1], limit), Detail::StoredF32(c[2], limit), 1.0f};
    texel.a = std::isfinite(c[3]) ? std::clamp(c[3], 0.0f, 1.0f) : 1.0f;
    return texel;
}

}  // namespace Fast::Renderer::DiffuseGi
