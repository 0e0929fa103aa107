/*
 * Checks the small text builders behind the procedural texture sampler: float literals, shift and
 * combiner expressions, clamp statements and the value tables. The expression builders return a
 * string, while the Append functions add to the end of the caller's string. Nearly all comparisons
 * are exact, so spacing and line breaks count.
 */
#include "tavro_native/shader/tavro_pica_proctex_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <memory>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace {

using namespace TavroNativeGame;

TEST(TavroPicaProcTexTextTest, FloatLiterals) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(FloatLiteral(1.0f), "1.000000000e+00");
    EXPECT_EQ(FloatLiteral(-0.25f), "-2.500000000e-01");
    EXPECT_EQ(FloatLiteral(0.0f), "0.000000000e+00");
    EXPECT_EQ(FloatLiteral(1.0f / 4095.0f), "2.442002587e-04");
    EXPECT_EQ(FloatLiteral(std::numeric_limits<float>::max()), "3.402823466e+38");
    // GLSL has no literal for infinity or NaN, so both become the largest finite float with the
    // sign kept.
    EXPECT_EQ(FloatLiteral(inf), "3.402823466e+38");
    EXPECT_EQ(FloatLiteral(-inf), "-3.402823466e+38");
    EXPECT_EQ(FloatLiteral(std::numeric_limits<float>::quiet_NaN()), "3.402823466e+38");
    EXPECT_EQ(FloatLiteral(-std::numeric_limits<float>::quiet_NaN()), "-3.402823466e+38");
}

TEST(TavroPicaProcTexTextTest, FloatLiteralsIgnoreTheLocale) {
    // The copy is needed because a later setlocale call may overwrite the string returned here.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            switched = true;
            break;
        }
    }
    const std::string literal = FloatLiteral(1.5f);
    // Restoring comes before the check and before the skip, which returns from the test, so that
    // later tests run in the old locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(literal, "1.500000000e+00");
    if (!switched) GTEST_SKIP() << "no other locale installed";
}

TEST(TavroPicaProcTexTextTest, ShiftExpressions) {
    // The last argument is the clamp mode: 3 gives the weight 1.0, while 0 and 4 give 0.5. For
    // integer parts 0, 1, 2, 3 of the coordinate, shift mode 1 yields 0, 0, 1, 1 times the weight
    // and mode 2 yields 0, 1, 1, 0.
    EXPECT_EQ(ShiftExpression("uv.y", 0, 3), "0.0");
    EXPECT_EQ(ShiftExpression("uv.y", 1, 3), "1.0 * float((int(uv.y) / 2) % 2)");
    EXPECT_EQ(ShiftExpression("uv.x", 1, 0), "0.5 * float((int(uv.x) / 2) % 2)");
    EXPECT_EQ(ShiftExpression("uv.x", 2, 4), "0.5 * float(((int(uv.x) + 1) / 2) % 2)");
    EXPECT_EQ(ShiftExpression("uv.y", 3, 3), "1.0 * float(((int(uv.y) + 1) / 2) % 2)");
}

TEST(TavroPicaProcTexTextTest, ClampStatements) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "u = u > 1.0 ? 0.0 : u;\n"},
        {1, "u = min(u, 1.0);\n"},
        {2, "u = fract(u);\n"},
        {3, "u = int(u) % 2 == 0 ? fract(u) : 1.0 - fract(u);\n"},
        {4, "u = u > 0.5 ? 1.0 : 0.0;\n"},
        {5, ""},
        {7, ""},
    };
    for (const auto& [mode, statement] : cases) {
        // The leading x must survive, since the statement is appended; modes 5 and 7 add nothing
        // to it.
        std::string out = "x";
        AppendClamp(out, "u", mode);
        EXPECT_EQ(out, std::string("x") + statement) << mode;
    }
}

TEST(TavroPicaProcTexTextTest, CombinerExpressions) {
    const char* expected[] = {"u",
                              "(u * u)",
                              "v",
                              "(v * v)",
                              "((u + v) * 0.5)",
                              "((u * u + v * v) * 0.5)",
                              "min(sqrt(u * u + v * v), 1.0)",
                              "min(u, v)",
                              "max(u, v)",
                              "min(((u + v) * 0.5 + sqrt(u * u + v * v)) * 0.5, 1.0)",
                              "0.0",
                              "0.0"};
    // Numbers 10 and 11 fall back to 0.0. Combiners 6 and 9 need their min: u = v = 1 gives a root
    // of about 1.41.
    for (std::uint32_t combiner = 0; combiner < std::size(expected); ++combiner) {
        EXPECT_EQ(ProcTexCombinerExpression(combiner), expected[combiner]) << combiner;
    }
}

TEST(TavroPicaProcTexTextTest, ValueLutsInTableOrder) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    // The low 12 bits are a value over 4095 and the high 12 a signed difference: 0xFFF gives 1.0
    // and 0x800 gives -2048 / 4095, about -0.50012.
    packet->noise[0] = 0x800FFF;
    packet->color_map[0] = 0x001000;
    packet->alpha_map[127] = 0x000FFF;
    std::string out;
    AppendValueLuts(out, *packet);
    EXPECT_TRUE(out.starts_with("vec2(1.000000000e+00,-5.001221299e-01),\n")) << out.substr(0, 80);
    EXPECT_NE(out.find("\nvec2(0.000000000e+00,2.442002587e-04),\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\nvec2(1.000000000e+00,0.000000000e+00)\n"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 384);
    // Each of the 384 vec2 has a comma inside, but only 383 separate them: a trailing comma would
    // not be valid in a GLSL array constructor.
    EXPECT_EQ(std::count(out.begin(), out.end(), ','), 384 + 383);
}

}  // namespace
