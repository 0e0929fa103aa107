#include "tavro_native/shader/tavro_pica_proctex_evaluator.h"

namespace TavroNativeGame {

// Mirrors the specialised sampler statement for statement: both forms must give the same colours.
const std::string_view kTavroPicaProcTexEvaluatorGlsl = R"(uint pt_word(uint i) {
    return PT.lut[i >> 2u][i & 3u];
}
// n / (2^bits - 1), correctly rounded, for 0 <= n < 2^bits: the quotient's binary expansion is n
// repeated every `bits` bits, rounded at 24 significant bits (never a tie).
float pt_unorm(uint n, uint bits) {
    if (n == 0u) return 0.0;
    int m = findMSB(n);
    uint p = n << uint(31 - m);
    p |= p >> bits;
    p |= p >> (2u * bits);
    uint significand = (p >> 8u) + ((p >> 7u) & 1u);
    return uintBitsToFloat(((uint(m) + 127u - bits) << 23u) + (significand - 8388608u));
}
// n / d, correctly rounded to nearest even, for 0 < n < 2^16 and 0 < d < 2^16, by long division.
float pt_quotient(uint n, uint d) {
    uint q = n / d;
    uint r = n % d;
    int shift = 0;
    while (q < 0x2000000u) {
        r <<= 1u;
        q <<= 1u;
        if (r >= d) {
            r -= d;
            q |= 1u;
        }
        ++shift;
    }
    uint significand = q >> 2u;
    bool round_bit = ((q >> 1u) & 1u) != 0u;
    bool sticky = (q & 1u) != 0u || r != 0u;
    if (round_bit && (sticky || (significand & 1u) != 0u)) ++significand;
    return uintBitsToFloat((uint(152 - shift) << 23u) + (significand - 8388608u));
}
// Half float without denormals; a non-finite value becomes the largest float of its sign.
float pt_float16(uint h) {
    uint sign = (h & 0x8000u) << 16u;
    if ((h & 0x7FFFu) == 0u) return uintBitsToFloat(sign);
    uint exponent = (h >> 10u) & 0x1Fu;
    if (exponent == 31u) return sign != 0u ? -3.402823466e+38 : 3.402823466e+38;
    return uintBitsToFloat(sign | ((exponent + 112u) << 23u) | ((h & 0x3FFu) << 13u));
}
float pt_amplitude(uint word) {
    int a = bitfieldExtract(int(word), 0, 16);
    if (a == 0) return 0.0;
    return a < 0 ? -pt_quotient(uint(-a), 4095u) : pt_quotient(uint(a), 4095u);
}
float pt_value(uint offset, float coord) {
    coord *= 128.0;
    float index = clamp(floor(coord), 0.0, 127.0);
    float fraction = coord - index;
    uint word = pt_word(offset + uint(index));
    float value = pt_unorm(word & 0xFFFu, 12u);
    uint raw = (word >> 12u) & 0xFFFu;
    float difference = (raw & 0x800u) != 0u ? -pt_unorm(4096u - raw, 12u) : pt_unorm(raw, 12u);
    return clamp(value + difference * fraction, 0.0, 1.0);
}
vec4 pt_color(uint index) {
    uint w = pt_word(384u + index);
    return vec4(pt_unorm(w & 0xFFu, 8u), pt_unorm((w >> 8u) & 0xFFu, 8u), pt_unorm((w >> 16u) & 0xFFu, 8u),
                pt_unorm(w >> 24u, 8u));
}
float pt_signed_byte(uint b) {
    return (b & 0x80u) != 0u ? -2.0 * pt_unorm(256u - b, 8u) : 2.0 * pt_unorm(b, 8u);
}
vec4 pt_difference(uint index) {
    uint w = pt_word(640u + index);
    return vec4(pt_signed_byte(w & 0xFFu), pt_signed_byte((w >> 8u) & 0xFFu), pt_signed_byte((w >> 16u) & 0xFFu),
                pt_signed_byte(w >> 24u));
}
float pt_shift(float coordinate, uint mode, uint clamp_mode) {
    if (mode == 0u) return 0.0;
    float factor = clamp_mode == 3u ? 1.0 : 0.5;
    if (mode == 1u) return factor * float((int(coordinate) / 2) % 2);
    return factor * float(((int(coordinate) + 1) / 2) % 2);
}
float pt_clamp(float x, uint mode) {
    if (mode == 0u) return x > 1.0 ? 0.0 : x;
    if (mode == 1u) return min(x, 1.0);
    if (mode == 2u) return fract(x);
    if (mode == 3u) return int(x) % 2 == 0 ? fract(x) : 1.0 - fract(x);
    if (mode == 4u) return x > 0.5 ? 1.0 : 0.0;
    return 0.0;
}
float pt_combine(float u, float v, uint combiner) {
    switch (combiner) {
    case 0u: return u;
    case 1u: return (u * u);
    case 2u: return v;
    case 3u: return (v * v);
    case 4u: return ((u + v) * 0.5);
    case 5u: return ((u * u + v * v) * 0.5);
    case 6u: return min(sqrt(u * u + v * v), 1.0);
    case 7u: return min(u, v);
    case 8u: return max(u, v);
    case 9u: return min(((u + v) * 0.5 + sqrt(u * u + v * v)) * 0.5, 1.0);
    }
    return 0.0;
}
int pt_rand1(int v) {
    const int table[16] = int[16](0, 4, 10, 8, 4, 9, 7, 12, 5, 15, 13, 14, 11, 15, 2, 11);
    return (((v % 9 + 2) * 3) & 0xF) ^ table[(v / 9) & 0xF];
}
float pt_rand2(vec2 point) {
    const int table[16] = int[16](10, 2, 15, 8, 0, 7, 4, 5, 5, 13, 2, 6, 13, 9, 3, 14);
    int u2 = pt_rand1(int(point.x));
    int v2 = pt_rand1(int(point.y));
    v2 += ((u2 & 3) == 1) ? 4 : 0;
    v2 ^= (u2 & 1) * 6;
    v2 += 10 + u2;
    v2 &= 0xF;
    v2 ^= table[u2];
    return -1.0 + float(v2) * (2.0 / 15.0);
}
float pt_noise(vec2 x) {
    vec2 frequency = vec2(pt_float16(PT.registers[1].x & 0xFFFFu), pt_float16(PT.registers[1].x >> 16u));
    vec2 phase = vec2(pt_float16(PT.registers[0].z >> 16u), pt_float16(PT.registers[0].w >> 16u));
    vec2 grid = 9.0 * frequency * abs(x + phase);
    vec2 point = floor(grid);
    vec2 f = grid - point;
    float g0 = pt_rand2(point) * (f.x + f.y);
    float g1 = pt_rand2(point + vec2(1.0, 0.0)) * (f.x + f.y - 1.0);
    float g2 = pt_rand2(point + vec2(0.0, 1.0)) * (f.x + f.y - 1.0);
    float g3 = pt_rand2(point + vec2(1.0, 1.0)) * (f.x + f.y - 2.0);
    float wx = pt_value(0u, f.x);
    float wy = pt_value(0u, f.y);
    return mix(mix(g0, g1, wx), mix(g2, g3, wx), wy);
}
vec4 pt_sample_color(float coord, int level) {
    const int upper_offsets[4] = int[4](240, 248, 252, 254);
    level = clamp(level, 0, 7);
    uint lut = PT.registers[1].y;
    int width = int((lut >> 11u) & 0xFFu) >> level;
    int offset = level < 4 ? int((PT.registers[1].z >> (8u * uint(level))) & 0xFFu) : upper_offsets[level - 4];
    coord *= float(width - 1);
    // Offsets and width come from the guest: indices stay inside the 256-entry tables.
    if ((lut & 1u) != 0u) {
        uint index = uint(clamp(int(coord) + offset, 0, 255));
        return pt_color(index) + fract(coord) * pt_difference(index);
    }
    return pt_color(uint(clamp(int(round(coord + float(offset))), 0, 255)));
}
vec4 pica_proctex_evaluate(vec2 coordinates, vec2 derivative) {
    uint control = PT.registers[0].y;
    uint lut = PT.registers[1].y;
    vec2 uv = abs(coordinates);
    float bias = pt_float16((((lut >> 19u) & 0xFFu) << 8u) | ((control >> 20u) & 0xFFu));
    float lod = bias == 0.0 ? 0.0 : log2(abs(float((lut >> 11u) & 0xFFu) * bias) * (derivative.x + derivative.y));
    lod = clamp(lod, float((lut >> 3u) & 0xFu), float(min((lut >> 7u) & 0xFu, 7u)));
    uint u_clamp = control & 7u;
    uint v_clamp = (control >> 3u) & 7u;
    float u_shift = pt_shift(uv.y, (control >> 16u) & 3u, u_clamp);
    float v_shift = pt_shift(uv.x, (control >> 18u) & 3u, v_clamp);
    if ((control & 0x8000u) != 0u) {
        vec2 amplitude = vec2(pt_amplitude(PT.registers[0].z), pt_amplitude(PT.registers[0].w));
        uv += amplitude * pt_noise(uv);
        uv = abs(uv);
    }
    float u = pt_clamp(uv.x + u_shift, u_clamp);
    float v = pt_clamp(uv.y + v_shift, v_clamp);
    float lut_coord = pt_value(128u, pt_combine(u, v, (control >> 6u) & 0xFu));
    uint filter_mode = lut & 7u;
    vec4 color;
    if (filter_mode <= 1u) {
        color = pt_sample_color(lut_coord, 0);
    } else if (filter_mode <= 3u) {
        color = pt_sample_color(lut_coord, int(round(lod)));
    } else {
        int level = int(lod);
        float level_fraction = fract(lod);
        color = pt_sample_color(lut_coord, level);
        if (level_fraction != 0.0) color = mix(color, pt_sample_color(lut_coord, level + 1), level_fraction);
    }
    if ((control & 0x4000u) != 0u) return vec4(color.rgb, pt_value(256u, pt_combine(u, v, (control >> 10u) & 0xFu)));
    return color;
}
)";

}  // namespace TavroNativeGame
