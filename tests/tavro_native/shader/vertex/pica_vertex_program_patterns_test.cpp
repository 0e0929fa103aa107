// The single-word matchers the hook-layout recognisers are built from.

#include <gtest/gtest.h>

#include "tavro_native/shader/vertex/pica_vertex_program_patterns.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace tavro_test::pica;
using namespace pica_vertex_test;

// The draw holds six words and one descriptor, so a word can be refused for three reasons: it is
// no plain arithmetic instruction (the multiply-add at 1 and the end at 3), its descriptor index
// is too high (word 2), or its offset lies outside the program (6).
TEST(PicaVertexProgramPatterns, OnlyUsableArithmeticWordsDecode) {
    ProgramBuilder p;
    const std::uint32_t all = p.Descriptor({});
    p.Put(0, Arith(Op::Mul, Tmp(1), Uni(4), In(2), all));
    p.Put(1, MultiplyAdd(false, Tmp(1), In(0), Uni(1), Tmp(2), all));
    // Descriptor index 5 against a descriptor count of 1. The opcode and operands equal those of
    // word 0, so the index alone makes this word fail.
    p.Put(2, Arith(Op::Mul, Tmp(1), Uni(4), In(2), 5));  // descriptor beyond the count
    p.Put(3, Flow(Op::End));
    p.Put(4, Compare(1, 3, Uni(2), Tmp(3), all));
    p.Put(5, Arith(Op::Dphi, Tmp(1), In(3), Uni(7), all));
    const VertexDraw draw = MakeDraw(p, 6, 1);

    const auto mul = DecodeArithmeticInstruction(draw.packet, 0);
    ASSERT_TRUE(mul);
    EXPECT_EQ(mul->source1, Uni(4));
    EXPECT_EQ(mul->source2, In(2));
    EXPECT_TRUE(mul->has_second_source);
    for (std::uint64_t offset : {1, 2, 3, 6}) EXPECT_FALSE(DecodeArithmeticInstruction(draw.packet, offset)) << offset;
    const auto compare = DecodeArithmeticInstruction(draw.packet, 4);
    ASSERT_TRUE(compare);
    EXPECT_EQ(compare->opcode, 0x2Eu);  // both compare opcodes read as one
    // The inverted form has the uniform as its second operand. The decoder must hand the operands
    // back in that order, input first, and not swap them into the usual uniform-first order.
    const auto inverted = DecodeArithmeticInstruction(draw.packet, 5);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(inverted->source1, In(3));
    EXPECT_EQ(inverted->source2, Uni(7));
}

// The branches cover words 1 to 19 (boolean 3), 3 to 9 (boolean 9) and nothing (boolean 11, whose
// target is the next word). Position 6 lies in the first two and takes the nearer one, while
// position 12 is left with the outer one.
TEST(PicaVertexProgramPatterns, InnermostEnclosingUniformBranchWins) {
    ProgramBuilder p;
    p.Put(0, FlowOnBool(Op::Ifu, 3, 20, 0));
    p.Put(2, FlowOnBool(Op::Ifu, 9, 10, 0));
    p.Put(4, FlowOnBool(Op::Ifu, 11, 5, 0));  // ends before position 6
    const VertexDraw draw = MakeDraw(p, 30);
    EXPECT_EQ(FindEnclosingBooleanUniform(draw.packet, 6, 0), 9);
    EXPECT_EQ(FindEnclosingBooleanUniform(draw.packet, 12, 0), 3);
    // The last argument is the first word searched for a branch. From 3 on there is just the
    // branch at word 4, which is over before position 6, so the branches at 0 and 2 no longer
    // count.
    EXPECT_EQ(FindEnclosingBooleanUniform(draw.packet, 6, 3), std::nullopt);
    // Position and search start coincide, which leaves no word to look at.
    EXPECT_EQ(FindEnclosingBooleanUniform(draw.packet, 3, 3), std::nullopt);

    // The body starts at the word after the branch, 2 + 1 = 3, and ends before the branch target,
    // 10.
    const auto branch = DecodeUniformBranch(draw.packet, 2);
    ASSERT_TRUE(branch);
    EXPECT_EQ(branch->then_begin, 3u);
    EXPECT_EQ(branch->then_end, 10u);
    EXPECT_EQ(branch->boolean_uniform, 9);
}

