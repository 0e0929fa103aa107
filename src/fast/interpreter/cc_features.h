#pragma once

#include <cstdint>

// A shader that a rendering API builds on request is named by two 64-bit words. The combiner word
// holds four groups of 16 bits (first cycle colour, first cycle alpha, second cycle colour, second
// cycle alpha), each four 4-bit input codes a, b, c, d (a lowest) of the equation (a - b) * c + d.
// The option word holds the flags below and, in bits 17 to 32, a signed 16-bit shader identifier.

// The input codes; the shader templates use these names as constants.
enum ShaderInputCode : std::int32_t {
    SHADER_0 = 0,
    SHADER_INPUT_1 = 1,
    SHADER_INPUT_2 = 2,
    SHADER_INPUT_3 = 3,
    SHADER_INPUT_4 = 4,
    SHADER_INPUT_5 = 5,
    SHADER_INPUT_6 = 6,
    SHADER_INPUT_7 = 7,
    SHADER_TEXEL0 = 8,
    SHADER_TEXEL0A = 9,
    SHADER_TEXEL1 = 10,
    SHADER_TEXEL1A = 11,
    SHADER_1 = 12,
    SHADER_COMBINED = 13,
    SHADER_NOISE = 14,
};

namespace Fast::CombinerOption {

inline constexpr std::uint64_t kAlpha = 1ull << 0;
inline constexpr std::uint64_t kFog = 1ull << 1;
inline constexpr std::uint64_t kTextureEdge = 1ull << 2;
inline constexpr std::uint64_t kNoise = 1ull << 3;
inline constexpr std::uint64_t kTwoCycle = 1ull << 4;
inline constexpr std::uint64_t kAlphaThreshold = 1ull << 5;
inline constexpr std::uint64_t kInvisible = 1ull << 6;
inline constexpr std::uint64_t kGrayscale = 1ull << 7;
inline constexpr std::uint64_t kTexture0ClampS = 1ull << 8;
inline constexpr std::uint64_t kTexture0ClampT = 1ull << 9;
inline constexpr std::uint64_t kTexture1ClampS = 1ull << 10;
inline constexpr std::uint64_t kTexture1ClampT = 1ull << 11;
inline constexpr std::uint64_t kTexture0Mask = 1ull << 12;
inline constexpr std::uint64_t kTexture1Mask = 1ull << 13;
inline constexpr std::uint64_t kTexture0Blend = 1ull << 14;
inline constexpr std::uint64_t kTexture1Blend = 1ull << 15;
inline constexpr std::uint64_t kPrimitiveDepth = 1ull << 16;
inline constexpr int kShaderIdShift = 17;

// The option-word bits that carry the shader identifier.
constexpr std::uint64_t ShaderIdBits(std::int16_t shaderId) {
    return std::uint64_t{static_cast<std::uint16_t>(shaderId)} << kShaderIdShift;
}

}  // namespace Fast::CombinerOption

namespace Fast::ShaderId {

// No custom shader.
inline constexpr std::int16_t kNone = -1;
// Built-in variants of the rendering APIs; only these two change the vertex layout or the decoding.
inline constexpr std::int16_t kShadow2d = -3;
inline constexpr std::int16_t kTexture2MultAdd = -7;

}  // namespace Fast::ShaderId

// A decoded combiner and option word pair.
struct CCFeatures {
    std::int32_t c[2][2][4];  // [cycle][0 colour, 1 alpha][a, b, c, d]
    bool opt_alpha;
    bool opt_fog;
    bool opt_texture_edge;
    bool opt_noise;
    bool opt_2cyc;
    bool opt_alpha_threshold;
    bool opt_invisible;
    bool opt_grayscale;
    bool opt_prim_depth;
    bool used_textures[2];
    bool used_masks[2];        // kept only for a used texture
    bool used_blend[2];        // kept only for a used texture
    bool clamp[2][2];          // [texture][0 S, 1 T]
    std::int32_t num_inputs;   // the highest input code from 1 to 7 that occurs, 0 if none
    bool do_single[2][2];      // [cycle][colour, alpha]: the equation reduces to d
    bool do_multiply[2][2];    // reduces to a * c
    bool do_mix[2][2];         // a mix of b and a by c
    bool color_alpha_same[2];  // [cycle]
    std::int16_t shader_id;
};

// Fills every field of the record. Both cycles are examined whatever the two-cycle option says.
void DecodeCompatibilityCombiner(std::uint64_t combinerWord, std::uint64_t optionWord, CCFeatures* out);
void gfx_cc_get_features(std::uint64_t combinerWord, std::uint64_t optionWord, CCFeatures* out);

namespace Fast {

// Floats per vertex that a shader built from the record reads, in this order: position 4; per used
// texture 2 plus one per clamped axis; 2 more for shader id -7; fog 4; grayscale 4; per input 3, or 4
// with alpha; 3 more for shader id -3.
std::uint32_t CCFeaturesVertexFloatCount(const CCFeatures& features);

// The path of the custom shader registered for the identifier, or null (also while no interpreter
// is registered).
const char* gfx_get_shader(std::int16_t shaderId);

}  // namespace Fast
