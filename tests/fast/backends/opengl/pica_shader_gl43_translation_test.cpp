/*
 * Checks the textual rewriting of canonical Vulkan GLSL into OpenGL GLSL 4.30, first on short
 * strings and then on generated programs. Two table-driven tests call the translator alone: one
 * compares the whole output with the expected text, the other compares the refusal message and
 * requires empty output. The last test runs under an OpenGL fixture: it validates generated
 * shaders before and after translation, then links each translated fragment shader with one shared
 * translated vertex shader. That vertex shader is made first, so a failure to generate or
 * translate it ends the test before the fragment cases run.
 */
#include "fast/backends/opengl/pica_shader_gl43_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fragment_shader_fixtures.h"
#include "ogl_test_support.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using Fast::Renderer3ds::TranslatePicaShaderToOpenGl43;

// Both depth statements expect pica_position.z between -w and 0. Vulkan clips z to 0..w and OpenGL
// by default to -w..w, so the translated formula doubles the range and shifts it. At z = 0 the
// Vulkan statement gives 0 and the OpenGL one -w, both near; at z = -w both give w, the far plane.
constexpr std::string_view kVulkanDepth =
    "gl_Position = vec4(pica_position.x, pica_position.y, -pica_position.z, pica_position.w);";
constexpr std::string_view kOpenGlDepth =
    "gl_Position = vec4(pica_position.x, pica_position.y, -2.0 * pica_position.z - pica_position.w, "
    "pica_position.w);";

// Whole outputs are compared, so a row also pins what must stay as it was: blanks left outside a
// removed list, identifiers that merely contain the keyword, and a second depth statement. The
// translator matches text and does not parse GLSL, which is why the row with a commented-out
// layout expects it to be rewritten as well.
TEST(TranslatePicaShaderToOpenGl43, RewritesTheVersionQualifiersAndDepth) {
    struct Case {
        const char* name;
        std::string source;
        std::string expected;
    };
    const std::string depth(kVulkanDepth);
    const std::string glDepth(kOpenGlDepth);
    const Case cases[] = {
        {"version only", "#version 450", "#version 430"},
        {"blanks around the version", "  #version 450 \t\nvoid main() {}\n", "#version 430\nvoid main() {}\n"},
        {"set zero dropped from a list", "#version 450\nlayout(set = 0, binding = 2) uniform B { int x; };\n",
         "#version 430\nlayout(binding = 2) uniform B { int x; };\n"},
        {"a list of set zero alone vanishes", "#version 450\nlayout(set=0) uniform B { int x; };\n",
         "#version 430\n uniform B { int x; };\n"},
        {"blanks inside the list", "#version 450\nlayout( std140 , set = 0 ,  binding = 1 ) uniform B;\n",
         "#version 430\nlayout(std140, binding = 1) uniform B;\n"},
        {"set zero in capitals", "#version 450\nlayout(SET = 0, location=1) in vec4 a;\n",
         "#version 430\nlayout(location=1) in vec4 a;\n"},
        {"empty items dropped", "#version 450\nlayout(location = 1,,) in vec4 a;\n",
         "#version 430\nlayout(location = 1) in vec4 a;\n"},
        {"blank before the parenthesis removed", "#version 450\nlayout  (location = 0) out vec4 c;\n",
         "#version 430\nlayout(location = 0) out vec4 c;\n"},
        {"identifiers containing the word", "#version 450\nint mylayout(int x);\nint layout_x;\nint layouts;\n",
         "#version 430\nint mylayout(int x);\nint layout_x;\nint layouts;\n"},
        {"an identifier ending the text", "#version 450\nint mylayout", "#version 430\nint mylayout"},
        {"comments are rewritten too", "#version 450\n// layout(set=0, binding=3)\n",
         "#version 430\n// layout(binding=3)\n"},
        {"combined samplers pass", "#version 450\nlayout(set=0,binding=1) uniform sampler2D t;\n",
         "#version 430\nlayout(binding=1) uniform sampler2D t;\n"},
        {"only the first depth statement", "#version 450\n" + depth + "\n" + depth + "\n",
         "#version 430\n" + glDepth + "\n" + depth + "\n"},
        {"no depth statement", "#version 450\ngl_Position = pica_position;\n",
         "#version 430\ngl_Position = pica_position;\n"},
    };
    for (const Case& c : cases) {
        // Both strings start with old content, so a success has to replace the output and also
        // clear the error text; appending to either would show up in the comparisons.
        std::string out = "stale";
        std::string error = "stale";
        EXPECT_TRUE(TranslatePicaShaderToOpenGl43(c.source, out, &error)) << c.name << ": " << error;
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(error, "") << c.name;
    }
    std::string out;
    // The error pointer is optional, on success here and on refusal in the next test.
    EXPECT_TRUE(TranslatePicaShaderToOpenGl43("#version 450\n", out, nullptr));
    EXPECT_EQ(out, "#version 430\n");
}