// A matcher may report one selector only if the written components read the same source component.
// With mask "xy", "zzxx" gives z twice and fits, "zyxx" gives z and y and is refused, and a
// negated source is refused even though its selector is shared.
TEST(PicaVertexProgramPatterns, ScalarAndFeedMatchersNeedOneSharedSelector) {
    ProgramBuilder p;
    p.Put(0, Arith(Op::Mul, Tmp(5), Uni(20), In(2), p.Descriptor({.mask = "xy", .src2 = "zzxx"})));
    p.Put(1, Arith(Op::Mul, Tmp(5), Uni(20), In(2), p.Descriptor({.mask = "xy", .src2 = "zyxx"})));
    p.Put(2, Arith(Op::Mul, Tmp(5), Uni(20), In(2), p.Descriptor({.mask = "xy", .src2 = "zzxx", .negate2 = true})));
    // The move writes z and w, so just the last two letters of "xxww" matter. Both are w, which
    // gives selector 3; the two x letters belong to components that are not written.
    p.Put(3, Arith(Op::Mov, Tmp(1), Uni(33), 0, p.Descriptor({.mask = "zw", .src1 = "xxww"})));
    const VertexDraw draw = MakeDraw(p, 4);

    // The last argument is the temporary the multiply has to write. Selector 2 stands for z, and
    // components 0x3 has the bits of x and y set.
    const auto feed = DecodeInputMultiplyFeed(draw.packet, 0, 5);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->input, 2);
    EXPECT_EQ(feed->selector, 2);
    EXPECT_EQ(feed->components, 0x3);
    EXPECT_FALSE(DecodeInputMultiplyFeed(draw.packet, 0, 6));
    EXPECT_FALSE(DecodeInputMultiplyFeed(draw.packet, 1, 5));
    EXPECT_FALSE(DecodeInputMultiplyFeed(draw.packet, 2, 5));

    const auto move = DecodeArithmeticInstruction(draw.packet, 3);
    ASSERT_TRUE(move);
    const auto scalar = DecodeScalarUniform(*move, 1);
    ASSERT_TRUE(scalar);
    EXPECT_EQ(scalar->uniform, 33);
    EXPECT_EQ(scalar->selector, 3);
    // The second operand of the move is no uniform, so asking for source 2 yields nothing.
    EXPECT_FALSE(DecodeScalarUniform(*move, 2));
    // Word 0 is a multiply, so there is no comparison to report.
    EXPECT_EQ(DecodeEqualUniformComparison(draw.packet, 0, kPicaNoTemporary), std::nullopt);
}

// Three dp4 rows at `start` writing x, y, z of `dest` from uniforms base.. and `source`.
void PutChain(ProgramBuilder& p, std::uint32_t start, std::uint32_t dest, std::uint32_t base, std::uint32_t source) {
    const char* masks[] = {"x", "y", "z"};
    for (std::uint32_t row = 0; row < 3; ++row) {
        // Every row needs a descriptor of its own because the write mask lives there. With base 10
        // the rows write x from c10, y from c11 and z from c12.
        p.Put(start + row, Arith(Op::Dp4, dest, Uni(base + row), source, p.Descriptor({.mask = masks[row]})));
    }
}

// Repeating a chain is harmless, but two chains that fill the same temporary from different
// uniforms leave no single answer, so the search gives none instead of picking one.
TEST(PicaVertexProgramPatterns, TwoChainsWithDifferentBasesMakeTheMemberAbsent) {
    // The clip chain reads temporary 3, so view rows must write temporary 3 from a temporary.
    DotMatrixChain clip;
    clip.source = Tmp(3);
    struct Case {
        const char* name;
        std::uint32_t second_base;  // 0: no second chain
        bool found;
    };
    const Case cases[] = {{"one chain", 0, true}, {"the same chain twice", 10, true}, {"another base", 20, false}};
    for (const Case& c : cases) {
        ProgramBuilder p;
        PutChain(p, 0, Tmp(3), 10, Tmp(4));
        // Fills word 3, so the first chain takes words 0 to 2 and the second takes 4 to 6.
        p.Put(3, Flow(Op::Nop));
        if (c.second_base != 0) PutChain(p, 4, Tmp(3), c.second_base, Tmp(4));
        const VertexDraw draw = MakeDraw(p, 8);
        const auto view = FindConsistentViewRows(draw.packet, clip);
        // This has to be an ASSERT: the checks below dereference the result.
        ASSERT_EQ(view.has_value(), c.found) << c.name;
        if (!c.found) continue;
        // Also holds when the same chain occurs again at word 4: the first occurrence is the one
        // reported.
        EXPECT_EQ(view->start, 0u) << c.name;
        EXPECT_EQ(view->base, 10) << c.name;
        EXPECT_EQ(view->destination, Tmp(3)) << c.name;
        EXPECT_EQ(view->source, Tmp(4)) << c.name;
    }
}

// Operator 0 means equal. A nonzero operator on either component is enough to refuse the word, and
// {2, 2} shows that two matching operators do not help if they are not equality.
TEST(PicaVertexProgramPatterns, OnlyAnEqualityCompareOnBothComponentsIsAnEqualComparison) {
    struct Case {
        std::uint32_t op_x, op_y;
        bool equal;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {2, 2, false}, {5, 0, false}, {0, 4, false}};
    for (const Case& c : cases) {
        ProgramBuilder p;
        // In "zyxw" the x comparison reads z and the y comparison reads y, hence the selectors 2
        // and 1 expected below.
        p.Put(0, Compare(c.op_x, c.op_y, Uni(7), Tmp(2), p.Descriptor({.src1 = "zyxw"})));
        const VertexDraw draw = MakeDraw(p, 1);
        const auto compare = DecodeEqualUniformComparison(draw.packet, 0, 2);
        ASSERT_EQ(compare.has_value(), c.equal) << c.op_x << " " << c.op_y;
        if (!c.equal) continue;
        EXPECT_EQ(compare->uniform, 7);
        EXPECT_EQ(compare->selector_x, 2);
        EXPECT_EQ(compare->selector_y, 1);
        EXPECT_FALSE(DecodeEqualUniformComparison(draw.packet, 0, 3)) << "another temporary";
    }
}

