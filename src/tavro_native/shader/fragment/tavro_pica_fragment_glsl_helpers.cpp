/*
 * Defines the GLSL pieces that a generator joins into one fragment program, so their order
 * matters: structures come before the uniform block that uses them, the block before the functions
 * that read fragment_uniforms, and those before main. kShadowOutput and kPrologue are statements
 * for the inside of main, the others belong at global scope. Several pieces use names declared
 * elsewhere, such as pica_texture0 or pica_shadow_buffer.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_glsl_helpers.h"

namespace TavroNativeGame::FragmentGlsl {

const std::string_view kInputs = R"(#version 450
layout(location=0) in vec4 pica_primary_color;
layout(location=1) in vec2 pica_texcoord0;
layout(location=2) in vec2 pica_texcoord1;
layout(location=3) in vec2 pica_texcoord2;
layout(location=4) in float pica_texcoord0_w;
layout(location=5) in vec4 pica_normquat;
layout(location=6) in vec3 pica_view;
)";

// Under std140 the order and types fix the byte offsets, so the CPU side must change together with
// this text. The scalars are grouped in fours to fill 16-byte slots: alpha_reference starts at
// byte 112 and fog_color at 128, without padding.
const std::string_view kUniformBlockCommon = R"(layout(set=0,binding=4,std140) uniform PicaFragmentUniforms {
    vec4 tev_constants[6];
    vec4 combiner_buffer_color;
    int alpha_reference;
    float depth_scale;
    float depth_offset;
    int w_buffering;
    vec4 fog_color;
    vec4 fog_lut[64];
    vec4 texture_lod_bias;
    vec4 lighting_specular0[8];
    vec4 lighting_specular1[8];
    vec4 lighting_diffuse[8];
    vec4 lighting_ambient[8];
    vec4 lighting_position[8];
    vec4 lighting_spot_direction[8];
    vec4 lighting_attenuation[8];
    vec4 lighting_global_ambient;
    int shadow_texture_bias;
    int shadow_orthographic;
    float shadow_bias_constant;
    float shadow_bias_linear;
)";

// Appended after the common members so that their offsets are the same in both kinds of program.
// The structure types must already be declared.
const std::string_view kUniformBlockParametric = R"(    PicaTevProgram tev_program;
    PicaLightingProgram lighting_program;
    uvec4 fragment_control;
    PicaProcTexProgram proctex_program;
)";

const std::string_view kUniformBlockEnd = "} fragment_uniforms;\n";

// PicaLightingProgram must stay equal to the structure in the lighting generator, which leaves out
// its own copy for parametric programs.
const std::string_view kParametricStructures = R"(struct PicaLightingProgram {
    uvec4 control;
    uvec4 lights[8];
    vec4 luts[7];
};
struct PicaProcTexProgram { uvec4 registers[2]; uvec4 lut[224]; };
)";

// Rounding is half up: 0.5 becomes 128/255. The level of detail is log2 of the larger texel step,
// so a step of 4 gives 2; a zero step avoids log2(0) and returns -128.
const std::string_view kRoundingAndLod = R"(vec3 byteround3(vec3 value) {
    precise vec3 scaled = value * 255.0;
    precise vec3 biased = scaled + 0.5;
    precise vec3 floored = floor(biased);
    precise vec3 rounded = floored / 255.0;
    return rounded;
}
float byteround1(float value) {
    precise float scaled = value * 255.0;
    precise float biased = scaled + 0.5;
    precise float floored = floor(biased);
    precise float rounded = floored / 255.0;
    return rounded;
}
float pica_texture_lod(vec2 coordinate, vec2 size) {
    vec2 scaled = coordinate * size;
    vec2 delta = max(abs(dFdx(scaled)), abs(dFdy(scaled)));
    float footprint = max(delta.x, delta.y);
    return footprint > 0.0 ? log2(footprint) : -128.0;
}
)";

// Depth sits in the upper 24 bits and intensity in the low byte. Word 0x1080 holds depth 16 and
// intensity 128, so z = 15 gives 128/255 and z = 16 gives 0. Comparison precedes the bilinear mix,
// because packed words cannot be blended. Texels outside the image count as fully lit, and the
// bias is clamped at 0 before the unsigned conversion.
const std::string_view kShadowComparison = R"(uvec2 pica_decode_shadow2d(uint word) {
    return uvec2(word >> 8u, word & 0xFFu);
}
float pica_compare_shadow2d(uint word, uint z) {
    uvec2 texel = pica_decode_shadow2d(word);
    return texel.x > z ? float(texel.y) / 255.0 : 0.0;
}
float pica_sample_shadow2d_texel(ivec2 coordinate, uint z) {
    ivec2 size = textureSize(pica_texture0, 0);
    if (any(lessThan(coordinate, ivec2(0))) || any(greaterThanEqual(coordinate, size))) return 1.0;
    return pica_compare_shadow2d(texelFetch(pica_texture0, coordinate, 0).x, z);
}
vec4 pica_sample_shadow2d(vec2 uv, float w) {
    if (fragment_uniforms.shadow_orthographic == 0) uv /= w;
    uint z = uint(max(0, int(min(abs(w), 1.0) * 16777215.0) - fragment_uniforms.shadow_texture_bias));
    vec2 coordinate = vec2(textureSize(pica_texture0, 0)) * uv - 0.5;
    ivec2 base = ivec2(floor(coordinate));
    vec2 factor = fract(coordinate);
    float s00 = pica_sample_shadow2d_texel(base, z);
    float s10 = pica_sample_shadow2d_texel(base + ivec2(1, 0), z);
    float s01 = pica_sample_shadow2d_texel(base + ivec2(0, 1), z);
    float s11 = pica_sample_shadow2d_texel(base + ivec2(1, 1), z);
    float shade = mix(mix(s00, s01, factor.y), mix(s10, s11, factor.y), factor.x);
    return vec4(shade);
}
)";

// A fragment changes the word only if it is nearer than the stored depth, which also keeps the
// division by pixel.x away from zero. Zero penumbra replaces the depth; any other value can only
// lower the intensity byte.
const std::string_view kShadowUpdate = R"(uint pica_encode_shadow2d(uvec2 pixel) {
    return (pixel.x << 8u) | pixel.y;
}
uint pica_update_shadow2d(uint stored, uint depth24, uint penumbra8) {
    uvec2 pixel = uvec2(stored >> 8u, stored & 0xFFu);
    if (depth24 < pixel.x) {
        if (penumbra8 == 0u) {
            pixel.x = depth24;
        } else {
            float divisor = fragment_uniforms.shadow_bias_constant +
                            fragment_uniforms.shadow_bias_linear * float(depth24) / float(pixel.x);
            penumbra8 = uint(float(penumbra8) / divisor);
            pixel.y = min(penumbra8, pixel.y);
        }
    }
    return pica_encode_shadow2d(pixel);
}
)";

// Overlapping fragments may update the same texel, so the swap succeeds only if the word is still
// the one the update was computed from; otherwise the loop recomputes from the observed word.
const std::string_view kShadowOutput = R"(    uint shadow_depth24 = uint(clamp(pica_depth, 0.0, 1.0) * 16777215.0);
    uint shadow_penumbra8 = uint(combiner_output.g * 255.0);
    ivec2 shadow_coordinate = ivec2(gl_FragCoord.xy);
    uint shadow_old = imageLoad(pica_shadow_buffer, shadow_coordinate).x;
    for (;;) {
        uint shadow_new = pica_update_shadow2d(shadow_old, shadow_depth24, shadow_penumbra8);
        uint shadow_observed = imageAtomicCompSwap(pica_shadow_buffer, shadow_coordinate, shadow_old, shadow_new);
        if (shadow_observed == shadow_old) break;
        shadow_old = shadow_observed;
    }
    pica_color = vec4(0.0);
)";

// Coordinate set 3 falls back to set 0. The early return depends on a uniform only, so the
// derivatives stay in uniform control flow.
const std::string_view kParametricProcTexSample = R"(vec4 pica_sample_proctex() {
    uint word = fragment_uniforms.proctex_program.registers[0].x;
    if ((word & 1024u) == 0u) return vec4(0.0);
    uint coordinate_set = (word >> 8u) & 3u;
    vec2 uv = coordinate_set == 1u ? pica_texcoord1 : (coordinate_set == 2u ? pica_texcoord2 : pica_texcoord0);
    return pica_proctex_evaluate(uv,max(abs(dFdx(abs(uv))),abs(dFdy(abs(uv)))));
}
)";

const std::string_view kNativeTexture0Shadow = R"(vec4 pica_native_texture0(vec2 tc0) {
    return pica_sample_shadow2d(tc0, pica_texcoord0_w);
}
)";

// An alternative to the shadow variant: both define the same function. For type 3 the flip happens
// before the divide: t = 0.5 and w = 2 give 1.5 / 2 = 0.75, which is 1 - 0.25.
const std::string_view kNativeTexture0General = R"(vec4 pica_native_texture0(vec2 tc0) {
    uint type = (fragment_uniforms.fragment_control.w >> 28u) & 7u;
    if (type == 5u) return vec4(0.0);
    if (type == 3u) return textureProj(pica_texture0, vec3(tc0.x, pica_texcoord0_w - tc0.y, pica_texcoord0_w));
    return pica_sample_texture0(vec2(tc0.x, 1.0 - tc0.y));
}
)";

// Unit 3 skips the enable mask because pica_sample_proctex tests its own enable bit. Bit 13 makes
// unit 2 share the coordinates of unit 1.
const std::string_view kNativeTexture = R"(vec4 pica_native_texture3() { return pica_sample_proctex(); }
vec4 pica_native_texture(uint unit, vec2 tc0, vec2 tc1, vec2 tc2) {
    if (unit == 3u) return pica_native_texture3();
    if ((fragment_uniforms.fragment_control.z & (1u << unit)) == 0u) return vec4(0.0);
    if (unit == 0u) return pica_native_texture0(tc0);
    if (unit == 1u) return pica_sample_texture1(vec2(tc1.x, 1.0 - tc1.y));
    vec2 tc = (fragment_uniforms.fragment_control.z & 8192u) != 0u ? tc1 : tc2;
    return pica_sample_texture2(vec2(tc.x, 1.0 - tc.y));
}
)";

// The fragment colours stay zero unless the lighting body assigns them.
const std::string_view kPrologue = R"(    precise vec4 rounded_primary_color = vec4(byteround3(pica_primary_color.rgb), byteround1(pica_primary_color.a));
    vec4 primary_fragment_color = vec4(0.0);
    vec4 secondary_fragment_color = vec4(0.0);
    vec4 combiner_buffer = vec4(0.0);
    vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;
    vec4 combiner_output = vec4(0.0);
)";

}  // namespace TavroNativeGame::FragmentGlsl
