// The generated vertex shader of a draw: its key, its text and hook offsets, its failures, the
// uniform snapshot and the previous-frame texts.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tavro_native/shader/vertex/tavro_pica_previous_scope.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/pica_random_program.h"

namespace {

using namespace TavroNativeGame;
using namespace tavro_test::pica;
using namespace pica_vertex_test;

// A failure is recorded but does not stop the caller, which goes on with the shader as the
// generator left it. Tests that dereference the temporal program therefore check it for null
// first.
TavroPicaGeneratedVertexShader Generate(const VertexDraw& draw) {
    TavroPicaGeneratedVertexShader shader;
    std::string error;
    EXPECT_TRUE(GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    return shader;
}

void ExpectSourceCompiles(const std::string& source, const std::string& what) {
    const auto result = tavro_test::RunGlslangValidator(source, tavro_test::GlslStage::Vertex);
    // Prints the validator's output and the whole source on failure, as its messages refer to
    // lines of generated text that exists nowhere else.
    EXPECT_EQ(result.exit_code, 0) << what << "\n" << result.output << "\n" << source;
}

// The offsets are positions where other code inserts text, so the test checks what stands at each
// of them and not their numbers. A change to the generated text that moves a region must move its
// offset as well.
TEST(TavroPicaVertexShader, TextCompilesAndItsOffsetsMarkTheSpliceRegions) {
    const VertexDraw draw = PassThroughDraw();
    const auto shader = Generate(draw);
    ASSERT_NE(shader.temporal_program, nullptr);
    const std::string& text = shader.source;
    ExpectSourceCompiles(text, "pass-through");

    const auto& layout = shader.temporal_program->hook_layout;
    EXPECT_TRUE(layout.ValidFor(text));
    EXPECT_EQ(layout.text_length, text.size());
    EXPECT_EQ(layout.offsets[0], layout.offsets[1]);
    // Offset 0 is where the output registers start to be declared. Offset 2 is the start of main,
    // offset 3 the place right behind its 13-character opening, and offset 4 the closing brace,
    // with nothing but a newline after it.
    EXPECT_EQ(text.compare(layout.offsets[0], 17, "vec4 pica_output0"), 0);
    EXPECT_EQ(text.compare(layout.offsets[2], 13, "void main() {"), 0);
    EXPECT_EQ(layout.offsets[3], layout.offsets[2] + 13);
    EXPECT_EQ(text.substr(layout.offsets[4]), "}\n");
    EXPECT_EQ(layout.flags, 7u);
    EXPECT_EQ(shader.temporal_program->standard_program_tag, kTavroOtherProgramTag);
    EXPECT_EQ(shader.temporal_program->standard_texture_coordinates, (std::array<bool, 3>{}));

    // The key and the identity are worked out again here by separate calls: the key from the
    // packet, the identity from the final text.
    EXPECT_EQ(shader.key, ComputeTavroPicaVertexShaderStateKey(draw.packet));
    const auto identity =
        Fast::Renderer3ds::IdentifyPicaShaderSource({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(shader.source_identity, identity);
    // Output 2 has x and y mapped to the first texture coordinate, so these are routed. No
    // register supplies the coordinate's w, so the text holds the constant 1.0 instead.
    EXPECT_NE(text.find("    pica_texcoord0 = vec2(pica_output2.x, pica_output2.y);\n"), std::string::npos);
    EXPECT_NE(text.find("    pica_texcoord0_w = 1.0;\n"), std::string::npos);
}

// Whoever fills the uniform buffer relies on these offsets. The two leading words end at byte 8,
// the integer vectors align up to 16 and take 64 bytes, and the 96 float vectors run from 80 to
// 1616.
TEST(TavroPicaVertexShader, UniformBlockReflectsTheStd140Layout) {
    const auto shader = Generate(PassThroughDraw());
    const auto result = tavro_test::RunGlslangValidator(shader.source, tavro_test::GlslStage::Vertex,
                                                        {"-q", "--reflect-all-block-variables"});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // The comma after the number is part of the match; without it, "offset 8" style prefixes would
    // also fit longer numbers. The last entry describes the block itself, which has a size but no
    // offset.
    for (const char* expected : {"PicaVertexUniforms.b: offset 0,", "PicaVertexUniforms.flip_viewport: offset 4,",
                                 "PicaVertexUniforms.i: offset 16,", "PicaVertexUniforms.f: offset 80,",
                                 "PicaVertexUniforms: offset -1, type ffffffff, size 1616"}) {
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
    }
}

TEST(TavroPicaVertexShader, PreviousTextsCompileBesideTheCurrentOnes) {
    const auto shader = Generate(PassThroughDraw());
    const auto& temporal = *shader.temporal_program;
    const auto& layout = temporal.hook_layout;
    ASSERT_FALSE(temporal.previous_declarations.empty());
    ASSERT_FALSE(temporal.previous_body.empty());
    EXPECT_NE(temporal.previous_declarations.find("bool exec_shader_previous()"), std::string::npos);
    EXPECT_NE(temporal.previous_body.find("uniforms_previous.flip_viewport"), std::string::npos);

    // The variant builder's shape: a previous uniform block, both programs, the previous body first.
    const std::string& text = shader.source;
    // The split is at the first output declaration, so the version line and the current uniform
    // block stay in front of what is inserted.
    std::string wrapped = text.substr(0, layout.offsets[0]);
    wrapped +=
        "layout(set=0,binding=5,std140) uniform PicaPreviousVertexUniforms {\n    uint b;\n    int flip_viewport;\n"
        "    uvec4 i[4];\n    vec4 f[96];\n} uniforms_previous;\n";
    // Has to follow the previous block, since the renamed code refers to uniforms_previous. That
    // instance name also keeps the block's b, i and f apart from the current ones.
    wrapped += temporal.previous_declarations;
    // Takes the current declarations up to and including the opening of main, so the previous body
    // lands as the first thing inside it.
    wrapped += text.substr(layout.offsets[0], layout.offsets[3] - layout.offsets[0]);
    // The extra braces give the previous body its own scope, so a local variable in it cannot
    // clash with one of the same name in the current body that follows.
    wrapped += "{" + temporal.previous_body + "}";
    wrapped += text.substr(layout.offsets[3]);
    ExpectSourceCompiles(wrapped, "previous wrapper");
}

// The layout records which surface outputs the program maps (an unmapped one reads as 1.0), so that the
// fragment guides know whether the quaternion and the view vector describe the surface.
TEST(TavroPicaVertexShader, TheLayoutSaysWhetherTheQuaternionAndTheViewVectorAreMapped) {
    namespace Flag = Fast::Renderer3ds::PicaVertexHookFlag;
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> second;  // the semantics of output register 1
        std::array<std::uint8_t, 4> third;   // and of output register 2
        bool quaternion;
        bool view;
        const char* line;
    };
    // The quaternion counts as mapped when its four components, semantics 4 to 7, are there. The
    // third row has three of them: the text routes those and fills in 1.0 for w, but the flag
    // stays clear. The view vector needs 18, 19 and 20, and its row may leave the register's w at
    // 31.
    const Case cases[] = {
        {"colour and coordinates", {8, 9, 10, 11}, {12, 13, 31, 31}, false, false,
         "    pica_normquat = vec4(1.0, 1.0, 1.0, 1.0);\n"},
        {"quaternion and view", {4, 5, 6, 7}, {18, 19, 20, 31}, true, true,
         "    pica_normquat = vec4(pica_output1.x, pica_output1.y, pica_output1.z, pica_output1.w);\n"},
        {"three quaternion components", {4, 5, 6, 31}, {18, 19, 20, 31}, false, true,
         "    pica_normquat = vec4(pica_output1.x, pica_output1.y, pica_output1.z, 1.0);\n"},
        {"view alone", {8, 9, 10, 11}, {18, 19, 20, 31}, false, true, "    pica_normquat = vec4(1.0, 1.0, 1.0, 1.0);\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VertexDraw draw = PassThroughDraw();
        // Replaces the colour and texture coordinate maps of the pass-through draw; register 0
        // keeps the position.
        draw.SetOutputMap(1, c.second[0], c.second[1], c.second[2], c.second[3]);
        draw.SetOutputMap(2, c.third[0], c.third[1], c.third[2], c.third[3]);
        const auto shader = Generate(draw);
        ASSERT_NE(shader.temporal_program, nullptr);
        const std::uint32_t flags = shader.temporal_program->hook_layout.flags;
        EXPECT_EQ((flags & Flag::kNormalQuaternion) != 0, c.quaternion);
        EXPECT_EQ((flags & Flag::kViewVector) != 0, c.view);
        EXPECT_NE(shader.source.find(c.line), std::string::npos) << shader.source;
    }
}

// Seeds are fixed, so a failing program can be made again from the seed in the message. Even seeds
// allow jumps and odd ones do not, which gives six programs of each sort.
TEST(TavroPicaVertexShader, RandomDecompilableProgramsGiveValidShaders) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        const RandomProgram random = MakeRandomProgram(seed, {.jumps = seed % 2 == 0});
        VertexDraw draw = MakeDraw(random.builder, kTavroPicaShaderWordCount, kTavroPicaShaderWordCount);
        draw.SetEntryPoint(static_cast<std::uint16_t>(random.entry_point));
        draw.SetOutputMask(0xF);
        draw.SetOutputMap(0, 0, 1, 2, 3);
        draw.SetOutputMap(1, 8, 9, 10, 11);
        // The view vector is split across two registers: 18 sits in w of register 2, while 19 and
        // 20 are x and y of register 3. The flag checked below must therefore be gathered over the
        // maps and not found in a single one.
        draw.SetOutputMap(2, 12, 13, 16, 18);
        draw.SetOutputMap(3, 19, 20, 22, 23);
        const auto shader = Generate(draw);
        ExpectSourceCompiles(shader.source, fmt::format("seed {}", seed));
        ASSERT_NE(shader.temporal_program, nullptr);
        EXPECT_TRUE(shader.temporal_program->hook_layout.flags & Fast::Renderer3ds::PicaVertexHookFlag::kViewVector);
    }
}

// A refusal has to leave a message and an emptied result. The first four rows fail the range
// checks on lengths and entry point; the last passes them and fails when its first word is
// decoded.
TEST(TavroPicaVertexShader, RefusedProgramsReportWhy) {
    struct Case {
        const char* what;
        std::uint64_t length;
        std::uint64_t descriptors;
        std::uint16_t entry;
        bool undecodable;
        const char* message;
    };
    // The entry point must be below the program length: with four words, 3 would be the last valid
    // one and 4 is refused.
    const Case cases[] = {
        {"empty program", 0, 4, 0, false, "PICA vertex program or entrypoint is invalid"},
        {"program too long", 4097, 4, 0, false, "PICA vertex program or entrypoint is invalid"},
        {"too many descriptors", 4, 4097, 0, false, "PICA vertex program or entrypoint is invalid"},
        {"entry point at the length", 4, 4, 4, false, "PICA vertex program or entrypoint is invalid"},
        {"unknown opcode", 4, 4, 0, true, "PICA vertex program could not be decompiled"},
    };
    for (const Case& c : cases) {
        VertexDraw draw = PassThroughDraw();
        draw.packet.vertex_shader.program_word_count = c.length;
        draw.packet.vertex_shader.swizzle_word_count = c.descriptors;
        draw.SetEntryPoint(c.entry);
        if (c.undecodable) draw.packet.vertex_shader.program[0] = RawOpcode(0x07);
        TavroPicaGeneratedVertexShader shader;
        // Leftovers from an earlier use, put there so that the checks below can tell a cleared
        // result from an untouched one.
        shader.key = 5;
        shader.source = "stale";
        std::string error;
        EXPECT_FALSE(GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(shader.key, 0u) << c.what;
        EXPECT_TRUE(shader.source.empty()) << c.what;
        EXPECT_EQ(shader.temporal_program, nullptr) << c.what;
        // The message is optional, so a refusal with a null error pointer must return false in the
        // same way and not write through it.
        EXPECT_FALSE(GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, nullptr)) << c.what;
    }
}

// The key has to change with whatever shapes the text and stay put for values that are merely
// uploaded as uniforms. Equal keys must mean equal text.
TEST(TavroPicaVertexShader, KeyCoversTheProgramStateButNotItsUniforms) {
    const VertexDraw base = PassThroughDraw();
    const std::uint64_t base_key = ComputeTavroPicaVertexShaderStateKey(base.packet);
    const std::string base_text = Generate(base).source;

    struct Change {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(VertexDraw&);
        bool changes_key;
    };
    // The pass-through draw has 4 words and 64 descriptors, so word 40 and descriptor 100 are
    // outside the counted part and must not matter. Going from 4 to 5 words changes the key
    // although no word was edited. The entries that use ^= flip a bit, so they make a difference
    // whatever the value was before.
    const Change changes[] = {
        {"float uniform", [](VertexDraw& d) { d.packet.vertex_shader.float_uniforms[3][1] = 2.0f; }, false},
        {"integer uniform", [](VertexDraw& d) { d.packet.vertex_shader.integer_uniforms[1][2] = 7; }, false},
        {"boolean uniform", [](VertexDraw& d) { d.packet.vertex_shader.boolean_uniforms[4] = true; }, false},
        {"unkeyed register", [](VertexDraw& d) { d.packet.registers[0x57] = 1; }, false},
        {"word beyond the length", [](VertexDraw& d) { d.packet.vertex_shader.program[40] = 0x12345678; }, false},
        {"descriptor beyond the count", [](VertexDraw& d) { d.packet.vertex_shader.swizzles[100] = 0x12345678; },
         false},
        {"word below the length", [](VertexDraw& d) { d.packet.vertex_shader.program[3] ^= 1; }, true},
        {"descriptor below the count", [](VertexDraw& d) { d.packet.vertex_shader.swizzles[0] ^= 0x10; }, true},
        {"program length", [](VertexDraw& d) { d.packet.vertex_shader.program_word_count = 5; }, true},
        {"attribute count", [](VertexDraw& d) { d.packet.registers[0x4F] = 3; }, true},
        {"output map 0", [](VertexDraw& d) { d.packet.registers[0x50] ^= 1; }, true},
        {"output map 6", [](VertexDraw& d) { d.packet.registers[0x56] = 1; }, true},
        {"entry point register", [](VertexDraw& d) { d.packet.registers[0x2BA] = 1; }, true},
        {"output mask register", [](VertexDraw& d) { d.packet.registers[0x2BD] = 1; }, true},
        {"geometry-stage register", [](VertexDraw& d) { d.packet.registers[0x229] = 2; }, true},
    };
    for (const Change& change : changes) {
        // Starts from a fresh draw, so that a row shows the effect of its own change and not of
        // those before it.
        VertexDraw draw = PassThroughDraw();
        change.apply(draw);
        EXPECT_EQ(ComputeTavroPicaVertexShaderStateKey(draw.packet) != base_key, change.changes_key) << change.what;
    }

    // A call into words beyond the length decompiles them as zero, so changing them cannot change the text.
    ProgramBuilder calling;
    // The call goes to words 40 and 41, while the program is declared to have just two words.
    calling.Put(0, Flow(Op::Call, 40, 2));
    calling.Put(1, Flow(Op::End));
    VertexDraw first = MakeDraw(calling, 2);
    VertexDraw second = MakeDraw(calling, 2);
    // Written straight into the packet, leaving the word count at 2. The two packets now differ in
    // memory, but not in the part that counts.
    second.packet.vertex_shader.program[40] = Arith(Op::Mov, Out(0), In(3), 0, 0);
    EXPECT_EQ(ComputeTavroPicaVertexShaderStateKey(first.packet), ComputeTavroPicaVertexShaderStateKey(second.packet));
    EXPECT_EQ(Generate(first).source, Generate(second).source);
    // Generates the first draw once more after the other programs, which shows that no state
    // carries over from one call to the next.
    EXPECT_EQ(Generate(base).source, base_text);
}

// Uses the ends of the ranges, booleans 0 and 15 and the last float vector, where an error in a
// loop bound would show.
TEST(TavroPicaVertexShader, UniformSnapshotCopiesTheDrawsUniforms) {
    VertexDraw draw = PassThroughDraw();
    auto& uniforms = draw.packet.vertex_shader;
    uniforms.boolean_uniforms[0] = true;
    uniforms.boolean_uniforms[15] = true;
    uniforms.integer_uniforms[2] = {0x01, 0x80, 0xFF, 0x07};
    uniforms.float_uniforms[95] = {1.0f, -2.0f, 0.5f, 8.0f};
    const TavroPicaVertexUniformState state = BuildTavroPicaVertexUniformState(draw.packet);
    // Boolean n becomes bit n: 0x0001 for the first and 0x8000 for the last give 0x8001.
    EXPECT_EQ(state.boolean_mask, 0x8001u);
    // 0x80 and 0xFF have the top bit of a byte set. They must be widened without sign, so that
    // 0xFF stays 255 and does not become 0xFFFFFFFF.
    EXPECT_EQ(state.integer_uniforms[2], (std::array<std::uint32_t, 4>{0x01, 0x80, 0xFF, 0x07}));
    EXPECT_EQ(state.integer_uniforms[1], (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(state.float_uniforms[95], uniforms.float_uniforms[95]);

    // The image lines up with the block's b, i and f once flip_viewport's word is inserted.
    std::uint8_t bytes[sizeof state];
    std::memcpy(bytes, &state, sizeof state);
    std::uint32_t integer_z = 0;
    // The mask takes 4 bytes, two integer vectors of 16 bytes come before number 2, and z is 8
    // bytes into it, which is byte 44.
    std::memcpy(&integer_z, bytes + 4 + 2 * 16 + 8, 4);
    EXPECT_EQ(integer_z, 0xFFu);

    const auto shader = Generate(draw);
    // The generated shader must carry the same snapshot byte for byte, so filling it by another
    // route than the builder would be noticed here.
    EXPECT_EQ(std::memcmp(&shader.uniforms, &state, sizeof state), 0);
}

// The previous program is compiled next to the current one, so the registers and functions of both
// need different names. A name is renamed as a whole or not at all: my_uniforms and uniforms2
// contain a known name but stay as they are, and case counts, as Uniforms shows.
TEST(TavroPicaPreviousScope, SuffixesWholeEmulatorStateIdentifiers) {
    // The suffix goes behind the full identifier, digits included, so reg_tmp12 turns into
    // reg_tmp12_previous. Member names after a dot are left alone. Stage inputs and the final
    // outputs such as gl_Position and pica_normquat keep their names, while pica_position and the
    // raw primary colour are renamed.
    const std::pair<const char*, const char*> cases[] = {
        {"reg_tmp3 = reg_tmp12;", "reg_tmp3_previous = reg_tmp12_previous;"},
        {"bool sub_10_20() {", "bool sub_10_20_previous() {"},
        {"uniforms.f[3]", "uniforms_previous.f[3]"},
        {"my_uniforms + uniforms2 + uniformsx", "my_uniforms + uniforms2 + uniformsx"},
        {"pica_output4.x = pica_normquat.y;", "pica_output4_previous.x = pica_normquat.y;"},
        {"gl_Position = pica_primary_color;", "gl_Position = pica_primary_color;"},
        {"exec_shader(); sanitize_mul(a, b)", "exec_shader_previous(); sanitize_mul_previous(a, b)"},
        {"conditional_code.x && address_registers.y", "conditional_code_previous.x && address_registers_previous.y"},
        {"get_offset_register(5, 1)", "get_offset_register_previous(5, 1)"},
        {"pica_ndc_z = pica_position.z;", "pica_ndc_z_previous = pica_position_previous.z;"},
        {"pica_raw_primary_color", "pica_raw_primary_color_previous"},
        {"1.0e-5 + 0.000001 + 12u", "1.0e-5 + 0.000001 + 12u"},
        {"jmp_to = 4u; loop0_i", "jmp_to = 4u; loop0_i"},
        {"pica_input1 + Uniforms", "pica_input1 + Uniforms"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(PreviousScopedSource(input), expected) << input;
}

}  // namespace