// A match needs an "ifc", the combination that requires both flags, and the two reference bits
// exactly as asked for. Words 1 and 2 differ from word 0 in one property each, so a missing check
// shows up in its own row.
TEST(PicaVertexProgramPatterns, ConditionalBranchNeedsAllOfItsReferenceBits) {
    ProgramBuilder p;
    p.Put(0, FlowOnCondition(Op::Ifc, {.ref_x = true, .ref_y = false, .combination = 1}, 4, 0));
    p.Put(1, FlowOnCondition(Op::Ifc, {.ref_x = true, .ref_y = false, .combination = 0}, 4, 0));
    p.Put(2, FlowOnCondition(Op::Jmpc, {.ref_x = true, .ref_y = false, .combination = 1}, 4, 0));
    p.Put(3, FlowOnCondition(Op::Ifc, {.ref_x = false, .ref_y = true, .combination = 1}, 4, 0));
    const VertexDraw draw = MakeDraw(p, 4);
    struct Case {
        std::uint64_t offset;
        bool x, y, branch;
    };
    // The first four rows try word 0, whose bits are x true and y false, against the four possible
    // pairs; one of them may match.
    const Case cases[] = {
        {0, true, false, true},  {0, false, false, false}, {0, true, true, false}, {0, false, true, false},
        {1, true, false, false},  // "or"
        {2, true, false, false},  // not "ifc"
        {3, false, true, true},  {3, true, false, false},
        {4, true, false, false},  // beyond the program
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsConditionalBranch(draw.packet, c.offset, c.x, c.y), c.branch)
            << c.offset << " " << c.x << " " << c.y;
    }
}

TEST(PicaVertexProgramPatterns, CoordinateSourceRouteIsTheFirstFittingMultiplyInTheRange) {
    ProgramBuilder p;
    // Covers words 1 to 11 with boolean 5, the one a route found inside must carry.
    p.Put(0, FlowOnBool(Op::Ifu, 5, 12, 0));
    // Reads the input's y into x: skipped.
    p.Put(1, Arith(Op::Mul, Tmp(6), Uni(30), In(4), p.Descriptor({.mask = "xy", .src1 = "yyxx", .src2 = "yxzw"})));
    p.Put(2, Arith(Op::Mov, Tmp(6), Uni(31), 0, p.Descriptor({.mask = "zw", .src1 = "xxzz"})));
    p.Put(3, Arith(Op::Mul, Tmp(6), Uni(30), In(4), p.Descriptor({.mask = "xy", .src1 = "yyxx"})));
    p.Put(4, Arith(Op::Mov, Tmp(6), Uni(31), 0, p.Descriptor({.mask = "zw", .src1 = "xxzz"})));
    // The same multiply whose z and w come into another temporary.
    p.Put(5, Arith(Op::Mul, Tmp(8), Uni(40), In(5), p.Descriptor({.mask = "xy", .src1 = "wwxx"})));
    p.Put(6, Arith(Op::Mov, Tmp(9), Uni(41), 0, p.Descriptor({.mask = "zw", .src1 = "xxzz"})));
    const VertexDraw draw = MakeDraw(p, 13);

    // Word 1 is passed over and word 3 taken: it scales input 4 by c30.y, giving selector 1. The
    // move at word 4 then broadcasts c31.z into z and w of the same temporary, giving selector 2.
    const auto route = DecodeCoordinateSourceRoute(draw.packet, 0, 12, 6);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->input, 4);
    EXPECT_EQ(route->scale_uniform, 30);
    EXPECT_EQ(route->scale_selector, 1);
    EXPECT_EQ(route->boolean_uniform, 5);
    EXPECT_EQ(route->zw_uniform, 31);
    EXPECT_EQ(route->zw_selector, 2);

    struct Case {
        const char* name;
        std::uint64_t first, end;
        std::uint8_t temporary;
        bool found;
    };
    // The end is exclusive for the multiply but not for its broadcast. With end 3 the multiply at
    // word 3 is out of range; with end 4 it is in, and the move at word 4 is still accepted.
    // Starting at 1 hides the branch at word 0, so the route fails for lack of a boolean.
    const Case cases[] = {
        {"the fitting multiply is the range's end", 0, 3, 6, false},
        {"its broadcast may lie at the end", 0, 4, 6, true},
        {"no enclosing uniform branch from first", 1, 12, 6, false},
        {"another temporary", 0, 12, 7, false},
        {"the broadcast writes another temporary", 0, 12, 8, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeCoordinateSourceRoute(draw.packet, c.first, c.end, c.temporary).has_value(), c.found) << c.name;
    }
}

}  // namespace
