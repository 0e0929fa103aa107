// Exact texts of the vertex-program decompiler and its refusals.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pica_vertex_fixtures.h"
#include "tavro_native/shader/vertex/pica_control_flow.h"

namespace {

using namespace tavro_test::pica;
using namespace pica_vertex_test;
namespace glsl = Pica::Shader::Generator::GLSL;

// The last number picks the test: 0 any, 1 all, 2 x alone, 3 y alone. The two flags are the values
// that x and y are compared with, so this one holds when conditional_code.x is true.
constexpr Condition kX{true, true, 2};

// The opcode sits in the top six bits of the word. The generated text shows this name in the
// comment before each instruction.
std::string glsl_name(std::uint32_t word) { return std::string(nihstro::OpCode::GetInfo(word >> 26).name); }

std::string Indent(const std::string& lines) {
    std::string out;
    // Each line, the last included, must end with a line break: without one, find gives npos, end
    // + 1 wraps to 0 and the loop starts over. An empty text stays empty, which the cases without
    // a statement rely on.
    std::size_t at = 0;
    while (at < lines.size()) {
        const std::size_t end = lines.find('\n', at);
        out += "    " + lines.substr(at, end + 1 - at);
        at = end + 1;
    }
    return out;
}

std::string Temporaries() {
    std::string text;
    for (int i = 0; i < 16; ++i) text += fmt::format("vec4 reg_tmp{} = vec4(0.0, 0.0, 0.0, 1.0);\n", i);
    return text;
}

TEST(PicaVertexDecompilerText, SingleEndIsTheWholeProgram) {
    ProgramBuilder program;
    program.Put(5, Flow(Op::End));
    // A function is named after its first word and the word after its last, and the main range
    // runs to 4096. In get_offset_register an offset outside -128 to 127 counts as 0, and the sum
    // wraps to seven bits: base 90 with offset 10 gives 100, thus vec4(1.0), while base 4 with
    // offset 200 reads f[4]. The call in exec_shader needs no test of its result, since a program
    // that might not end is refused.
    const std::string expected = "vec4 get_offset_register(int base_index, int offset) {\n"
                                 "    int fixed_offset = offset >= -128 && offset <= 127 ? offset : 0;\n"
                                 "    uint index = uint((base_index + fixed_offset) & 0x7F);\n"
                                 "    return index < 96u ? uniforms.f[index] : vec4(1.0);\n"
                                 "}\n\n"
                                 "bvec2 conditional_code = bvec2(false);\n"
                                 "ivec3 address_registers = ivec3(0);\n" +
                                 Temporaries() +
                                 "\n"
                                 "bool sub_5_4096();\n"
                                 "\n"
                                 "bool exec_shader() {\n"
                                 "    sub_5_4096();\n"
                                 "    return true;\n"
                                 "}\n\n"
                                 "bool sub_5_4096() {\n"
                                 "    // 5: end\n"
                                 "    return true;\n"
                                 "}\n\n";
    EXPECT_EQ(Decompile(program, 5), expected);

    const std::string sanitized = Decompile(program, 5, true);
    // Where the product is NaN but neither factor is, as for 0 times infinity, the inner mix picks
    // 0.0. A NaN factor keeps the NaN.
    const std::string sanitize_function =
        "vec4 sanitize_mul(vec4 lhs, vec4 rhs) {\n"
        "    vec4 product = lhs * rhs;\n"
        "    return mix(product, mix(mix(vec4(0.0), product, isnan(rhs)), product, isnan(lhs)), isnan(product));\n"
        "}\n\n";
    EXPECT_EQ(sanitized, sanitize_function + expected);
}

TEST(PicaVertexDecompilerText, ConditionalCallOfAnEndingSubroutine) {
    ProgramBuilder program;
    program.Put(0, Flow(Op::Call, 20, 3));
    program.Put(1, Flow(Op::End));
    program.Put(20, FlowOnCondition(Op::Callc, kX, 30, 1));
    program.Put(21, Flow(Op::Nop));
    program.Put(22, Flow(Op::Nop));
    program.Put(30, Flow(Op::End));
    const std::string text = Decompile(program);
    // The callee ends the program on one path only, so its result is tested and a true is passed
    // up. Otherwise control comes back and goes on at word 1.
    EXPECT_EQ(FunctionText(text, "sub_0_4096"),
              "bool sub_0_4096() {\n"
              "    // 0: call\n"
              "    {\n"
              "        if (sub_20_23()) { return true; }\n"
              "    }\n"
              "    // 1: end\n"
              "    return true;\n"
              "}\n");
    // The subroutine at word 30 always ends, so its result needs no test and return true follows
    // at once. The final return false tells the caller to go on.
    EXPECT_EQ(FunctionText(text, "sub_20_23"),
              "bool sub_20_23() {\n"
              "    // 20: callc\n"
              "    if (conditional_code.x) {\n"
              "        sub_30_31();\n"
              "        return true;\n"
              "    }\n"
              "    // 21: nop\n"
              "    // 22: nop\n"
              "    return false;\n"
              "}\n");
    // Declarations follow the (entry, return) order.
    EXPECT_NE(text.find("bool sub_0_4096();\nbool sub_20_23();\nbool sub_30_31();\n"), std::string::npos);
}

TEST(PicaVertexDecompilerText, IfWithBothBranchesEndingStopsTheRange) {
    ProgramBuilder program;
    // The if body is word 1; the else body starts at word 2 and is one word long. The condition
    // wants x false or y true.
    program.Put(0, FlowOnCondition(Op::Ifc, {false, true, 0}, 2, 1));
    program.Put(1, Flow(Op::End));
    program.Put(2, Flow(Op::End));
    const std::string text = Decompile(program);
    // Both branches return, so nothing follows the if: word 2 is not written a second time and
    // there is no closing return.
    EXPECT_EQ(FunctionText(text, "sub_0_4096"),
              "bool sub_0_4096() {\n"
              "    // 0: ifc\n"
              "    if (any(bvec2(!conditional_code.x, conditional_code.y))) {\n"
              "        sub_1_2();\n"
              "        return true;\n"
              "    } else {\n"
              "        sub_2_3();\n"
              "        return true;\n"
              "    }\n"
              "}\n");
}

TEST(PicaVertexDecompilerText, JumpLabelInsideAnIfBodyGetsACaseOfItsOwn) {
    ProgramBuilder program;
    program.Put(0, FlowOnCondition(Op::Jmpc, kX, 3, 0));
    program.Put(1, FlowOnBool(Op::Ifu, 0, 4, 0));
    program.Put(2, Flow(Op::Nop));
    program.Put(3, Flow(Op::Nop));
    program.Put(4, Flow(Op::End));
    const std::string text = Decompile(program);
    // A range with jump targets becomes a switch in a loop: a jump sets jmp_to and breaks out of
    // the switch, and the loop enters it again at the new case. Word 3 belongs to the if body,
    // which runs as sub_2_4, and is written again as case 3 for the jump. After the if the text
    // therefore goes to 4, or word 3 could run twice. With x true the path is 0, 3, 4, where case
    // 3 falls through.
    EXPECT_EQ(FunctionText(text, "sub_0_4096"),
              "bool sub_0_4096() {\n"
              "    uint jmp_to = 0u;\n"
              "    while (true) {\n"
              "        switch (jmp_to) {\n"
              "        case 0u: {\n"
              "            // 0: jmpc\n"
              "            if (conditional_code.x) {\n"
              "                { jmp_to = 3u; break; }\n"
              "            }\n"
              "            // 1: ifu\n"
              "            if ((uniforms.b & 1u) != 0u) {\n"
              "                sub_2_4();\n"
              "            }\n"
              "            { jmp_to = 4u; break; }\n"
              "        }\n"
              "        case 3u: {\n"
              "            // 3: nop\n"
              "        }\n"
              "        case 4u: {\n"
              "            // 4: end\n"
              "            return true;\n"
              "        }\n"
              "        default: return false;\n"
              "        }\n"
              "    }\n"
              "    return false;\n"
              "}\n");
}

// A range that another range's analysis already walked still knows its own jumps.
TEST(PicaVertexDecompilerText, SharedRangeKeepsItsJumpLabels) {
    ProgramBuilder program;
    // This call covers words 10 to 13 and the next one words 11 to 13, so walking the first range
    // passes through the whole second one. The label at 13 must still be recorded for sub_11_14,
    // or its jump would have no case to go to.
    program.Put(0, Flow(Op::Call, 10, 4));
    program.Put(1, Flow(Op::Call, 11, 3));
    program.Put(2, Flow(Op::End));
    program.Put(10, FlowOnCondition(Op::Jmpc, kX, 11, 0));
    // The final 1 inverts the test: the jump is taken when boolean 2 is false, checked with the
    // mask 1 << 2 = 4.
    program.Put(11, FlowOnBool(Op::Jmpu, 2, 13, 1));
    program.Put(12, Flow(Op::Nop));
    program.Put(13, Flow(Op::Nop));
    const std::string text = Decompile(program);
    const std::string shared = FunctionText(text, "sub_11_14");
    EXPECT_NE(shared.find("uint jmp_to = 11u;"), std::string::npos) << shared;
    EXPECT_NE(shared.find("if ((uniforms.b & 4u) == 0u) {"), std::string::npos) << shared;
    EXPECT_NE(shared.find("case 13u: {"), std::string::npos) << shared;
}

TEST(PicaVertexDecompilerText, InstructionStatements) {
    struct Case {
        const char* what;
        std::uint32_t word;
        Operands operands;
        bool sanitize;
        std::string expected;
    };
    // Address numbers 1, 2 and 3 read as address_registers x, y and z. A dot product is a single
    // number, so it is widened to the mask: vec2 for xw, vec4 for all four, bare for y. An empty
    // mask drops the statement together with its guard, because a guard left alone would take the
    // next statement as its body.
    const Case cases[] = {
        {"cmp with operation 6 emits only its comment", Compare(6, 0, Tmp(0), Tmp(1), 0), {}, false, ""},
        {"cmp with operation 7 for y", Compare(0, 7, Tmp(0), Tmp(1), 0), {}, false, ""},
        {"zero destination mask", Arith(Op::Add, Tmp(0), Tmp(1), Tmp(2), 0), {.mask = ""}, false, ""},
        {"mova with the x mask", Arith(Op::Mova, 0, Uni(16), 0, 0), {.mask = "x"}, false,
         "address_registers.x = (ivec2(uniforms.f[16].xyzw)).x;\n"},
        {"mova with both masks", Arith(Op::Mova, 0, Uni(16), 0, 0), {.mask = "xyzw"}, false,
         "address_registers.xy = ivec2(uniforms.f[16].xyzw);\n"},
        {"dp3 with all four mask bits", Arith(Op::Dp3, Tmp(1), In(0), Tmp(2), 0), {}, false,
         "reg_tmp1.xyzw = vec4(dot(vec3(pica_input0.xyzw), vec3(reg_tmp2.xyzw)));\n"},
        {"dp4 sanitised to one component", Arith(Op::Dp4, Out(2), In(0), Tmp(2), 0), {.mask = "y"}, true,
         "pica_output2.y = dot(sanitize_mul(pica_input0.xyzw, reg_tmp2.xyzw), vec4(1.0));\n"},
        {"dphi puts w = 1 on source 1", Arith(Op::Dphi, Tmp(0), Tmp(1), Uni(3), 0), {.mask = "xw"}, false,
         "reg_tmp0.xw = vec2(dot(vec4(reg_tmp1.xyzw.xyz, 1.0), uniforms.f[3].xyzw));\n"},
        {"relative source 1 in the normal form", Arith(Op::Mov, Out(0), Uni(4), Tmp(0), 0, 1),
         {.mask = "xyzw", .src1 = "wzyx", .negate1 = true}, false,
         "pica_output0.xyzw = -get_offset_register(4, address_registers.x).wzyx;\n"},
        {"relative source 2 in the inverted form", Arith(Op::Sgei, Tmp(3), Tmp(1), Uni(90), 0, 3),
         {.mask = "xz"}, false,
         "reg_tmp3.xz = (vec4(greaterThanEqual(reg_tmp1.xyzw, get_offset_register(90, address_registers.z).xyzw))).xz;\n"},
        {"relative source 3 of madi", MultiplyAdd(true, Tmp(4), In(1), Tmp(2), Uni(7), 0, 2), {.src3 = "xxxx"}, true,
         "reg_tmp4.xyzw = sanitize_mul(pica_input1.xyzw, reg_tmp2.xyzw) + get_offset_register(7, address_registers.y).xxxx;\n"},
        {"relative source 2 of mad", MultiplyAdd(false, Out(1), In(1), Uni(9), Tmp(2), 0, 1), {}, false,
         "pica_output1.xyzw = pica_input1.xyzw * get_offset_register(9, address_registers.x).xyzw + reg_tmp2.xyzw;\n"},
        {"rcp guard", Arith(Op::Rcp, Tmp(0), Tmp(1), 0, 0), {.mask = "x"}, false,
         "if (reg_tmp1.xyzw.x != 0.0)\nreg_tmp0.x = (1.0 / reg_tmp1.xyzw.x);\n"},
        {"rsq without guard when sanitising", Arith(Op::Rsq, Tmp(0), Tmp(1), 0, 0), {}, true,
         "reg_tmp0.xyzw = vec4(inversesqrt(reg_tmp1.xyzw.x));\n"},
        {"rsq guard goes with a zero mask", Arith(Op::Rsq, Tmp(0), Tmp(1), 0, 0), {.mask = ""}, false, ""},
        {"sanitised max", Arith(Op::Max, Tmp(0), Tmp(1), Tmp(2), 0), {}, true,
         "reg_tmp0.xyzw = mix(reg_tmp2.xyzw, reg_tmp1.xyzw, greaterThan(reg_tmp1.xyzw, reg_tmp2.xyzw));\n"},
        {"cmp with equal operations", Compare(2, 2, Uni(0), Tmp(1), 0), {}, false,
         "conditional_code = lessThan(vec2(uniforms.f[0].xyzw), vec2(reg_tmp1.xyzw));\n"},
        {"cmp with two operations", Compare(5, 1, In(0), Tmp(1), 0), {.src2 = "yxwz"}, false,
         "conditional_code.x = pica_input0.xyzw.x >= reg_tmp1.yxwz.x;\n"
         "conditional_code.y = pica_input0.xyzw.y != reg_tmp1.yxwz.y;\n"},
    };
    for (const Case& c : cases) {
        ProgramBuilder program;
        // Each word in the table names descriptor 0, so this one entry sets the mask, swizzles and
        // signs for the case.
        program.swizzles[0] = c.operands.Encode();
        program.Put(0, c.word);
        program.Put(1, Flow(Op::End));
        const std::string text = Decompile(program, 0, c.sanitize);
        const std::string body = FunctionText(text, "sub_0_4096");
        const std::string name = glsl_name(c.word);
        // Comparing the whole function also shows that nothing extra is written around the
        // statement.
        EXPECT_EQ(body, "bool sub_0_4096() {\n    // 0: " + name + "\n" + Indent(c.expected) +
                            "    // 1: end\n    return true;\n}\n")
            << c.what;
    }
}

TEST(PicaVertexDecompilerText, FlowControlStatements) {
    struct Case {
        const char* what;
        std::uint32_t word;
        std::string expected;
    };
    // The callee at word 20 is a single nop and never ends the program, so the call stands bare,
    // with neither a test nor a return true. Boolean 3 is checked with the mask 1 << 3 = 8. Two
    // true flags use conditional_code as it stands, two false ones use its not().
    const Case cases[] = {
        {"callu on boolean 3", FlowOnBool(Op::Callu, 3, 20, 1), "if ((uniforms.b & 8u) != 0u) {\n    sub_20_21();\n}\n"},
        {"callc on all of both", FlowOnCondition(Op::Callc, {true, true, 1}, 20, 1),
         "if (all(conditional_code)) {\n    sub_20_21();\n}\n"},
        {"callc on any of neither", FlowOnCondition(Op::Callc, {false, false, 0}, 20, 1),
         "if (any(not(conditional_code))) {\n    sub_20_21();\n}\n"},
        {"callc on not y", FlowOnCondition(Op::Callc, {true, false, 3}, 20, 1),
         "if (!conditional_code.y) {\n    sub_20_21();\n}\n"},
    };
    for (const Case& c : cases) {
        ProgramBuilder program;
        program.Put(0, c.word);
        program.Put(1, Flow(Op::End));
        program.Put(20, Flow(Op::Nop));
        const std::string body = FunctionText(Decompile(program), "sub_0_4096");
        EXPECT_NE(body.find(Indent(c.expected)), std::string::npos) << c.what << "\n" << body;
    }

    ProgramBuilder jump;
    jump.Put(0, FlowOnBool(Op::Jmpu, 15, 1, 0));
    jump.Put(1, Flow(Op::End));
    // A jump to the very next word still makes a case and a switch, hence the deeper indentation.
    // The mask for boolean 15 is 1 << 15 = 32768.
    EXPECT_NE(FunctionText(Decompile(jump), "sub_0_4096")
                  .find("            if ((uniforms.b & 32768u) != 0u) {\n"
                        "                { jmp_to = 1u; break; }\n"
                        "            }\n"),
              std::string::npos);

    ProgramBuilder loop;
    loop.Put(0, LoopOn(2, 1));
    loop.Put(1, Flow(Op::Nop));
    loop.Put(2, Flow(Op::End));
    // The <= makes the body run once more than the x component says. With x = 2, y = 5 and z = 3
    // the passes see address_registers.z as 5, 8 and 11, and 14 is left after the loop.
    EXPECT_EQ(FunctionText(Decompile(loop), "sub_0_4096"),
              "bool sub_0_4096() {\n"
              "    // 0: loop\n"
              "    address_registers.z = int(uniforms.i[2].y);\n"
              "    for (uint loop0 = 0u; loop0 <= uniforms.i[2].x; address_registers.z += int(uniforms.i[2].z), ++loop0) {\n"
              "        sub_1_2();\n"
              "    }\n"
              "    // 2: end\n"
              "    return true;\n"
              "}\n");
}

TEST(PicaVertexDecompilerText, RefusedProgramsGiveTheEmptyText) {
    std::vector<std::pair<std::string, ProgramBuilder>> programs;
    // Each opcode stands alone in front of an end, so that it is the sole reason for the refusal.
    for (std::uint32_t opcode : {0x04u, 0x07u, 0x19u, 0x20u, 0x23u, 0x10u, 0x11u, 0x14u, 0x15u, 0x16u, 0x17u, 0x1Cu,
                                 0x1Du, 0x1Eu, 0x1Fu}) {
        ProgramBuilder program;
        program.Put(0, RawOpcode(opcode));
        program.Put(1, Flow(Op::End));
        programs.emplace_back(fmt::format("opcode {:#x}", opcode), program);
    }
    ProgramBuilder recursive;
    recursive.Put(0, Flow(Op::Call, 10, 2));
    recursive.Put(1, Flow(Op::End));
    // Words 10 and 11 form a range that calls itself, and GLSL allows no recursion.
    recursive.Put(10, Flow(Op::Call, 10, 2));
    programs.emplace_back("recursive call", recursive);
    ProgramBuilder returns;
    // With x true, word 1 ends the program; with x false, control goes on at word 2, where no end
    // is put.
    returns.Put(0, FlowOnCondition(Op::Ifc, kX, 2, 0));
    returns.Put(1, Flow(Op::End));
    returns.Put(2, Flow(Op::Nop));
    programs.emplace_back("main range that can return", returns);
    ProgramBuilder outside;
    programs.emplace_back("entry point beyond the program", outside);
    for (const auto& [what, program] : programs) {
        // The label decides the entry point, so this string must stay the same as the one the
        // program was added with.
        EXPECT_EQ(Decompile(program, what == "entry point beyond the program" ? 5000 : 0), "") << what;
    }
}

// Ranges whose end lies beyond the program stop at its last word. The words live in their own heap
// blocks here, so that a read past either array is caught.
TEST(PicaVertexDecompilerText, RangesPastTheEndStopAtTheLastWord) {
    ProgramBuilder program;
    for (std::uint32_t o = 3; o < 4096; ++o) program.Put(o, Flow(Op::Nop));
    // The call asks for words up to 4254. The function keeps that range in its name, while its
    // text stops at 4095.
    program.Put(0, Flow(Op::Call, 4000, 255));
    program.Put(1, Flow(Op::Call, 10, 1));
    program.Put(2, Flow(Op::End));
    // The if body is words 11 to 4089, and the else part asks for 200 words from 4090, again past
    // the end. The called range is word 10 alone, so sub_10_11 holds just the if and a return
    // false.
    program.Put(10, FlowOnBool(Op::Ifu, 1, 4090, 200));
    const std::vector<std::uint32_t> words(program.program.begin(), program.program.end());
    const std::vector<std::uint32_t> swizzles(program.swizzles.begin(), program.swizzles.end());
    const std::string text = glsl::DecompileProgram(glsl::ProgramWords(words.data(), 4096),
                                                    glsl::ProgramWords(swizzles.data(), 4096), 0, InputName,
                                                    OutputName, false);
    const std::string callee = FunctionText(text, "sub_4000_4255");
    EXPECT_NE(callee.find("    // 4095: nop\n    return false;\n"), std::string::npos) << callee;
    EXPECT_NE(FunctionText(text, "sub_4090_4290").find("    // 4095: nop\n    return false;\n"), std::string::npos);
    EXPECT_NE(FunctionText(text, "sub_10_11").find("    }\n    return false;\n"), std::string::npos);
    // An entry point beyond the program never reaches "end".
    EXPECT_EQ(glsl::DecompileProgram(glsl::ProgramWords(words.data(), 4096), glsl::ProgramWords(swizzles.data(), 4096),
                                     5000, InputName, OutputName, false),
              "");
}

TEST(PicaVertexDecompilerText, FailureMessages) {
    // A refusal otherwise shows only as an empty text, so the steps are taken one by one here to
    // read the reason. The analyzer hands its subroutines over to the generator, and a failure in
    // either step is caught by the same try.
    const auto message = [](const ProgramBuilder& program) -> std::string {
        try {
            glsl::ControlFlowAnalyzer analyzer(glsl::ProgramWords(program.program), 0);
            glsl::GLSLGenerator generator(analyzer.MoveSubroutines(), glsl::ProgramWords(program.program),
                                          glsl::ProgramWords(program.swizzles), 0, InputName, OutputName, false);
            generator.Generate();
        } catch (const glsl::DecompileFail& fail) {
            return fail.what();
        }
        return "accepted";
    };
    ProgramBuilder never_ends;
    never_ends.Put(0, Flow(Op::Nop));
    // No word is an end, so control runs off the last word.
    for (std::uint32_t o = 0; o < 4096; ++o) never_ends.Put(o, Arith(Op::Add, Tmp(0), Tmp(0), Tmp(0), 0));
    EXPECT_EQ(message(never_ends), "Program does not always end");

    ProgramBuilder loop_into_itself;
    loop_into_itself.Put(0, Flow(Op::Call, 10, 3));
    loop_into_itself.Put(1, Flow(Op::End));
    loop_into_itself.Put(10, Flow(Op::Nop));
    // The loop body is word 12, which calls words 10 to 12, the range that holds the loop. The
    // cycle is thus found through a loop body and not just through a direct call.
    loop_into_itself.Put(11, LoopOn(0, 12));
    loop_into_itself.Put(12, Flow(Op::Call, 10, 3));
    EXPECT_EQ(message(loop_into_itself), "Recursive function detected");

    ProgramBuilder unhandled;
    unhandled.Put(0, RawOpcode(0x07));
    unhandled.Put(1, Flow(Op::End));
    EXPECT_EQ(message(unhandled), "Unhandled instruction");

    // A backward jump to the start of its own range is no recursion.
    ProgramBuilder backward;
    backward.Put(0, Flow(Op::Call, 10, 3));
    backward.Put(1, Flow(Op::End));
    backward.Put(10, Arith(Op::Add, Tmp(0), Tmp(0), Tmp(1), 0));
    // The jump stays within one function and only sets jmp_to back to 10. Word 10 is both the
    // start of the range and a jump target, and one case serves for both.
    backward.Put(11, FlowOnBool(Op::Jmpu, 0, 10, 0));
    backward.Put(12, Flow(Op::Nop));
    EXPECT_EQ(message(backward), "accepted");
    const std::string body = FunctionText(Decompile(backward), "sub_10_13");
    EXPECT_NE(body.find("case 10u: {"), std::string::npos) << body;
    EXPECT_NE(body.find("{ jmp_to = 10u; break; }"), std::string::npos) << body;
}

}  // namespace
