/*
 * Pins down the GLSL text that the lighting generator writes for a PICA packet, from number
 * formatting to whole declaration and body texts. Packets go through GenerateLighting and come
 * back as a Texts value, which the tests search for exact fragments. Two forms are compared: a
 * specialized one with the lighting program as a constant, and a parametric one that reads it from
 * the uniform block. The last test wraps both forms in a small fragment shader and runs glslang on
 * it.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_lighting_source.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <limits>
#include <random>

#include "lighting_source_test_support.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using namespace TavroNativeGame;
using namespace lighting_source_test;

constexpr auto kOffline = TavroPicaShaderBuildPurpose::OfflineRegisterOnly;
constexpr auto kLive = TavroPicaShaderBuildPurpose::LiveDraw;

// The output strings start as "stale" so that a test expecting empty text can tell a generator
// that cleared them from one that returned without touching them.
struct Texts {
    bool ok = false;
    std::string declarations = "stale";
    std::string body = "stale";
    std::string error;
};

Texts GenerateLighting(const TavroPicaDrawPacket& packet, bool parametric, TavroPicaShaderBuildPurpose purpose = kOffline,
               std::string_view bump = "", std::string_view shadow = "") {
    Texts texts;
    texts.ok = GenerateTavroPicaFragmentLightingSource(packet, bump, shadow, texts.declarations, texts.body,
                                                       &texts.error, purpose, parametric);
    return texts;
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Whole numbers need the added ".0" because GLSL would read a bare 1 as an integer, while a text
// with an exponent such as 1e+20 is already a float. Infinity has no GLSL literal, so it is
// expected as the largest finite float with the sign kept.
TEST(FragmentLightingFloatLiteralTest, ShortestRoundTripText) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {1.0f, "1.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {-2.0f, "-2.0"},
        {0.25f, "0.25"},
        {0.1f, "0.1"},
        {16777216.0f, "16777216.0"},
        {1e20f, "1e+20"},
        {1e-7f, "1e-07"},
        {1.0f / 3.0f, "0.33333334"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::infinity(), "3.4028235e+38"},
        {-std::numeric_limits<float>::infinity(), "-3.4028235e+38"},
    };
    for (const Case& c : cases) EXPECT_EQ(FragmentLightingText::FloatLiteral(c.value), c.text) << c.value;

    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        // The mask clears the sign bit and the lowest exponent bit, so the exponent cannot be all
        // ones and no NaN or infinity comes up. A draw of 0xFFFFFFFF, for instance, becomes
        // 0x7F7FFFFF, the largest finite float.
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7F7FFFFFu);
        const std::string text = FragmentLightingText::FloatLiteral(value);
        float back = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), back);
        // Comparing bits demands the exact float back. A parse that fails leaves back at 0.0 and
        // so shows up as a mismatch for a nonzero value.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text;
    }
}

TEST(FragmentLightingSourceTest, DisabledLightingGivesTwoEmptyTexts) {
    TavroPicaDrawPacket packet;
    for (const bool parametric : {false, true}) {
        // A live draw passes here without table state because a packet with lighting off has
        // nothing to look up; the contract is success with two cleared strings.
        const Texts texts = GenerateLighting(packet, parametric, kLive);
        EXPECT_TRUE(texts.ok);
        EXPECT_EQ(texts.declarations, "");
        EXPECT_EQ(texts.body, "");
    }
}

TEST(FragmentLightingSourceTest, WithoutTablesTheLookupsAreStubs) {
    const auto packet = LitPacket(kNoTables);
    ASSERT_FALSE(TavroPicaFragmentLightingUsesLuts(*packet));
    const Texts texts = GenerateLighting(*packet, false, kLive);
    ASSERT_TRUE(texts.ok) << texts.error;
    EXPECT_TRUE(Contains(texts.declarations, "float pica_lighting_lut_unsigned(int t, float p) { return 1.0; }\n"
                                             "float pica_lighting_lut_signed(int t, float p) { return 1.0; }\n"));
    EXPECT_FALSE(Contains(texts.declarations, "pica_lighting_lut;"));
    EXPECT_FALSE(Contains(texts.declarations, "binding=13"));
}

TEST(FragmentLightingSourceTest, TablesNeedTheirStateForALiveDraw) {
    const auto packet = LitPacket(0);
    ASSERT_TRUE(TavroPicaFragmentLightingUsesLuts(*packet));
    const Texts live = GenerateLighting(*packet, true, kLive);
    EXPECT_FALSE(live.ok);
    EXPECT_EQ(live.error, "PICA fragment-lighting LUT state is unavailable");
    // A refusal must clear both texts, so a caller cannot paste half a shader or keep the earlier
    // content.
    EXPECT_EQ(live.declarations, "");
    EXPECT_EQ(live.body, "");

    // The same packet is accepted offline: the text can be generated from registers alone, with
    // the sampler declared, and the table data is not needed.
    const Texts offline = GenerateLighting(*packet, true, kOffline);
    ASSERT_TRUE(offline.ok) << offline.error;
    EXPECT_TRUE(Contains(offline.declarations, "layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;\n"));
    EXPECT_FALSE(Contains(offline.declarations, "{ return 1.0; }"));
}

TEST(FragmentLightingSourceTest, SpecializedTextHoldsTheProgramAsAConstant) {
    auto packet = LitPacket(0);
    packet->registers[kLutInput] = 1;  // sampler 0 reads V.H
    packet->registers[kLutScale] = 6;  // x 0.25
    const Texts texts = GenerateLighting(*packet, false, kOffline, "pica_bump_sample", "pica_shadow_sample");
    ASSERT_TRUE(texts.ok) << texts.error;
    EXPECT_TRUE(Contains(texts.declarations, "struct PicaLightingProgram {\n    uvec4 control;\n"));
    // Every slot holds light 0 with its shadow, spot and distance-attenuation flags; environment 0 has no D1.
    const std::string light = "uvec4(0u, 112u, 0u, 0u)";
    std::string lights = light;
    for (int i = 1; i < 8; ++i) lights += ", " + light;
    // starts_with fixes the order too: both sums and the program come before the code that uses
    // them. In the first vec4 of the last array, the leading 1.0 comes from input 1 and the 0.25
    // from scale code 6; the other six hold 0.0 and 1.0 there because their register fields are
    // zero.
    EXPECT_TRUE(texts.body.starts_with(
        "    precise vec4 pica_diffuse_sum = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "    precise vec4 pica_specular_sum = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "    const PicaLightingProgram pica_lighting_constant_program = PicaLightingProgram(uvec4(1u, 0u, 0u, 64u), "
        "uvec4[8](" + lights + "), vec4[7](vec4(1.0, 1.0, 0.25, 1.0), vec4(0.0, 1.0, 1.0, 0.0), "
        "vec4(0.0, 1.0, 1.0, 1.0), vec4(0.0, 1.0, 1.0, 0.0), vec4(0.0, 1.0, 1.0, 0.0), vec4(0.0, 1.0, 1.0, 0.0), "
        "vec4(0.0, 1.0, 1.0, 1.0)));\n"
        "    vec3 pica_surface_normal, pica_surface_tangent;\n"
        "    vec4 pica_shadow_factor;\n"))
        << texts.body;
    EXPECT_TRUE(Contains(texts.body, "    pica_program_surface(pica_lighting_constant_program, pica_bump_sample, "
                                     "pica_shadow_sample, pica_surface_normal, pica_surface_tangent, "
                                     "pica_shadow_factor);\n"));
    EXPECT_FALSE(Contains(texts.body, "fragment_uniforms.lighting_program"));
    EXPECT_TRUE(texts.body.ends_with(
        "    pica_diffuse_sum.rgb += fragment_uniforms.lighting_global_ambient.rgb;\n"
        "    primary_fragment_color = clamp(pica_diffuse_sum, vec4(0.0), vec4(1.0));\n"
        "    secondary_fragment_color = clamp(pica_specular_sum, vec4(0.0), vec4(1.0));\n"));
    // Equal configurations give identical texts.
    const Texts again = GenerateLighting(*packet, false, kOffline, "pica_bump_sample", "pica_shadow_sample");
    EXPECT_EQ(again.declarations, texts.declarations);
    EXPECT_EQ(again.body, texts.body);
}

TEST(FragmentLightingSourceTest, ParametricTextReadsTheUniformProgram) {
    const Texts texts = GenerateLighting(*LitPacket(0), true);
    ASSERT_TRUE(texts.ok) << texts.error;
    // The struct is left to whoever declares the uniform block, since a second definition in the
    // same shader would not compile; UniformBlock supplies it in the compile test below.
    EXPECT_FALSE(Contains(texts.declarations, "struct PicaLightingProgram"));
    EXPECT_FALSE(Contains(texts.body, "pica_lighting_constant_program"));
    EXPECT_TRUE(Contains(texts.body, "    pica_program_surface(fragment_uniforms.lighting_program, vec4(0.0), "
                                     "vec4(1.0), pica_surface_normal, pica_surface_tangent, pica_shadow_factor);\n"));
    // The evaluation code is the same in both modes.
    const Texts specialized = GenerateLighting(*LitPacket(0), false);
    // Finding the first 400 characters at position 0 means that both declaration texts begin
    // alike; the struct that the specialized text adds cannot lie inside that shared part.
    EXPECT_EQ(specialized.declarations.find(texts.declarations.substr(0, 400)), 0u);
}

TEST(FragmentLightingSourceTest, TextsCompileInsideAFragmentShader) {
    for (const bool parametric : {false, true}) {
        for (const std::uint32_t config1 : {0u, kNoTables}) {
            const Texts texts = GenerateLighting(*LitPacket(config1), parametric, kOffline, "vec4(0.5, 0.5, 1.0, 1.0)",
                                         "vec4(0.25)");
            ASSERT_TRUE(texts.ok) << texts.error;
            // The pieces follow GLSL's rule of declaring before use: uniform block and inputs,
            // then the generated functions, then main. The body assigns the two fragment colours
            // but does not declare them, so main does that first.
            const std::string shader = "#version 450\n" + UniformBlock(parametric, "std140, set=0, binding=0") +
                                       "layout(location=5) in vec4 pica_normquat;\n"
                                       "layout(location=6) in vec3 pica_view;\n"
                                       "layout(location=0) out vec4 result;\n" +
                                       texts.declarations +
                                       "void main() {\n"
                                       "    vec4 primary_fragment_color = vec4(0.0);\n"
                                       "    vec4 secondary_fragment_color = vec4(0.0);\n" +
                                       texts.body +
                                       "    result = primary_fragment_color + secondary_fragment_color;\n}\n";
            const tavro_test::GlslangValidatorResult compiled =
                tavro_test::RunGlslangValidator(shader, tavro_test::GlslStage::Fragment);
            EXPECT_EQ(compiled.exit_code, 0) << "parametric " << parametric << " config1 " << config1 << "\n"
                                             << compiled.output;
        }
    }
}

}  // namespace
