/*
 * Supplies two blocks of GLSL source text that a compute shader is put together from: angle and
 * bit-mask math, and the gather's buffer bindings with depth decoding. Neither block has a main,
 * so a caller joins them with its own code and compiles the result. The math has to come before
 * the inputs, because depth decoding returns the NAN_VALUE macro that the math block defines.
 * DGI_SHADING has to be defined ahead of the inputs block if the shading buffer is wanted, as its
 * #ifdef is resolved where it stands.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_glsl_pieces.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr const char* kMathGlsl = R"(#version 450
const float PI = 3.14159265358979323846;
#define INF uintBitsToFloat(0x7F800000u)
#define NAN_VALUE uintBitsToFloat(0x7FC00000u)

float delta_minus_sin(float d) {
    if (d < 0.5) {
        float d2 = d * d;
        return d * d2 * (1.0 / 6.0 - d2 * (1.0 / 120.0 - d2 * (1.0 / 5040.0 - d2 * (1.0 / 362880.0 - d2 / 39916800.0))));
    }
    return d - sin(d);
}

// Integral of (a cos t + b sin t) sin t over [p, q], on a piece where sin t keeps its sign.
float slice_integral(float a, float b, float p, float q) {
    float delta = q - p;
    float sigma = q + p;
    float sin_delta = sin(delta);
    float half_sigma_sin = sin(sigma / 2.0);
    return 0.5 * (b * (delta_minus_sin(delta) + 2.0 * sin_delta * half_sigma_sin * half_sigma_sin) +
                  a * sin_delta * sin(sigma));
}

// (1/pi) * integral of max(0, a cos t + b sin t) |sin t| over [lo, hi] within [-pi, pi].
float analytic_weight(float a, float b, float lo, float hi) {
    lo = max(lo, -PI);
    hi = min(hi, PI);
    if (!(hi > lo) || !(a * a + b * b > 0.0)) {
        return 0.0;
    }
    float gamma = atan(b, a);
    float low = gamma - PI / 2.0;
    float high = gamma + PI / 2.0;
    float lobe_low[2];
    float lobe_high[2];
    int lobes = 1;
    if (low < -PI) {
        lobe_low[0] = -PI;
        lobe_high[0] = high;
        lobe_low[1] = low + 2.0 * PI;
        lobe_high[1] = PI;
        lobes = 2;
    } else if (high > PI) {
        lobe_low[0] = low;
        lobe_high[0] = PI;
        lobe_low[1] = -PI;
        lobe_high[1] = high - 2.0 * PI;
        lobes = 2;
    } else {
        lobe_low[0] = low;
        lobe_high[0] = high;
        lobe_low[1] = 0.0;
        lobe_high[1] = 0.0;
    }
    float total = 0.0;
    for (int l = 0; l < lobes; ++l) {
        for (int side = 0; side < 2; ++side) {
            float side_low = side == 0 ? -PI : 0.0;
            float side_high = side == 0 ? 0.0 : PI;
            float p = max(max(lo, lobe_low[l]), side_low);
            float q = min(min(hi, lobe_high[l]), side_high);
            if (!(q > p)) {
                continue;
            }
            float piece = slice_integral(a, b, p, q);
            total += side == 0 ? -piece : piece;
        }
    }
    return total / PI;
}

// `count` ones from bit `start`; never shifts by 32.
uint range_bits(uint start, uint count) {
    if (count == 0u || start >= 32u) {
        return 0u;
    }
    uint ones = count >= 32u ? 0xFFFFFFFFu : ((1u << count) - 1u);
    return ones << start;
}

uint valid_bits(uint word, uint sectors) {
    uint first = word * 32u;
    if (sectors <= first) {
        return 0u;
    }
    return range_bits(0u, min(sectors - first, 32u));
}

uint clamp_index(float value, uint sectors) {
    if (!(value > 0.0)) {
        return 0u;
    }
    if (value >= float(sectors)) {
        return sectors;
    }
    return uint(value);
}

// Sectors whose centres lie in [lo, hi), as the half-open range [first, end).
uvec2 centre_range(float lo, float hi, uint sectors) {
    if (!(hi > lo) || sectors == 0u) {
        return uvec2(0u);
    }
    float step = 2.0 * PI / float(sectors);
    return uvec2(clamp_index(ceil((lo + PI) / step - 0.5), sectors), clamp_index(ceil((hi + PI) / step - 0.5), sectors));
}

void set_range(inout uint words[8], uint first, uint end) {
    for (uint w = 0u; w < 8u; ++w) {
        uint word_first = w * 32u;
        uint lo = max(first, word_first);
        uint hi = min(end, word_first + 32u);
        if (hi > lo) {
            words[w] |= range_bits(lo - word_first, hi - lo);
        }
    }
}

float boundary(uint j, uint sectors) {
    if (j >= sectors) {
        return PI;
    }
    return -PI + float(j) * (2.0 * PI / float(sectors));
}

float vdot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float vlength(vec3 v) { return sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
vec3 vnormalize(vec3 v) {
    float len = vlength(v);
    if (!(len > 0.0)) {
        return vec3(0.0);
    }
    return vec3(v.x / len, v.y / len, v.z / len);
}
vec3 vcross(vec3 a, vec3 b) { return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
)";

// GatherParams is std140 with eleven 16-byte vectors, so the host's data must match this order.
// buffer_index adds the viewport origin: width 1920, origin (8, 4) and texel (2, 1) give 5 * 1920
// + 10 = 9610. It checks no bounds; geometry_at calls inside first, while direct callers of
// texel_class must do so themselves. decode_depth returns view distance: encoding 1 with near 1,
// far 100 and d = 0.5 gives about 1.98. An unknown encoding gives NaN, which texel_class turns
// into class 0. Nonzero depth.z drops the far limit. ray has z = -1, so multiplying it by a view
// distance gives the view-space point.
constexpr const char* kGatherInputsGlsl = R"(
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(std140, set = 0, binding = 0) uniform GatherParams {
    uvec4 buffer_viewport;
    uvec4 extent_counts;
    uvec4 modes;
    vec4 view_x;
    vec4 view_y;
    vec4 depth;
    vec4 gather;
    vec4 radial;
    uvec4 sequence;
    uvec4 strata;
    vec4 strata_scale;
} p;
layout(std430, set = 0, binding = 1) readonly buffer DepthValues { float depth_values[]; };
layout(std430, set = 0, binding = 2) readonly buffer ClassValues { uint class_values[]; };
layout(std430, set = 0, binding = 3) readonly buffer RadianceValues { vec4 radiance_values[]; };
layout(std430, set = 0, binding = 4) buffer NormalValues { vec4 normal_values[]; };
#ifdef DGI_SHADING
layout(std430, set = 0, binding = 13) buffer ShadingValues { vec4 shading_values[]; };
#endif

int viewport_width() { return int(p.extent_counts.x); }
int viewport_height() { return int(p.extent_counts.y); }
bool inside(int x, int y) { return x >= 0 && y >= 0 && x < viewport_width() && y < viewport_height(); }

uint buffer_index(int x, int y) {
    return (p.buffer_viewport.w + uint(y)) * p.buffer_viewport.x + p.buffer_viewport.z + uint(x);
}

float decode_depth(float d) {
    float n = p.depth.x;
    float f = p.depth.y;
    uint encoding = p.modes.x;
    if (encoding == 1u) {
        return n * f / (f - d * (f - n));
    }
    if (encoding == 2u) {
        if (p.depth.z != 0.0) {
            return n / d;
        }
        return n * f / (n + d * (f - n));
    }
    if (encoding == 3u) {
        return n + d * (f - n);
    }
    if (encoding == 4u) {
        return f - d * (f - n);
    }
    return NAN_VALUE;
}

// 1 one-sided or 2 two-sided geometry (with its view distance z), 3 sky, 0 unavailable.
uint texel_class(int x, int y, out float z) {
    z = 0.0;
    uint i = buffer_index(x, y);
    uint c = class_values[i];
    if (c == 3u) {
        return 3u;
    }
    if (c != 1u && c != 2u) {
        return 0u;
    }
    float d = decode_depth(depth_values[i]);
    bool finite_depth = !isnan(d) && !isinf(d);
    bool near_ok = d >= p.depth.x * 0.99999;
    bool far_ok = p.depth.z != 0.0 || d <= p.depth.y * 1.00001;
    if (!finite_depth || !near_ok || !far_ok) {
        return 0u;
    }
    z = d;
    return c;
}

bool geometry_at(int x, int y, out float z) {
    z = 0.0;
    if (!inside(x, y)) {
        return false;
    }
    uint c = texel_class(x, y, z);
    if (c != 1u && c != 2u) {
        z = 0.0;
        return false;
    }
    return true;
}

vec3 ray(float px, float py) {
    float u = px / float(viewport_width());
    float v = py / float(viewport_height());
    return vec3(p.view_x.x * u + p.view_x.y * v + p.view_x.z, p.view_y.x * u + p.view_y.y * v + p.view_y.z, -1.0);
}
)";

}  // namespace

// Each call builds a new string, so a caller can append to it freely. This text must open the
// shader, since GLSL allows only comments and white space before #version.
std::string DiffuseGiMathGlsl() { return kMathGlsl; }

// The text fixes the 8x8x1 workgroup size and uses set 0, bindings 0 to 4, plus 13 with shading;
// code appended after it must not reuse those bindings for other resources.
std::string DiffuseGiGatherInputsGlsl() { return kGatherInputsGlsl; }

}  // namespace Fast::Renderer::DiffuseGi
