/*
 * Generates sampler text from draw packets built out of small configurations and checks it in two
 * ways. Most tests compare the return value, the error text or fragments of the source, so exact
 * spelling counts there. The last one wraps the whole text in a fragment shader and hands it to
 * the GLSL compiler, which shows that the pieces fit together.
 */
#include "tavro_native/shader/tavro_pica_proctex_sampler.h"

#include <gtest/gtest.h>

#include "proctex_test_packets.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using namespace TavroNativeGame;
using proctex_test::Config;

// The sampler inside the smallest fragment shader that calls it.
std::string FragmentShader(const std::string& sampler) {
    // The three coordinate inputs are declared whatever the configuration, because the sampler
    // text may name any of them. The sampler stands before main, since GLSL wants a function
    // declared before its call.
    return "#version 450\n"
           "layout(location = 1) in vec2 pica_texcoord0;\n"
           "layout(location = 2) in vec2 pica_texcoord1;\n"
           "layout(location = 3) in vec2 pica_texcoord2;\n"
           "layout(location = 0) out vec4 pica_color;\n" +
           sampler + "void main() {\n    pica_color = pica_sample_proctex();\n}\n";
}

TEST(TavroPicaProcTexSamplerTest, DisabledGivesNoText) {
    auto packet = proctex_test::Packet({});
    // This bit is the one thing changed from the default packet. A sampler that is switched off
    // counts as success with empty text, not as an error, and the stale content must go.
    packet->registers[0x080] &= ~(1u << 10);
    std::string source = "stale";
    std::string error;
    EXPECT_TRUE(GenerateTavroPicaProceduralTextureSampler(*packet, source, &error));
    EXPECT_EQ(source, "");
    EXPECT_EQ(error, "");
}

TEST(TavroPicaProcTexSamplerTest, InvalidConfigurationsAreRefused) {
    Config config;
    config.width = 0;
    std::string source = "stale";
    std::string error;
    EXPECT_FALSE(GenerateTavroPicaProceduralTextureSampler(*proctex_test::Packet(config), source, &error));
    EXPECT_EQ(source, "");
    EXPECT_TRUE(error.ends_with(" width=0")) << error;
    // Width goes back to 1 so that the filter is the only bad value left. The null error pointer
    // shows that the message is optional.
    config.width = 1;
    config.filter = 6;
    EXPECT_FALSE(GenerateTavroPicaProceduralTextureSampler(*proctex_test::Packet(config), source, nullptr));
}

TEST(TavroPicaProcTexSamplerTest, TextFollowsTheConfiguration) {
    Config config;
    config.coordinate = 2;
    config.u_shift = 1;
    config.u_clamp = 3;
    config.color_combiner = 6;
    config.filter = 5;
    // Four level offsets are packed one byte each, lowest first: 0x30201000 gives 0, 16, 32, 48,
    // the first four entries of the expected int[8].
    config.level_offsets = 0x30201000;
    std::string source;
    ASSERT_TRUE(GenerateTavroPicaProceduralTextureSampler(*proctex_test::Packet(config), source, nullptr));
    for (const char* expected : {
             "const vec2 pica_proctex_value_lut[384] = vec2[384](\n",
             "const vec4 pica_proctex_color_lut[256] = vec4[256](\n",
             "const vec4 pica_proctex_color_diff_lut[256] = vec4[256](\n",
             "int[8](0, 16, 32, 48, 240, 248, 252, 254)",
             "vec2 uv = abs(pica_texcoord2);",
             "float u_shift = 1.0 * float((int(uv.y) / 2) % 2);",
             "float v_shift = 0.0;",
             "u = int(u) % 2 == 0 ? fract(u) : 1.0 - fract(u);\n",
             "pica_proctex_lookup_value(128, min(sqrt(u * u + v * v), 1.0))",
             "float lod = log2(abs(1.280000000e+02 * 1.000000000e+00) * (duv.x + duv.y));",
             "lod = clamp(lod, 0.000000000e+00, 7.000000000e+00);",
             "fract(lut_coord) * pica_proctex_color_diff_lut[index]",
             "if (level_fraction != 0.0) {",
         }) {
        EXPECT_NE(source.find(expected), std::string::npos) << expected;
    }
    // Without noise and separate alpha their code must be absent, not merely unused.
    EXPECT_EQ(source.find("pica_proctex_noise"), std::string::npos);
    EXPECT_EQ(source.find("final_alpha"), std::string::npos);

    config.noise = true;
    config.separate_alpha = true;
    config.alpha_combiner = 7;
    // A zero bias makes the level a constant 0.0 in place of the log2 expression. The max_level of
    // 12 is cut to 7, the last index of the eight offsets.
    config.bias = 0;
    config.filter = 2;
    config.max_level = 12;
    ASSERT_TRUE(GenerateTavroPicaProceduralTextureSampler(*proctex_test::Packet(config), source, nullptr));
    for (const char* expected : {
             "const vec2 pica_proctex_noise_f = vec2(2.000000000e+00, 1.000000000e+00);",
             "const vec2 pica_proctex_noise_a = vec2(5.001221299e-01, -5.001221299e-01);",
             "const vec2 pica_proctex_noise_p = vec2(5.000000000e-01, 2.500000000e-01);",
             "uv += pica_proctex_noise_a * pica_proctex_noise_coef(uv);",
             "float final_alpha = pica_proctex_lookup_value(256, min(u, v));",
             "float lod = 0.0;",
             "lod = clamp(lod, 0.000000000e+00, 7.000000000e+00);",
             "pica_sample_proctex_color(lut_coord, int(round(lod)))",
             "return pica_proctex_color_lut[clamp(int(round(lut_coord + float(offset))), 0, 255)];",
         }) {
        EXPECT_NE(source.find(expected), std::string::npos) << expected;
    }
}

// Every filter with and without noise; every clamp and shift mode and coordinate set on the way.
TEST(TavroPicaProcTexSamplerTest, SamplersPassTheReferenceCompiler) {
    // The filter i % 6 and the noise flag i >= 6 together give the twelve pairs. The other fields
    // cycle with their own divisors, so not every pairing occurs: u_shift and coordinate are both
    // i % 3 and move together. For i = 8 the filter is 2 with noise, u_clamp 3, v_clamp 0 and bias
    // 0.
    for (std::uint32_t i = 0; i < 12; ++i) {
        Config config;
        config.filter = i % 6;
        config.noise = i >= 6;
        config.u_clamp = i % 5;
        config.v_clamp = (i + 2) % 5;
        config.u_shift = i % 3;
        config.v_shift = (i + 1) % 3;
        config.coordinate = i % 3;
        config.color_combiner = i % 10;
        config.separate_alpha = (i & 2) != 0;
        config.alpha_combiner = (i + 5) % 10;
        config.bias = i % 4 == 0 ? 0 : 0x3C00;
        std::string source;
        ASSERT_TRUE(GenerateTavroPicaProceduralTextureSampler(*proctex_test::Packet(config, i), source, nullptr)) << i;
        const auto result = tavro_test::RunGlslangValidator(FragmentShader(source), tavro_test::GlslStage::Fragment);
        EXPECT_EQ(result.exit_code, 0) << "configuration " << i << ":\n" << result.output;
    }
}

}  // namespace
