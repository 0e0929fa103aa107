/*
 * Checks the functions that turn combiner field values into GLSL expression text. Check compares
 * text and flag for a table of values and gathers the texts in the fixture's two vectors; the
 * first test then joins these into one fragment shader that a GLSL compiler must accept. The other
 * two tests pin how source strings are inserted and how the flag behaves over a run of calls.
 */
#include "tavro_native/shader/fragment/tev_expressions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavro_test/glsl_compiler.h"

namespace {

namespace Tev = TavroNativeGame::TevExpressions;

struct Text {
    std::uint32_t value;
    const char* text;  // nullptr: unsupported
};

// Each entry is checked for its text and its effect on the flag, and collected for the compile check.
class TevExpressionsTest : public ::testing::Test {
protected:
    // Build takes a field value and the flag and returns the text. The neutral text must have the
    // same GLSL type as the table's other texts, because it is gathered with them.
    template <typename Build>
    void Check(const char* what, const std::vector<Text>& table, const char* neutral, Build build,
               std::vector<std::string>& compiled) {
        for (const Text& entry : table) {
            // Starts as true for each entry, since the builders do not set it back and one
            // unsupported value would otherwise fail the entries after it.
            bool ok = true;
            const std::string text = build(entry.value, ok);
            if (entry.text == nullptr) {
                EXPECT_EQ(text, neutral) << what << " " << entry.value;
                EXPECT_FALSE(ok) << what << " " << entry.value;
            } else {
                EXPECT_EQ(text, entry.text) << what << " " << entry.value;
                EXPECT_TRUE(ok) << what << " " << entry.value;
            }
            // Fallback texts are gathered too, so the shader also proves that an unsupported value
            // still yields valid GLSL.
            compiled.push_back(text);
        }
    }

    std::vector<std::string> colours_;
    std::vector<std::string> alphas_;
};

TEST_F(TevExpressionsTest, TextsOfEveryFieldValueCompileInsideAClamp) {
    // 16 is the first value that needs a fifth bit; it must give the fallback, not wrap round to
    // the text of 0.
    Check("colour modifier",
          {{0, "s.rgb"},
           {1, "(vec3(1.0) - s.rgb)"},
           {2, "s.aaa"},
           {3, "(vec3(1.0) - s.aaa)"},
           {4, "s.rrr"},
           {5, "(vec3(1.0) - s.rrr)"},
           {6, nullptr},
           {7, nullptr},
           {8, "s.ggg"},
           {9, "(vec3(1.0) - s.ggg)"},
           {10, nullptr},
           {11, nullptr},
           {12, "s.bbb"},
           {13, "(vec3(1.0) - s.bbb)"},
           {14, nullptr},
           {15, nullptr},
           {16, nullptr}},
          "vec3(0.0)", [](std::uint32_t m, bool& ok) { return Tev::ColorModifier("s", m, ok); }, colours_);
    Check("alpha modifier",
          {{0, "s.a"},
           {1, "(1.0 - s.a)"},
           {2, "s.r"},
           {3, "(1.0 - s.r)"},
           {4, "s.g"},
           {5, "(1.0 - s.g)"},
           {6, "s.b"},
           {7, "(1.0 - s.b)"},
           {8, nullptr},
           {15, nullptr}},
          "0.0", [](std::uint32_t m, bool& ok) { return Tev::AlphaModifier("s", m, ok); }, alphas_);
    Check("colour operation",
          {{0, "a3"},
           {1, "a3 * b3"},
           {2, "a3 + b3"},
           {3, "a3 + b3 - vec3(0.5)"},
           {4, "mix(b3, a3, c3)"},
           {5, "a3 - b3"},
           {6, "vec3(dot(a3 - vec3(0.5), b3 - vec3(0.5)) * 4.0)"},
           {7, "vec3(dot(a3 - vec3(0.5), b3 - vec3(0.5)) * 4.0)"},
           {8, "fma(a3, b3, c3)"},
           {9, "min(a3 + b3, vec3(1.0)) * c3"},
           {10, nullptr},
           {15, nullptr}},
          "vec3(0.0)", [](std::uint32_t op, bool& ok) { return Tev::ColorOperation(op, "a3", "b3", "c3", ok); },
          colours_);
    Check("alpha operation",
          {{0, "a1"},
           {1, "a1 * b1"},
           {2, "a1 + b1"},
           {3, "a1 + b1 - 0.5"},
           {4, "mix(b1, a1, c1)"},
           {5, "a1 - b1"},
           {6, nullptr},
           {7, nullptr},
           {8, "fma(a1, b1, c1)"},
           {9, "min(a1 + b1, 1.0) * c1"},
           {10, nullptr}},
          "0.0", [](std::uint32_t op, bool& ok) { return Tev::AlphaOperation(op, "a1", "b1", "c1", ok); }, alphas_);

    // The names declared in main are those passed to the builders above; renaming one on either
    // side stops the shader compiling.
    std::string shader = R"(#version 450
layout(location = 0) out vec4 result;
void main() {
    vec4 s = vec4(0.25, 0.5, 0.75, 1.0);
    vec3 a3 = s.rgb, b3 = s.gbr, c3 = s.brg;
    float a1 = s.r, b1 = s.g, c1 = s.b;
    vec3 colour = vec3(0.0);
    float alpha = 0.0;
)";
    // The vec3 bounds make a text of the wrong type fail: clamp has no overload for a float value
    // with vec3 bounds.
    for (const std::string& text : colours_) shader += "    colour += clamp(" + text + ", vec3(0.0), vec3(1.0));\n";
    for (const std::string& text : alphas_) shader += "    alpha += clamp(" + text + ", 0.0, 1.0);\n";
    shader += "    result = vec4(colour, alpha);\n}\n";
    const tavro_test::GlslangValidatorResult compiled =
        tavro_test::RunGlslangValidator(shader, tavro_test::GlslStage::Fragment);
    EXPECT_EQ(compiled.exit_code, 0) << compiled.output << shader;
}

TEST_F(TevExpressionsTest, SourcesAreInsertedVerbatim) {
    bool ok = true;
    EXPECT_EQ(Tev::ColorModifier("combiner_output", 1, ok), "(vec3(1.0) - combiner_output.rgb)");
    // The component is appended straight to the source, so a call such as texture(t, uv) works as
    // well as a variable name.
    EXPECT_EQ(Tev::AlphaModifier("texture(t, uv)", 3, ok), "(1.0 - texture(t, uv).r)");
    // Interpolate takes B, A, C, so C = 1 selects A.
    EXPECT_EQ(Tev::ColorOperation(4, "(vec3(1.0) - x.rgb)", "y.rgb", "z.aaa", ok),
              "mix(y.rgb, (vec3(1.0) - x.rgb), z.aaa)");
    EXPECT_TRUE(ok);
}

TEST_F(TevExpressionsTest, TheFlagIsOnlyEverCleared) {
    bool ok = true;
    Tev::AlphaModifier("s", 8, ok);
    EXPECT_FALSE(ok);
    // Supported values after a failure leave the flag cleared.
    EXPECT_EQ(Tev::ColorModifier("s", 0, ok), "s.rgb");
    EXPECT_EQ(Tev::ColorOperation(1, "a", "b", "c", ok), "a * b");
    EXPECT_EQ(Tev::AlphaOperation(0, "a", "b", "c", ok), "a");
    // Three supported calls later the flag is still false, so a caller can pass one flag through
    // many calls and test it once at the end.
    EXPECT_FALSE(ok);
}

}  // namespace
