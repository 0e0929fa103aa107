// The single-word matchers the hook-layout recognisers are built from.

#include <gtest/gtest.h>

#include "tavro_native/shader/vertex/pica_vertex_program_patterns.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace tavro_test::pica;
using namespace pica_vertex_test;

TEST(PicaVertexProgramPatterns, OnlyUsableArithmeticWordsDecode) {
    ProgramBuilder p;
    const std::uint32_t all = p.Descriptor({});
    p.Put(0, Arith(Op::Mul, Tmp(1), Uni(4), In(2), all));
    p.Put(1, MultiplyAdd(false, Tmp(1), In(0), Uni(1), Tmp(2), all));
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
    const auto inverted = DecodeArithmeticInstruction(draw.packet, 5);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(inverted->source1, In(3));
    EXPECT_EQ(inverted->source2, Uni(7));
}

TEST(PicaVertexProgramPatterns, InnermostEnclosingUniformBranchWins) {
    ProgramBuilder p;
    p.Put(0, FlowOnBool(Op::Ifu, 3, 20, 0));
    p.Put(2, FlowOnBool(Op::Ifu, 9, 10, 0));
    p.Put(4, FlowOnBool(Op::Ifu, 11, 5, 0));  // ends before position 6
    const VertexDraw draw = MakeDraw(p, 30);
    EXPECT_EQ(FindEnclosingBooleanUniform(draw.packet, 6, 0), 9);
    EXPECT_EQ(FindEnclosingBooleanUniform(draw.packet, 12, 0), 3);
    EXPECT_EQ(FindEnclosingBooleanUniform(draw.packet, 6, 3), std::nullopt);
    EXPECT_EQ(FindEnclosingBooleanUniform(draw.packet, 3, 3), std::nullopt);

    const auto branch = DecodeUniformBranch(draw.packet, 2);
    ASSERT_TRUE(branch);
    EXPECT_EQ(branch->then_begin, 3u);
    EXPECT_EQ(branch->then_end, 10u);
    EXPECT_EQ(branch->boolean_uniform, 9);
}

TEST(PicaVertexProgramPatterns, ScalarAndFeedMatchersNeedOneSharedSelector) {
    ProgramBuilder p;
    p.Put(0, Arith(Op::Mul, Tmp(5), Uni(20), In(2), p.Descriptor({.mask = "xy", .src2 = "zzxx"})));
    p.Put(1, Arith(Op::Mul, Tmp(5), Uni(20), In(2), p.Descriptor({.mask = "xy", .src2 = "zyxx"})));
    p.Put(2, Arith(Op::Mul, Tmp(5), Uni(20), In(2), p.Descriptor({.mask = "xy", .src2 = "zzxx", .negate2 = true})));
    p.Put(3, Arith(Op::Mov, Tmp(1), Uni(33), 0, p.Descriptor({.mask = "zw", .src1 = "xxww"})));
    const VertexDraw draw = MakeDraw(p, 4);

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
    EXPECT_FALSE(DecodeScalarUniform(*move, 2));
    EXPECT_EQ(DecodeEqualUniformComparison(draw.packet, 0, kPicaNoTemporary), std::nullopt);
}

}  // namespace
