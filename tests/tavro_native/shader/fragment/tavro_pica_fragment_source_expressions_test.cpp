/*
 * Pins the exact GLSL text written for combiner sources, texture samples and the alpha test, so a
 * wrong selector or coordinate fails here without a GPU. The first tests call the helper functions
 * directly with a decoded state filled in by hand. The last one runs the whole generator on a
 * fixture and searches its source for pieces of the stage loop. The source and sample helpers
 * return usable text even for input they reject and report the rejection through a bool, so the
 * tables check text and flag together.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_source_expressions.h"

#include <gtest/gtest.h>

#include <string>

#include "fragment_shader_fixtures.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"

namespace {

using fragment_shader_test::Fixture;
using TavroNativeGame::AlphaDiscardCondition;
using TavroNativeGame::SourceExpression;
using TavroNativeGame::TavroPicaDecodedDrawState;
using TavroNativeGame::TextureSampleExpression;

// Units 0 and 1 are enabled and unit 2 is left off, so selector 5 reads zero and is still valid,
// as is selector 6 without the procedural texture. Selectors 7 and 12 give the same zero text but
// are rejected, which only the flag shows.
TEST(TavroPicaFragmentSourceExpressions, Sources) {
    TavroPicaDecodedDrawState state;
    state.textures[0].enabled = true;
    state.textures[1].enabled = true;
    const struct {
        std::uint32_t selector;
        bool proctex;
        const char* text;
        bool ok;
    } cases[] = {
        {0, false, "rounded_primary_color", true},
        {1, false, "primary_fragment_color", true},
        {2, false, "secondary_fragment_color", true},
        {3, false, "pica_sample_texture0(vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y))", true},
        {4, false, "pica_sample_texture1(vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y))", true},
        {5, false, "vec4(0.0)", true},  // unit 2 disabled
        {6, false, "vec4(0.0)", true},
        {6, true, "pica_sample_proctex()", true},
        {7, false, "vec4(0.0)", false},
        {12, false, "vec4(0.0)", false},
        {13, false, "combiner_buffer", true},
        {14, false, "fragment_uniforms.tev_constants[4]", true},
        {15, false, "combiner_output", true},
    };
    for (const auto& c : cases) {
        // The flag starts true, so a valid row shows that it is left set and a rejected row that
        // it is cleared. The stage argument 4 is where the index in tev_constants[4] comes from.
        bool ok = true;
        EXPECT_EQ(SourceExpression(c.selector, 4, state, c.proctex, ok), c.text) << c.selector;
        EXPECT_EQ(ok, c.ok) << c.selector;
    }
}

// The type is written to unit 0 alone, so the rows for units 2 and 3 carry 0. The vertical flip is
// 1 - y for plain samples; the projective one uses w - y, because the later division by w turns it
// into 1 - y / w.
TEST(TavroPicaFragmentSourceExpressions, TextureSamples) {
    const struct {
        std::uint32_t unit;
        std::uint8_t type;
        bool texture2_on_set1;
        const char* text;
        bool ok;
    } cases[] = {
        {0, 2, false, "pica_sample_shadow2d(pica_texcoord0, pica_texcoord0_w)", true},
        {0, 3, false,
         "textureProj(pica_texture0, vec3(pica_texcoord0.x, pica_texcoord0_w - pica_texcoord0.y, pica_texcoord0_w))",
         true},
        {0, 5, false, "vec4(0.0)", true},
        {0, 1, false, "vec4(0.0)", false},
        {0, 4, false, "vec4(0.0)", false},
        {2, 0, false, "pica_sample_texture2(vec2(pica_texcoord2.x, 1.0 - pica_texcoord2.y))", true},
        {2, 0, true, "pica_sample_texture2(vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y))", true},
        {3, 0, false, "vec4(0.0)", false},
    };
    for (const auto& c : cases) {
        TavroPicaDecodedDrawState state;
        for (auto& unit : state.textures) unit.enabled = true;
        state.textures[0].type = c.type;
        state.texture2_uses_texture1_coordinates = c.texture2_on_set1;
        bool ok = true;
        EXPECT_EQ(TextureSampleExpression(c.unit, state, ok), c.text) << c.unit << " " << int(c.type);
        EXPECT_EQ(ok, c.ok) << c.unit << " " << int(c.type);
    }
    // A disabled unit reads zero whatever its type.
    TavroPicaDecodedDrawState state;
    // Type 1 is rejected on an enabled unit, so the flag staying true here shows that a disabled
    // unit is settled before its type matters.
    state.textures[0].type = 1;
    bool ok = true;
    EXPECT_EQ(TextureSampleExpression(0, state, ok), "vec4(0.0)");
    EXPECT_TRUE(ok);
}

// The text says when to drop the fragment, so it is the opposite of the compare function: function
// 4 passes on "less" and yields >=, function 0 never passes and yields true.
TEST(TavroPicaFragmentSourceExpressions, AlphaDiscardConditions) {
    EXPECT_STREQ(AlphaDiscardCondition(0), "true");
    EXPECT_STREQ(AlphaDiscardCondition(1), "false");
    EXPECT_STREQ(AlphaDiscardCondition(4), "alpha_byte >= fragment_uniforms.alpha_reference");
    EXPECT_STREQ(AlphaDiscardCondition(7), "alpha_byte < fragment_uniforms.alpha_reference");
}

// The stage loop's text: stage-0 aliasing, scales, buffer updates.
TEST(TavroPicaFragmentSourceExpressions, StageLoopText) {
    Fixture f;
    f.EnableUnit(0);
    f.PassThrough(0);
    // Stage 0 has no earlier output to read, so source 15 in A must resolve to the stage's own
    // third source, here texture 0.
    f.Reg(0x0C0) = 15u | (3u << 8) | (15u << 16) | (3u << 24);  // previous in A, texture 0 in C
    f.Reg(0x0C8) = 15u | (15u << 16);
    // A scale field n stands for 2 to the power n up to 2, so the alpha field 2 gives 4.0.
    f.Reg(0x0CC) = 3u | (2u << 16);                              // stage 1 scales 8 (reads as 1) and 4
    // Bits 8 to 11 are the colour updates of stages 0 to 3 and bits 12 to 15 their alpha updates.
    f.Reg(0x0E0) = 0x0000FF00u;
    TavroNativeGame::TavroPicaGeneratedFragmentShader result;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(
        *f.packet, f.state, result, &error, TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
        TavroNativeGame::TavroPicaTevMode::Specialized))
        << error;
    const std::string& text = result.source;
    EXPECT_NE(text.find("precise vec3 color_output_0 = byteround3(clamp(pica_sample_texture0("), std::string::npos);
    EXPECT_NE(text.find("precise vec3 color_output_1 = byteround3(clamp(combiner_output.rgb"), std::string::npos);
    EXPECT_NE(text.find("clamp(color_output_1 * 1.0, vec3(0.0), vec3(1.0)), clamp(alpha_output_1 * 4.0, 0.0, 1.0)"),
              std::string::npos);
    // Update lines for stages 0 to 3 only.
    std::size_t updates = 0;
    // Stepping one character past each hit keeps the search from finding the same line for ever.
    for (std::size_t at = 0; (at = text.find("    next_combiner_buffer.rgb = combiner_output.rgb;\n", at)) != std::string::npos;
         ++at) {
        ++updates;
    }
    EXPECT_EQ(updates, 4u);
    EXPECT_EQ(text.find("precise vec3 color_output_0 = byteround3(clamp(combiner_output"), std::string::npos);
}

}  // namespace
