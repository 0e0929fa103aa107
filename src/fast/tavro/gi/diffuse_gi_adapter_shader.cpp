/*
 * Assembles the GLSL text of a compute shader that turns a frame's depth, geometry, surface and
 * motion textures into flat storage buffers. One invocation handles one source texel: it
 * classifies the texel, rebuilds its normal and view depth, and writes the optional guides at
 * source resolution. Invocations that also land on the strided output grid go on to write depth,
 * class, colour, normal and motion there. The C++ part only joins strings; nothing is compiled
 * here.
 */
#include <string>

#include "fast/tavro/gi/diffuse_gi_adapter.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"
#include "fast/tavro/shaders/variants/geometry_normal_codec_shader_library.h"

namespace Fast::Tavro {
namespace {

// extent.xy is the source size and extent.zw the output grid. scale holds the grid stride, its
// offset, the depth mode (3 is linear) and flag bits: 1 writes guides, 2 reads the shading normal.
// The block is four 16-byte vectors, 64 bytes, which the pushed data has to match.
constexpr const char* kHeader = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform AdapterParams {
    uvec4 extent;
    uvec4 scale;
    vec4 depth;
    vec4 motion;
} p;

layout(set = 0, binding = 0) uniform texture2D native_depth;
layout(set = 0, binding = 1) uniform utexture2D geometry_guide;
layout(set = 0, binding = 2) uniform texture2D surface_guide;
layout(set = 0, binding = 3) uniform texture2D motion_vectors;
layout(std430, set = 0, binding = 4) writeonly buffer DepthOut { float depth_out[]; };
layout(std430, set = 0, binding = 5) writeonly buffer ClassOut { uint class_out[]; };
layout(std430, set = 0, binding = 6) writeonly buffer RadianceOut { vec4 radiance_out[]; };
layout(std430, set = 0, binding = 7) writeonly buffer NormalOut { vec4 normal_out[]; };
layout(std430, set = 0, binding = 8) writeonly buffer MotionOut { vec2 motion_out[]; };
layout(std430, set = 0, binding = 9) writeonly buffer GuideOut { uvec2 guide_out[]; };
layout(set = 0, binding = 10) uniform texture2D normal_guide;
layout(std430, set = 0, binding = 11) writeonly buffer ShadingOut { vec4 shading_out[]; };
layout(std430, set = 0, binding = 12) writeonly buffer ShadingGuideOut { uint shading_guide_out[]; };
)";

// With stride 2 and offset 1, texel (5, 3) gives rel (4, 2) and cell (2, 1), while (4, 3) gives
// rel.x = 3 and stops. The offset test precedes the subtraction because unsigned values would
// wrap. For near 1, far 3 and d 0.5, perspective depth gives 3 / (3 - 1) = 1.5 and linear depth 2.
// A shading normal of length 0.25 or less before normalising counts as absent; the others are
// turned to the geometric normal's side.
constexpr const char* kMain = R"(
float srgb_to_linear(float c) {
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

bool finite_value(float v) {
    return !isinf(v) && !isnan(v);
}

void main() {
    uvec2 id = gl_GlobalInvocationID.xy;
    if (id.x >= p.extent.x || id.y >= p.extent.y) {
        return;
    }
    ivec2 at = ivec2(id);
    float d = texelFetch(native_depth, at, 0).r;
    uvec4 geometry = texelFetch(geometry_guide, at, 0);
    vec4 surface = texelFetch(surface_guide, at, 0);

    // 3 sky (nothing drawn, NaN included), 1 one-sided receiver candidate, 0 unavailable.
    uint cls = !(d < 1.0) ? 3u : (surface.a > 0.0 ? 1u : 0u);
    vec3 n = geometry.b != 0u ? pica_geometry_decode_normal(geometry.g) : vec3(0.0);
    bool has_n = n != vec3(0.0);
    float near = p.depth.x;
    float far = p.depth.y;
    float z = p.scale.z == 3u ? near + d * (far - near) : near * far / (far - d * (far - near));
    bool receiver = cls == 1u && z > 0.0 && finite_value(z) && has_n;

    uint index = id.y * p.extent.x + id.x;
    bool guides = (p.scale.w & 1u) != 0u;
    bool shading = (p.scale.w & 2u) != 0u;
    if (guides) {
        guide_out[index] = receiver ? uvec2(floatBitsToUint(z), dgi_encode_normal(n)) : uvec2(0u);
    }
    vec3 sn = vec3(0.0);
    if (shading) {
        vec4 sg = texelFetch(normal_guide, at, 0);
        vec3 raw = sg.rgb * 2.0 - 1.0;
        float length2 = dot(raw, raw);
        if (sg.a > 0.0 && length2 > 0.0625 && finite_value(length2)) {
            sn = raw / sqrt(length2);
            if (dot(sn, n) < 0.0) {
                sn = -sn;
            }
        }
        if (guides) {
            shading_guide_out[index] = receiver ? dgi_encode_normal(sn) : 0u;
        }
    }

    uint f = max(p.scale.x, 1u);
    uint o = p.scale.y;
    if (id.x < o || id.y < o) {
        return;
    }
    uvec2 rel = id - uvec2(o);
    if (rel.x % f != 0u || rel.y % f != 0u) {
        return;
    }
    uvec2 ij = rel / f;
    if (ij.x >= p.extent.z || ij.y >= p.extent.w) {
        return;
    }
    uint w = ij.y * p.extent.z + ij.x;
    depth_out[w] = d;
    class_out[w] = cls;
    // The low byte of each 16-bit channel holds the 8-bit sRGB colour.
    vec3 bytes = mod(floor(surface.rgb * 65535.0 + 0.5), 256.0) / 255.0;
    radiance_out[w] = vec4(srgb_to_linear(bytes.r), srgb_to_linear(bytes.g), srgb_to_linear(bytes.b), 0.0);
    normal_out[w] = vec4(n, has_n ? 1.0 : 0.0);
    motion_out[w] = texelFetch(motion_vectors, at, 0).rg * p.motion.xy;
    if (shading) {
        shading_out[w] = vec4(sn, sn != vec3(0.0) ? 1.0 : 0.0);
    }
}
)";

}  // namespace

std::string BuildDiffuseGiAdapterShader() {
    std::string text = kHeader;
    // GLSL fixes the order: #version has to open the text, and the codec functions that main calls
    // must be declared before it.
    text += GeometryNormalCodecShaderLibrary();
    text += Renderer::DiffuseGi::DiffuseGiNormalCodecGlsl();
    text += kMain;
    return text;
}

}  // namespace Fast::Tavro
