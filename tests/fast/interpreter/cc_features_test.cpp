/*
 * Checks how a 64-bit combiner and a 64-bit option word unpack into a feature record, and how many
 * floats per vertex that record asks for. Decode produces the record and the tests read its
 * fields, or flatten it with Describe to compare two records at once. The combiner holds four
 * 16-bit groups, two channels for each of two cycles, with four 4-bit codes in a group, lowest
 * first. Two short tests at the end cover a hash for float pairs and a shader lookup that finds
 * nothing.
 */
#include "fast/interpreter/cc_features.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "fast/interpreter/hash_pair_ff.h"

namespace {

using namespace Fast::CombinerOption;

// The user interface asks for its shaders with these pairs, with bits 18 to 32 set for its variant.
constexpr std::uint64_t kUiSolid = 0x10001000;
constexpr std::uint64_t kUiTextured = 0x01080108;
// Bit 0 turns alpha on. As a 16-bit number -2 is 0xFFFE, fifteen ones above a zero; here the ones
// fill bits 18 to 32 and bit 17 stays clear, hence the shader id of -2 expected below.
constexpr std::uint64_t kUiOptions = 1 | (0x7FFFull << 18);

CCFeatures Decode(std::uint64_t combiner, std::uint64_t options) {
    CCFeatures features;
    gfx_cc_get_features(combiner, options, &features);
    return features;
}

// Every field, so that two records can be compared as a whole.
std::string Describe(const CCFeatures& f) {
    // A field added to the record must be added here too, or a difference in it goes unnoticed.
    std::ostringstream text;
    for (const auto& cycle : f.c) {
        for (const auto& channel : cycle) {
            // The space keeps neighbouring codes apart: 1 then 11 must not read like 11 then 1.
            for (const std::int32_t code : channel) text << code << ' ';
        }
    }
    text << '|' << f.opt_alpha << f.opt_fog << f.opt_texture_edge << f.opt_noise << f.opt_2cyc << f.opt_alpha_threshold
         << f.opt_invisible << f.opt_grayscale << f.opt_prim_depth << '|';
    for (int i = 0; i < 2; ++i) {
        text << f.used_textures[i] << f.used_masks[i] << f.used_blend[i] << f.clamp[i][0] << f.clamp[i][1]
             << f.color_alpha_same[i];
        for (int j = 0; j < 2; ++j) text << f.do_single[i][j] << f.do_multiply[i][j] << f.do_mix[i][j];
    }
    text << '|' << f.num_inputs << '|' << f.shader_id;
    return text.str();
}

TEST(CCFeaturesTest, TheInterfaceShadersDecode) {
    // Each channel is 0x1000, so codes 0 to 2 are zero and code 3 is input 1: the result is that
    // input alone.
    const CCFeatures solid = Decode(kUiSolid, kUiOptions);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(solid.c[0][channel][0], SHADER_0);
        EXPECT_EQ(solid.c[0][channel][3], SHADER_INPUT_1);
        EXPECT_TRUE(solid.do_single[0][channel]);
        EXPECT_FALSE(solid.do_multiply[0][channel]);
        EXPECT_FALSE(solid.do_mix[0][channel]);
    }
    EXPECT_TRUE(solid.opt_alpha);
    EXPECT_EQ(solid.num_inputs, 1);
    EXPECT_FALSE(solid.used_textures[0]);
    EXPECT_FALSE(solid.used_textures[1]);
    EXPECT_TRUE(solid.color_alpha_same[0]);
    EXPECT_EQ(solid.shader_id, -2);
    // With alpha on, an input takes four floats; the table in the next test has alpha off and
    // counts three.
    EXPECT_EQ(Fast::CCFeaturesVertexFloatCount(solid), 4u + 4u);

    // Each channel is 0x0108: code 0 is texel 0 and code 2 is input 1. Codes 1 and 3 are both
    // zero, which makes it a multiply and a mix at once, as the flags do not exclude each other.
    const CCFeatures textured = Decode(kUiTextured, kUiOptions);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(textured.c[0][channel][0], SHADER_TEXEL0);
        EXPECT_EQ(textured.c[0][channel][2], SHADER_INPUT_1);
        EXPECT_FALSE(textured.do_single[0][channel]);
        EXPECT_TRUE(textured.do_multiply[0][channel]);
        EXPECT_TRUE(textured.do_mix[0][channel]);
    }
    EXPECT_TRUE(textured.used_textures[0]);
    EXPECT_FALSE(textured.used_textures[1]);
    EXPECT_EQ(textured.num_inputs, 1);
    EXPECT_EQ(textured.shader_id, -2);
    EXPECT_EQ(Fast::CCFeaturesVertexFloatCount(textured), 4u + 2u + 4u);

    // Without the variant bits the plain shaders carry id 0.
    EXPECT_EQ(Decode(kUiSolid, 1).shader_id, 0);
}

