// Every text the decompiler produces compiles: the edge-case fixtures and seeded random programs,
// inside the smallest wrapper that declares what the text relies on.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pica_vertex_fixtures.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/pica_random_program.h"

namespace {

using namespace tavro_test::pica;
using namespace pica_vertex_test;

std::string Wrap(const std::string& text) {
    std::string source = "#version 450\n"
                         "layout(std140, set = 0, binding = 0) uniform PicaVertexUniforms {\n"
                         "    uint b;\n    int flip_viewport;\n    uvec4 i[4];\n    vec4 f[96];\n} uniforms;\n";
    for (int n = 0; n < 16; ++n) source += fmt::format("vec4 pica_input{0};\nvec4 pica_output{0};\n", n);
    source += text;
    source += "void main() {\n    exec_shader();\n    gl_Position = pica_output0;\n}\n";
    return source;
}

std::vector<std::pair<std::string, ProgramBuilder>> EdgeCasePrograms() {
    std::vector<std::pair<std::string, ProgramBuilder>> programs;
    const Condition x{true, true, 2};
    {
        ProgramBuilder p;
        // Words 20 to 22 are called, and word 20 ends the program only if its condition holds. The
        // callee may thus end or return, and its caller has to test which.
        p.Put(0, Flow(Op::Call, 20, 3));
        p.Put(1, Flow(Op::End));
        p.Put(20, FlowOnCondition(Op::Callc, x, 30, 1));
        p.Put(30, Flow(Op::End));
        programs.emplace_back("callc of an ending subroutine", p);
    }
    {
        ProgramBuilder p;
        p.Put(0, FlowOnCondition(Op::Ifc, {false, true, 0}, 2, 1));
        p.Put(1, Flow(Op::End));
        p.Put(2, Flow(Op::End));
        programs.emplace_back("ifc with both branches ending", p);
    }
    {
        ProgramBuilder p;
        // Word 3 lies in the if body made of words 2 and 3, so the jump enters a body that is also
        // run through the if.
        p.Put(0, FlowOnCondition(Op::Jmpc, x, 3, 0));
        p.Put(1, FlowOnBool(Op::Ifu, 0, 4, 0));
        p.Put(4, Flow(Op::End));
        programs.emplace_back("jump label inside an if body", p);
    }
    {
        ProgramBuilder p;
        p.Put(0, Flow(Op::Call, 10, 3));
        p.Put(1, Flow(Op::End));
        p.Put(11, FlowOnBool(Op::Jmpu, 0, 10, 1));
        programs.emplace_back("backward jmpu to the range start", p);
    }
    {
        ProgramBuilder p;
        // LoopOn names the integer uniform and the last word of the body: the outer body is words
        // 1 and 2, the inner one word 2. Address 3 makes the mov index the uniforms by the loop
        // counter.
        p.Put(0, LoopOn(1, 2));
        p.Put(1, LoopOn(2, 2));
        p.Put(2, Arith(Op::Mov, Out(0), Uni(3), 0, p.Descriptor({}), 3));
        p.Put(3, Flow(Op::End));
        programs.emplace_back("nested loops with the loop counter", p);
    }
    {
        ProgramBuilder p;
        const std::uint32_t all = p.Descriptor({});
        const std::uint32_t x_only = p.Descriptor({.mask = "x", .src1 = "wzyx", .negate1 = true});
        std::uint32_t at = 0;
        for (Op op : {Op::Add, Op::Dp3, Op::Dp4, Op::Dph, Op::Ex2, Op::Lg2, Op::Mul, Op::Sge, Op::Slt, Op::Flr,
                      Op::Max, Op::Min, Op::Rcp, Op::Rsq, Op::Mova, Op::Mov}) {
            // Address 0 reads the uniform directly, while 1 to 3 add address_registers x, y or z.
            // Odd addresses take the full mask, even ones the x mask with source 1 reversed and
            // negated.
            for (std::uint32_t address = 0; address < 4; ++address) {
                p.Put(at++, Arith(op, Tmp(1), Uni(10), Tmp(2), address % 2 ? all : x_only, address));
            }
        }
        for (Op op : {Op::Dphi, Op::Sgei, Op::Slti}) p.Put(at++, Arith(op, Out(3), In(1), Uni(95), all, 2));
        p.Put(at++, MultiplyAdd(false, Tmp(0), In(0), Uni(5), Tmp(1), all, 1));
        p.Put(at++, MultiplyAdd(true, Tmp(0), In(0), Tmp(1), Uni(5), x_only, 3));
        p.Put(at++, Compare(0, 0, Uni(1), Tmp(1), all));
        // Unequal operations give one statement per component, where the equal pair above gives a
        // single vector comparison.
        p.Put(at++, Compare(4, 3, Uni(1), Tmp(1), all, 1));
        p.Put(at++, Flow(Op::End));
        programs.emplace_back("every translated opcode", p);
    }
    return programs;
}

void ExpectDecompiledCompiles(const std::string& what, const std::string& text) {
    // ASSERT needs a function returning void and leaves only this one, so the caller's loop goes
    // on with the next program.
    ASSERT_FALSE(text.empty()) << what;
    const tavro_test::GlslangValidatorResult result =
        tavro_test::RunGlslangValidator(Wrap(text), tavro_test::GlslStage::Vertex);
    EXPECT_EQ(result.exit_code, 0) << what << "\n" << result.output << "\n" << text;
}

TEST(PicaVertexDecompilerGlsl, EdgeCaseFixturesCompile) {
    for (const auto& [what, program] : EdgeCasePrograms()) {
        for (bool sanitize : {false, true}) ExpectDecompiledCompiles(what, Decompile(program, 0, sanitize));
    }
}

TEST(PicaVertexDecompilerGlsl, RandomProgramsCompile) {
    int decompiled = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const RandomProgram random =
            MakeRandomProgram(seed, {.jumps = true, .approximate_ops = true, .statements = 50, .subroutines = 5});
        // Even seeds are sanitised, odd ones are not. An empty text is skipped here and shows up
        // in the count after the loop.
        const std::string text = Decompile(random.builder, random.entry_point, seed % 2 == 0);
        if (text.empty()) continue;
        ++decompiled;
        ExpectDecompiledCompiles(fmt::format("seed {}", seed), text);
    }
    // The generator builds programs that always end and never recurse: none is refused.
    EXPECT_EQ(decompiled, 40);
}

}  // namespace