// The messages are matched exactly, so rewording one in the translator means changing it here. The
// version rows show that the first line itself must be the bare 4.5 directive: a profile word
// after it or an empty line before it is refused.
TEST(TranslatePicaShaderToOpenGl43, RefusesWhatOpenGlCannotTakeAndLeavesNoText) {
    struct Case {
        const char* name;
        std::string_view source;
        const char* message;
    };
    constexpr const char* kVersion = "canonical PICA shader is not GLSL 4.5";
    constexpr const char* kNoList = "GLSL layout keyword has no qualifier list";
    constexpr const char* kSet = "OpenGL PICA shaders require descriptor set zero";
    constexpr const char* kPush = "Vulkan push constants are not part of the canonical OpenGL path";
    const Case cases[] = {
        {"empty", "", kVersion},
        {"GLSL 4.3 already", "#version 430\n", kVersion},
        {"a profile word", "#version 450 core\n", kVersion},
        {"version on the second line", "\n#version 450\n", kVersion},
        {"separate texture", "#version 450\nuniform texture2D t;\n",
         "separate Vulkan texture/sampler declarations are unsupported"},
        {"separate sampler", "#version 450\nuniform sampler s;\n",
         "separate Vulkan texture/sampler declarations are unsupported"},
        {"keyword without a list", "#version 450\nlayout in vec4 a;\n", kNoList},
        {"keyword ending the text", "#version 450\nlayout", kNoList},
        {"keyword and blanks ending the text", "#version 450\nlayout  ", kNoList},
        {"unterminated list", "#version 450\nlayout(location = 0 in vec4 a;\n",
         "GLSL layout qualifier list is unterminated"},
        {"set one", "#version 450\nlayout(set = 1, binding = 0) uniform B;\n", kSet},
        {"set ten", "#version 450\nlayout(set=10) uniform B;\n", kSet},
        {"push constants", "#version 450\nlayout(push_constant) uniform P;\n", kPush},
        {"push constants in capitals", "#version 450\nlayout(std430, PUSH_Constant) uniform P;\n", kPush},
    };
    for (const Case& c : cases) {
        // The stale text proves that a refusal empties the output, so a caller that ignores the
        // result cannot go on with an earlier shader.
        std::string out = "stale";
        std::string error;
        EXPECT_FALSE(TranslatePicaShaderToOpenGl43(c.source, out, &error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(out, "") << c.name;
        EXPECT_FALSE(TranslatePicaShaderToOpenGl43(c.source, out, nullptr)) << c.name;
    }
}

// Generated programs of the kinds the draw path meets: the canonical text is valid Vulkan GLSL, the
// translated one valid OpenGL GLSL 4.30, and the pair compiles and links on Mesa.
class TranslatedGeneratedPrograms : public ogl_test::OglTest {};

TEST_F(TranslatedGeneratedPrograms, ValidateBeforeAndAfterAndLinkOnMesa) {
    using fragment_shader_test::Fixture;
    namespace Lighting = Fast::Tavro::PicaLightingRegister;
    struct Case {
        const char* name;
        void (*build)(Fixture&);
    };
    const Case cases[] = {
        {"plain", [](Fixture& f) { f.PassThrough(0); }},
        {"textured",
         [](Fixture& f) {
             f.EnableUnit(0);
             f.PassThrough(3);
         }},
        {"lighting table",
         [](Fixture& f) {
             f.PassThrough(1);
             f.Reg(Lighting::kEnable) = 1;
             f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
             // The expression clears bit 16 of the first constant and then sets bits 8 to 15:
             // 0xFF7B0000 becomes 0xFF7A0000 and finally 0xFF7AFF00.
             f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
             f.Reg(Lighting::Light(0, Lighting::kLightConfig)) = 1;
             f.AttachLightingLuts();
         }},
        {"shadow mode",
         [](Fixture& f) {
             f.PassThrough(0);
             // The generator is handed both the packet and the decoded state, so the mode is put
             // into the register and into the state field; setting one alone would describe a draw
             // that contradicts itself.
             f.Reg(0x100) = 3;
             f.state.fragment_operation_mode = 3;
         }},
        {"fog",
         [](Fixture& f) {
             f.PassThrough(0);
             f.Reg(0x0E0) = 5;
         }},
    };

    pica_vertex_test::VertexDraw vertexDraw = pica_vertex_test::PassThroughDraw();
    TavroNativeGame::TavroPicaGeneratedVertexShader vertex;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(vertexDraw.packet, vertexDraw.decoded, vertex, &error))
        << error;
    // If the generator changes its depth line, the translator's exact text match finds nothing to
    // replace. This check stops the test at that cause, before the OpenGL text is examined.
    ASSERT_NE(vertex.source.find(kVulkanDepth), std::string::npos);
    std::string vertexGl;
    ASSERT_TRUE(TranslatePicaShaderToOpenGl43(vertex.source, vertexGl, &error)) << error;
    EXPECT_NE(vertexGl.find(kOpenGlDepth), std::string::npos);
    const auto before = tavro_test::RunGlslangValidator(vertex.source, tavro_test::GlslStage::Vertex);
    EXPECT_EQ(before.exit_code, 0) << before.output;
    const auto after = tavro_test::RunGlslangValidatorForOpenGl(vertexGl, tavro_test::GlslStage::Vertex);
    EXPECT_EQ(after.exit_code, 0) << after.output << "\n" << vertexGl;

    for (const Case& c : cases) {
        Fixture f;
        c.build(f);
        TavroNativeGame::TavroPicaGeneratedFragmentShader fragment;
        ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(
            *f.packet, f.state, fragment, &error, TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
            TavroNativeGame::TavroPicaTevMode::Specialized))
            << c.name << ": " << error;
        const auto canonical = tavro_test::RunGlslangValidator(fragment.source, tavro_test::GlslStage::Fragment);
        EXPECT_EQ(canonical.exit_code, 0) << c.name << ": " << canonical.output;
        std::string fragmentGl;
        ASSERT_TRUE(TranslatePicaShaderToOpenGl43(fragment.source, fragmentGl, &error)) << c.name << ": " << error;
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test.
        EXPECT_EQ(fragmentGl.rfind("#version 430\n", 0), 0u) << c.name;
        EXPECT_EQ(fragmentGl.find("set="), std::string::npos) << c.name;
        const auto translated = tavro_test::RunGlslangValidatorForOpenGl(fragmentGl, tavro_test::GlslStage::Fragment);
        EXPECT_EQ(translated.exit_code, 0) << c.name << ": " << translated.output;
        // Linking also checks that the two stages agree on their interface, which the validator
        // runs cannot show because each sees one stage. The fixture's OpenGL context has to be
        // current here. Deleting program 0 after a failed link is harmless, since OpenGL ignores
        // that name.
        const GLuint program = ogl_test::CompileProgram(vertexGl.c_str(), fragmentGl.c_str());
        EXPECT_NE(program, 0u) << c.name;
        glDeleteProgram(program);
    }
}

}  // namespace