TEST(CCFeaturesTest, UsedTexturesDecideMasksBlendsAndVertexSize) {
    constexpr std::uint64_t kAllTextureOptions = kTexture0Mask | kTexture1Mask | kTexture0Blend | kTexture1Blend;
    struct Case {
        const char* what;
        std::uint64_t combiner;
        std::uint64_t options;
        bool used[2];
        std::uint32_t floats;
    };
    // The shift picks the group: 0 and 16 are the two channels of the first cycle, 32 and 48 those
    // of the second. A second-cycle texel counts even when the two-cycle option is off.
    const Case cases[] = {
        {"texel 0 alone", 0x8, 0, {true, false}, 4 + 2},
        {"second cycle read without two cycles", 0xAull << 32, 0, {false, true}, 4 + 2},
        {"two cycles: texel 0 alpha marks both", 0x9ull << 16, kTwoCycle, {true, true}, 4 + 2 + 2},
        {"two cycles: texel 1 in the second cycle marks both", 0xBull << 48, kTwoCycle, {true, true}, 4 + 2 + 2},
        {"shader id -7 forces both and two more floats", 0, ShaderIdBits(-7), {true, true}, 4 + 2 + 2 + 2},
        {"masks and blends without a texture", 0x1, kAllTextureOptions, {false, false}, 4 + 3},
        {"masks and blends of texture 0 only", 0x8, kAllTextureOptions, {true, false}, 4 + 2},
        {"a clamped axis of a used texture adds one", 0x8, kTexture0ClampS | kTexture1ClampT, {true, false}, 4 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CCFeatures f = Decode(c.combiner, c.options);
        for (int texture = 0; texture < 2; ++texture) {
            EXPECT_EQ(f.used_textures[texture], c.used[texture]);
            // The rows set all four mask and blend bits or none, so one nonzero test serves both
            // textures. A row with some of them would need a check per texture.
            EXPECT_EQ(f.used_masks[texture], c.used[texture] && (c.options & kAllTextureOptions) != 0);
            EXPECT_EQ(f.used_blend[texture], c.used[texture] && (c.options & kAllTextureOptions) != 0);
        }
        EXPECT_EQ(Fast::CCFeaturesVertexFloatCount(f), c.floats);
    }
}

TEST(CCFeaturesTest, TheWidestRecordNeedsFortyEightFloats) {
    // Input 7 in both cycles, both textures clamped on both axes, every option.
    constexpr std::uint64_t kCombiner = 0x7A98'7A98'7A98'7A98ull;
    constexpr std::uint64_t kOptions = 0xFFFFull;
    const CCFeatures widest = Decode(kCombiner, kOptions | ShaderIdBits(Fast::ShaderId::kNone));
    EXPECT_EQ(widest.num_inputs, 7);
    // The base 4 and two textures at 2 + 2 make 12, and seven inputs with alpha make 28; the other
    // options account for the remaining 8.
    EXPECT_EQ(Fast::CCFeaturesVertexFloatCount(widest), 48u);
    EXPECT_EQ(Fast::CCFeaturesVertexFloatCount(Decode(kCombiner, kOptions | ShaderIdBits(-3))), 51u);
}

TEST(CCFeaturesTest, TheAllZeroPairDecodesToZeroEquations) {
    const CCFeatures f = Decode(0, 0);
    EXPECT_FALSE(f.opt_alpha || f.opt_fog || f.opt_texture_edge || f.opt_noise || f.opt_2cyc || f.opt_alpha_threshold ||
                 f.opt_invisible || f.opt_grayscale || f.opt_prim_depth);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(f.used_textures[i] || f.used_masks[i] || f.used_blend[i] || f.clamp[i][0] || f.clamp[i][1]);
        EXPECT_TRUE(f.color_alpha_same[i]);
        // With all codes zero, the conditions of all three forms hold together.
        for (int j = 0; j < 2; ++j) EXPECT_TRUE(f.do_single[i][j] && f.do_multiply[i][j] && f.do_mix[i][j]);
    }
    EXPECT_EQ(f.num_inputs, 0);
    EXPECT_EQ(f.shader_id, 0);
    EXPECT_EQ(Fast::CCFeaturesVertexFloatCount(f), 4u);
}

TEST(CCFeaturesTest, OptionBitsAboveTheShaderIdChangeNothing) {
    for (const std::uint64_t options : {kUiOptions, kTwoCycle | kFog | kPrimitiveDepth, std::uint64_t{0}}) {
        // The shift binds tighter than the or, so this sets bits 33 to 63, just above the highest
        // bit in kUiOptions.
        EXPECT_EQ(Describe(Decode(kUiTextured, options)), Describe(Decode(kUiTextured, options | ~0ull << 33)));
    }
    // Each option bit lands in its own field.
    const CCFeatures f = Decode(0, kFog | kNoise | kInvisible | kPrimitiveDepth | kTexture1ClampS);
    EXPECT_TRUE(f.opt_fog && f.opt_noise && f.opt_invisible && f.opt_prim_depth && f.clamp[1][0]);
    EXPECT_FALSE(f.opt_alpha || f.opt_texture_edge || f.opt_2cyc || f.opt_alpha_threshold || f.opt_grayscale ||
                 f.clamp[0][0] || f.clamp[0][1] || f.clamp[1][1]);
}

TEST(HashPairFfTest, ZerosHashAlikeAndEqualHalvesAreNotCancelled) {
    const Fast::hash_pair_ff hash;
    // 0.0f and -0.0f compare equal but differ in their sign bit, so hashing the raw bits would
    // break the rule that equal keys hash alike.
    EXPECT_EQ(hash({0.0f, -0.0f}), 0u);
    EXPECT_EQ(hash({-0.0f, 0.0f}), 0u);
    // A plain xor of equal halves would be 0 for every such pair; here one half's bits remain.
    EXPECT_EQ(hash({1.0f, 1.0f}), 0x3F800000u);
    EXPECT_EQ(hash({1.0f, 2.0f}), 0x3F800000u ^ 0x40000000u);
    EXPECT_EQ(hash({-0.0f, 3.0f}), hash({0.0f, 3.0f}));
}

TEST(GfxGetShaderTest, NothingIsRegisteredWithoutAnInterpreter) {
    EXPECT_EQ(Fast::gfx_get_shader(0), nullptr);
    EXPECT_EQ(Fast::gfx_get_shader(-1), nullptr);
}

}  // namespace
