// Hook layouts recognised in assembled programs: the transform chain, skinning and the lighting
// branch, and the availability rules of each sub-layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tavro_native/shader/vertex/pica_vertex_hook_recognisers.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace tavro_test::pica;
using namespace pica_vertex_test;

// Builds small PICA vertex programs word by word, wraps each in a draw and compares the
// recogniser's answer with byte arrays that can be traced back to the registers the program uses.
// Branches, calls and the later Put edits name words by number, so an instruction inserted in a
// builder shifts the targets of the tests that use it. A draw takes its program length from the
// builder's cursor, which has to stand past the last word by then. Several tests also run full
// generation to see the same layout arrive in the temporal program; the last two work on
// hand-filled layouts instead.
constexpr std::string_view kRowMasks[4] = {"x", "y", "z", "w"};

// `rows` dot products of uniforms base.. with `source` into the components of `destination`.
void EmitChain(ProgramBuilder& p, Op op, std::uint32_t destination, std::uint32_t base, std::uint32_t source, int rows,
               std::uint32_t address = 0) {
    for (int row = 0; row < rows; ++row) {
        // Row n reads uniform base + n and writes component n alone, so four rows from base 0 into
        // o0 put c0 in o0.x and c3 in o0.w. A non-zero address makes the uniform index relative,
        // which the palette subroutine needs after its Mova.
        p.Emit(Arith(op, destination, Uni(base + row), source, p.Descriptor({.mask = kRowMasks[row]}), address));
    }
}

// model r1 = c8..c10 . v0; view r0 = c4..c6 . r1; clip o0 = c0..c3 . r0; normal r2 = c8..c10 . v1.
void EmitTransform(ProgramBuilder& p) {
    // Started at word 0, the rows land at fixed places: model 0 to 2, view 3 to 5, clip 6 to 9,
    // normal 10 to 12. The misshapen cases overwrite single rows by these numbers, so order and
    // row counts must not change on their own.
    EmitChain(p, Op::Dp4, Tmp(1), 8, In(0), 3);
    EmitChain(p, Op::Dp4, Tmp(0), 4, Tmp(1), 3);
    EmitChain(p, Op::Dp4, Out(0), 0, Tmp(0), 4);
    EmitChain(p, Op::Dp3, Tmp(2), 8, In(1), 3);
}

VertexDraw PositionDraw(const ProgramBuilder& p) {
    // Here() serves as the program length, so words beyond the cursor would be left out. Mask 0x1
    // enables o0 alone, which takes map 0 and thereby semantics 0 to 3, the four position
    // components.
    VertexDraw draw = MakeDraw(p, p.Here());
    draw.SetOutputMask(0x1);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    return draw;
}

PicaVertexShaderHookLayout Recognise(const VertexDraw& draw) {
    PicaVertexShaderHookLayout layout;
    // Routing comes first because the recogniser finds the end of a chain from the register that
    // carries the semantic, not from a fixed output number.
    RecognisePicaVertexHookLayout(
        draw.packet, RoutePicaOutputSemantics(draw.packet, draw.decoded.vertex_shader_output_mask), layout);
    return layout;
}

ProgramBuilder StandardTransform() {
    ProgramBuilder p;
    EmitTransform(p);
    p.Emit(Flow(Op::End));
    return p;
}

// Skinning under "ifu" b1: its then range runs the palette subroutine once under b2 and twice
// otherwise; its else range holds the model rows.
ProgramBuilder SkinnedTransform(bool with_branches = true) {
    ProgramBuilder p;
    const std::uint32_t index_feed = p.Descriptor({.mask = "x", .src2 = "xxxx"});
    const std::uint32_t weight_feed = p.Descriptor({.mask = "w", .src2 = "xxxx"});
    const auto skin = [&] {
        // The index goes to r5.x from v2.x and the weight to r5.w from v3.x, both scaled by c20.
        // The component written tells the two feeds apart; the subroutine then loads its address
        // register from r5.x.
        p.Emit(Arith(Op::Mul, Tmp(5), Uni(20), In(2), index_feed));
        p.Emit(Arith(Op::Mul, Tmp(5), Uni(20), In(3), weight_feed));
        p.Emit(Flow(Op::Call, 40, 7));
    };
    // The targets count words: the then range is 1 to 10 and the else range is the three words 11
    // to 13, the model rows. View, clip and normal rows from word 14 on run either way. Without
    // branches, Nops hold the two places so that the other addresses stay the same.
    p.Emit(with_branches ? FlowOnBool(Op::Ifu, 1, 11, 3) : Flow(Op::Nop));
    // Under b2 the words 2 to 4 run, one palette call; otherwise the six words 5 to 10 run, two
    // calls.
    p.Emit(with_branches ? FlowOnBool(Op::Ifu, 2, 5, 6) : Flow(Op::Nop));
    skin();
    skin();
    skin();
    EmitTransform(p);
    p.Emit(Flow(Op::End));
    const std::uint32_t end = p.Here();
    p.Seek(40);
    // The subroutine must stay seven words long, one Mova, three position rows and three normal
    // rows, because the calls name 40 and 7.
    p.Emit(Arith(Op::Mova, 0, Tmp(5), 0, p.Descriptor({.mask = "x"})));
    EmitChain(p, Op::Dp4, Tmp(1), 8, Tmp(6), 3, 1);
    EmitChain(p, Op::Dp3, Tmp(7), 8, Tmp(6), 3, 1);
    // The main part ends at word 25 and the subroutine at 47. The cursor has to rest at the larger
    // of the two, or the draw's length would cut the subroutine off.
    p.Seek(std::max(end, p.Here()));
    return p;
}

TEST(PicaVertexHookLayout, StandardTransformChainIsRecognised) {
    const VertexDraw draw = PositionDraw(StandardTransform());
    const auto layout = Recognise(draw);
    // After the leading 1 come base and row count for clip (c0, 4), view (c4, 3) and model (c8,
    // 3), then the position input v0 and the normal input v1.
    EXPECT_EQ(layout.transform.bytes, (std::array<std::uint8_t, 9>{1, 0, 4, 4, 3, 8, 3, 0, 1}));
    EXPECT_TRUE(layout.transform.Available());
    EXPECT_EQ(layout.flags, PicaVertexHookFlag::kRequired | PicaVertexHookFlag::kTransform);
    EXPECT_EQ(layout.skeleton, PicaVertexSkeletonLayout::Absent());
    EXPECT_EQ(layout.surface, PicaVertexSurfaceLayout::Absent());

    // Recognition runs inside generation and lands in the temporal program.
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, nullptr));
    EXPECT_EQ(shader.temporal_program->hook_layout.transform, layout.transform);
    EXPECT_EQ(shader.temporal_program->hook_layout.flags, layout.flags);
}

TEST(PicaVertexHookLayout, MisshapenTransformsAreNotRecognised) {
    struct Case {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing; each one edits a
        // fresh standard transform, so the cases don't build on each other.
        void (*change)(ProgramBuilder&);
    };
    const Case cases[] = {
        {"negated view row",
         [](ProgramBuilder& p) {
             // Word 4 is the y row of the view matrix. Only the sign of its uniform differs from
             // the standard row, which shows that operand modifiers count as well as registers.
             p.Put(4, Arith(Op::Dp4, Tmp(0), Uni(5), Tmp(1), p.Descriptor({.mask = "y", .negate1 = true})));
         }},
        {"swizzled model row",
         [](ProgramBuilder& p) {
             p.Put(1, Arith(Op::Dp4, Tmp(1), Uni(9), In(0), p.Descriptor({.mask = "y", .src2 = "yxzw"})));
         }},
        {"two-component clip row",
         [](ProgramBuilder& p) { p.Put(6, Arith(Op::Dp4, Out(0), Uni(0), Tmp(0), p.Descriptor({.mask = "xy"}))); }},
        {"second clip matrix",
         [](ProgramBuilder& p) {
             // Word 13 held the End, so the second set of clip rows replaces it and a new End
             // follows. With two complete matrices written to o0 there is no single clip base to
             // report.
             p.Seek(13);
             EmitChain(p, Op::Dp4, Out(0), 12, Tmp(0), 4);
             p.Emit(Flow(Op::End));
         }},
        {"clip straight from an input",
         [](ProgramBuilder& p) {
             for (std::uint32_t row = 0; row < 4; ++row) {
                 p.Put(6 + row, Arith(Op::Dp4, Out(0), Uni(row), In(0), p.Descriptor({.mask = kRowMasks[row]})));
             }
         }},
        {"no normal rows", [](ProgramBuilder& p) { p.Put(10, Flow(Op::End)); }},
    };
    for (const Case& c : cases) {
        ProgramBuilder p = StandardTransform();
        c.change(p);
        const auto layout = Recognise(PositionDraw(p));
        EXPECT_EQ(layout.transform, PicaVertexTransformLayout::Absent()) << c.what;
        EXPECT_EQ(layout.flags & PicaVertexHookFlag::kTransform, 0u) << c.what;
    }

    // Position split over two registers is not one clip output.
    VertexDraw split = PositionDraw(StandardTransform());
    split.SetOutputMask(0x3);
    // Map 0 now gives o0 only x and y, while map 1 gives z and w to o1; 31 names no semantic in
    // use.
    split.SetOutputMap(0, 0, 1, 31, 31);
    split.SetOutputMap(1, 2, 3, 31, 31);
    EXPECT_EQ(Recognise(split).transform, PicaVertexTransformLayout::Absent());
}

TEST(PicaVertexHookLayout, SkinningUnderUniformBranchesGivesTheSkeleton) {
    const VertexDraw draw = PositionDraw(SkinnedTransform());
    const auto layout = Recognise(draw);
    // Traced from the program: present, choice between skinned and rigid b1, bone-count boolean
    // b2, palette base c8 with 3 rows, index input v2, weight input v3, at most 2 bones.
    EXPECT_TRUE(layout.transform.Available());
    // Bone-count boolean b2 (one call against two) raises one index selector to two bones.
    EXPECT_EQ(layout.skeleton.bytes, (std::array<std::uint8_t, 8>{1, 1, 2, 8, 3, 2, 3, 2}));
    EXPECT_EQ(layout.flags,
              PicaVertexHookFlag::kRequired | PicaVertexHookFlag::kTransform | PicaVertexHookFlag::kSkeleton);

    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    EXPECT_EQ(shader.temporal_program->hook_layout.skeleton, layout.skeleton);
}

TEST(PicaVertexHookLayout, SkinningWithoutAUniformBranchHasNoSkeleton) {
    // The same calls and model rows are there, but run in a straight line. The transform is still
    // found, so the skeleton depends on the branch and not on the palette code alone.
    const auto layout = Recognise(PositionDraw(SkinnedTransform(false)));
    EXPECT_TRUE(layout.transform.Available());
    EXPECT_EQ(layout.skeleton, PicaVertexSkeletonLayout::Absent());
    EXPECT_EQ(layout.flags & PicaVertexHookFlag::kSkeleton, 0u);
}

// The standard transform, the view-space normal r3 = c4..c6 . r2 and the lighting branch under b3
// with light directions c40, c43, c46 and the input v4 scaled by c50.y under b4.
ProgramBuilder LitTransform(int lighting_branches = 1) {
    ProgramBuilder p;
    EmitTransform(p);
    EmitChain(p, Op::Dp3, Tmp(3), 4, Tmp(2), 3);
    for (int branch = 0; branch < lighting_branches; ++branch) {
        const std::uint32_t a = p.Here();
        // The branch is exactly 13 words, a to a + 12, and a + 13 is the first word after it. With
        // one branch a is 16, so the End falls on word 29. The trailing Nop is part of this count.
        p.Emit(FlowOnBool(Op::Ifu, 3, a + 13, 0));
        p.Emit(Arith(Op::Mov, Tmp(8), Uni(30), 0, p.Descriptor({})));
        p.Emit(Arith(Op::Mov, Tmp(9), Uni(31), 0, p.Descriptor({})));
        for (std::uint32_t k = 0; k < 3; ++k) {
            p.Emit(Arith(Op::Dp3, Tmp(10), Uni(40 + 3 * k), Tmp(3),
                         p.Descriptor({.mask = kRowMasks[k], .negate1 = true})));
        }
        // The range from a + 7 up to a + 8 holds one instruction, the scaled v4 input, so b4
        // governs nothing else.
        p.Emit(FlowOnBool(Op::Ifu, 4, a + 8, 0));
        p.Emit(Arith(Op::Mul, Tmp(11), Uni(50), In(4), p.Descriptor({.src1 = "yyyy"})));
        constexpr std::string_view kLightSelectors[3] = {"wyzw", "xwzw", "xyww"};
        for (std::uint32_t k = 0; k < 3; ++k) {
            // Selector k puts the w component in place k and leaves the others alone, so light 0
            // at c40 is read as wyzw, light 1 at c43 as xwzw and light 2 at c46 as xyww.
            p.Emit(Arith(Op::Mov, Tmp(12), Uni(40 + 3 * k), 0, p.Descriptor({.src1 = kLightSelectors[k]})));
        }
        p.Emit(Compare(0, 0, Uni(60), Tmp(13), p.Descriptor({.src1 = "xxxx"})));
        p.Emit(Flow(Op::Nop));
    }
    p.Emit(Flow(Op::End));
    return p;
}

TEST(PicaVertexHookLayout, LightingBranchGivesTheSurfaceLayout) {
    const VertexDraw draw = PositionDraw(LitTransform());
    const auto layout = Recognise(draw);
    ASSERT_TRUE(layout.transform.Available());
    std::array<std::uint8_t, 27> expected;
    expected.fill(255);
    // Following the leading 3 are b3, c30, c31, b4, v4, c50 with component 1 for y, c60 with
    // component 0 for x, and the three light uniforms. The remaining 14 of the 27 bytes stay 255,
    // as this program has no skinned normals.
    const std::uint8_t lit[] = {3, 3, 30, 31, 4, 4, 50, 1, 60, 0, 40, 43, 46};
    std::copy(std::begin(lit), std::end(lit), expected.begin());
    EXPECT_EQ(layout.surface.bytes, expected);
    EXPECT_EQ(layout.flags,
              PicaVertexHookFlag::kRequired | PicaVertexHookFlag::kTransform | PicaVertexHookFlag::kSurface);
    EXPECT_EQ(layout.SurfaceProgram(), &layout.surface);

    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    EXPECT_EQ(shader.temporal_program->hook_layout.surface, layout.surface);

    // A second lighting branch is ambiguous.
    EXPECT_EQ(Recognise(PositionDraw(LitTransform(2))).surface, PicaVertexSurfaceLayout::Absent());
    // A later write to the view-space normal spoils it.
    ProgramBuilder overwritten = LitTransform();
    // The cursor stands behind the first End, so this Add becomes word 30. The layout is lost all
    // the same: writes count by their place in the program text, even past an End.
    overwritten.Emit(Arith(Op::Add, Tmp(3), Tmp(3), Tmp(3), overwritten.Descriptor({})));
    overwritten.Emit(Flow(Op::End));
    EXPECT_EQ(Recognise(PositionDraw(overwritten)).surface, PicaVertexSurfaceLayout::Absent());
}

// The texture-coordinate window: o2.xy = r4 from the feeds c20, c21 . r6, under "ifu" b5, calling
// the three routes (inputs v5, v6, v7 scaled by c14, c16, c17, z/w from c15.y under b6, b7, b8).
ProgramBuilder TextureCoordinateWindow() {
    ProgramBuilder p;
    const Condition none{false, false, 1};
    // The guarded range is words 1 to 8, up to and including the write of o2, and the End at word
    // 9 lies outside it.
    p.Emit(FlowOnBool(Op::Ifu, 5, 9, 0));
    p.Emit(Arith(Op::Mov, Tmp(7), Uni(10), 0, p.Descriptor({.mask = "xy", .src1 = "zzzz"})));
    p.Emit(Compare(0, 0, Uni(11), Tmp(7), p.Descriptor({})));
    p.Emit(FlowOnCondition(Op::Ifc, none, 6, 0));
    p.Emit(Arith(Op::Mov, Tmp(8), Uni(12), 0, p.Descriptor({.mask = "xy", .src1 = "wwww"})));
    // The call covers 14 words, 100 to 113. It sits inside the conditional range 4 to 5, while the
    // feeds at 6 and 7 read the r6 it fills.
    p.Emit(Flow(Op::Call, 100, 14));
    p.Emit(Arith(Op::Dp4, Tmp(4), Uni(20), Tmp(6), p.Descriptor({.mask = "x"})));
    p.Emit(Arith(Op::Dp4, Tmp(4), Uni(21), Tmp(6), p.Descriptor({.mask = "y"})));
    p.Emit(Arith(Op::Mov, Out(2), Tmp(4), 0, p.Descriptor({.mask = "xy"})));
    p.Emit(Flow(Op::End));

    const auto route = [&](std::uint32_t boolean, std::uint32_t input, std::uint32_t scale) {
        const std::uint32_t at = p.Here();
        // A route is three words, with the two writes to r6 inside its own "ifu". The nested
        // conditions below rely on that size.
        p.Emit(FlowOnBool(Op::Ifu, boolean, at + 3, 0));
        p.Emit(Arith(Op::Mul, Tmp(6), Uni(scale), In(input), p.Descriptor({.mask = "xy", .src1 = "xxxx"})));
        p.Emit(Arith(Op::Mov, Tmp(6), Uni(15), 0, p.Descriptor({.mask = "zw", .src1 = "yyyy"})));
    };
    p.Seek(100);
    p.Emit(Compare(0, 0, Uni(13), Tmp(8), p.Descriptor({})));
    p.Emit(Flow(Op::Nop));
    // The then range is route b6 at 103 to 105, and the else range is the eight words 106 to 113.
    // That else range opens with a second condition, which picks route b7 at 107 to 109 or the
    // four words from 110, route b8 and a Nop.
    p.Emit(FlowOnCondition(Op::Ifc, {true, false, 1}, 106, 8));
    route(6, 5, 14);
    p.Emit(FlowOnCondition(Op::Ifc, {false, true, 1}, 110, 4));
    route(7, 6, 16);
    route(8, 7, 17);
    p.Emit(Flow(Op::Nop));
    return p;
}

VertexDraw TextureCoordinateDraw(const ProgramBuilder& p) {
    VertexDraw draw = MakeDraw(p, p.Here());
    // Mask 0x4 enables o2 as the only register, so it takes map 0 and not map 2. Semantics 12 and
    // 13 are u and v of texture coordinate 0.
    draw.SetOutputMask(0x4);
    draw.SetOutputMap(0, 12, 13, 31, 31);
    return draw;
}

TEST(PicaVertexHookLayout, TextureCoordinateWindowWithThreeRoutes) {
    const VertexDraw draw = TextureCoordinateDraw(TextureCoordinateWindow());
    const auto layout = Recognise(draw);
    // Constants are stored as register and component: c12 with 3 for w, c13 with 0 and 1, c10 with
    // 2 for z, c11 with 0 and 1, then feeds c20 and c21 and c15 with 1 for y. Each route is input,
    // scale, component and boolean, as in 5, 14, 0, 6, and the last byte counts the routes.
    const std::array<std::uint8_t, 29> expected{1, 5, 12, 3, 13, 0, 1,  10, 2, 11, 0,  1, 20, 21, 15,
                                                1, 5, 14, 0, 6,  6, 16, 0,  7, 7,  17, 0, 8,  3};
    EXPECT_EQ(layout.texture_coordinates[0].bytes, expected);
    EXPECT_TRUE(layout.texture_coordinates[0].Available());
    EXPECT_EQ(layout.texture_coordinates[1], PicaVertexTextureCoordinateLayout::Absent());
    EXPECT_EQ(layout.texture_coordinates[2], PicaVertexTextureCoordinateLayout::Absent());
    EXPECT_EQ(layout.flags, PicaVertexHookFlag::kRequired | PicaVertexHookFlag::kTextureCoordinates);

    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    EXPECT_EQ(shader.temporal_program->hook_layout.texture_coordinates[0], layout.texture_coordinates[0]);

    // Without the "ifu" around the window, or with a missing route, nothing is recognised.
    ProgramBuilder unguarded = TextureCoordinateWindow();
    unguarded.Put(0, Flow(Op::Nop));
    EXPECT_EQ(Recognise(TextureCoordinateDraw(unguarded)).texture_coordinates[0],
              PicaVertexTextureCoordinateLayout::Absent());
    ProgramBuilder two_routes = TextureCoordinateWindow();
    // Word 111 is the multiply that reads v7 in the third route; its "ifu" on b8 stays. Two
    // complete routes are not reported as a shorter layout.
    two_routes.Put(111, Flow(Op::Nop));
    EXPECT_EQ(Recognise(TextureCoordinateDraw(two_routes)).texture_coordinates[0],
              PicaVertexTextureCoordinateLayout::Absent());
}

TEST(PicaVertexHookLayout, AbsentValuesAndAvailability) {
    // Registers and booleans use 255 for unset because 0 is a real index, while presence and row
    // counts use 0.
    EXPECT_EQ(PicaVertexTransformLayout::Absent().bytes,
              (std::array<std::uint8_t, 9>{0, 255, 0, 255, 0, 255, 0, 255, 255}));
    EXPECT_EQ(PicaVertexSkeletonLayout::Absent().bytes,
              (std::array<std::uint8_t, 8>{0, 255, 255, 255, 0, 255, 255, 0}));
    const auto texture = PicaVertexTextureCoordinateLayout::Absent();
    EXPECT_EQ(texture.bytes[0], 0);
    EXPECT_EQ(texture.bytes[1], 255);
    EXPECT_EQ(texture.bytes[27], 255);
    EXPECT_EQ(texture.bytes[28], 0);
    EXPECT_FALSE(texture.Available());

    PicaVertexShaderHookLayout layout;
    EXPECT_EQ(layout.flags, 7u);
    EXPECT_EQ(layout.texture_coordinates[1], PicaVertexTextureCoordinateLayout::Absent());
    EXPECT_EQ(layout.SurfaceProgram(), nullptr);

    struct TransformCase {
        std::array<std::uint8_t, 9> bytes;
        bool available;
    };
    const TransformCase transforms[] = {
        {{1, 92, 4, 93, 3, 93, 3, 15, 15}, true},
        {{1, 93, 4, 4, 3, 8, 3, 0, 1}, false},  // clip rows would pass uniform 95
        {{1, 0, 4, 94, 3, 8, 3, 0, 1}, false},
        {{1, 0, 3, 4, 3, 8, 3, 0, 1}, false},
        {{1, 0, 4, 4, 3, 8, 3, 16, 1}, false},
        {{2, 0, 4, 4, 3, 8, 3, 0, 1}, false},
    };
    for (const auto& c : transforms) {
        EXPECT_EQ(PicaVertexTransformLayout{c.bytes}.Available(), c.available);
        PicaVertexShaderHookLayout with = layout;
        with.transform.bytes = c.bytes;
        // The pointer leads into the layout itself, so it is good only as long as that object
        // lives.
        EXPECT_EQ(with.TransformProgram(), c.available ? &with.transform : nullptr);
    }
    EXPECT_EQ(layout.TransformProgram(), nullptr);

    // A bone-count boolean of 255 means none and is accepted, whereas 16 is past b15. Four bones
    // are the limit, and a palette base of 94 with 3 rows would run to c96.
    EXPECT_TRUE((PicaVertexSkeletonLayout{{1, 1, 255, 8, 3, 2, 3, 4}}.Available()));
    EXPECT_FALSE((PicaVertexSkeletonLayout{{1, 1, 16, 8, 3, 2, 3, 4}}.Available()));
    EXPECT_FALSE((PicaVertexSkeletonLayout{{1, 1, 2, 8, 3, 2, 3, 5}}.Available()));
    EXPECT_FALSE((PicaVertexSkeletonLayout{{1, 1, 2, 94, 3, 2, 3, 1}}.Available()));

    PicaVertexSurfaceLayout surface = PicaVertexSurfaceLayout::Absent();
    const std::uint8_t lit[] = {3, 4, 10, 11, 5, 7, 12, 2, 13, 0, 20, 23, 26};
    std::copy(std::begin(lit), std::end(lit), surface.bytes.begin());
    EXPECT_TRUE(surface.Available());
    EXPECT_FALSE(surface.SkinnedNormalsAvailable());
    // Bytes 13 to 26 describe skinned normals and are separate from the lit part: the surface was
    // available while they were still 255.
    for (std::size_t at = 13; at < 27; ++at) surface.bytes[at] = at % 2 == 1 ? 30 : 1;
    surface.bytes[19] = surface.bytes[20] = 255;  // the position scale is not required
    EXPECT_TRUE(surface.SkinnedNormalsAvailable());
    surface.bytes[10] = 94;
    EXPECT_FALSE(surface.Available());
}

TEST(PicaVertexHookLayout, ValidForChecksOffsetsAgainstTheText) {
    const std::string text(100, ' ');
    PicaVertexShaderHookLayout layout;
    layout.text_length = 100;
    // Offsets 0 and 1 must be equal, and the rest may not run backwards: 10, 10, 20, 30, 90 within
    // a length of 100. The text is blank, so the check concerns positions and length, not content.
    layout.offsets = {10, 10, 20, 30, 90};
    EXPECT_TRUE(layout.ValidFor(text));
    struct Case {
        const char* what;
        void (*change)(PicaVertexShaderHookLayout&);
    };
    const Case cases[] = {
        {"version", [](PicaVertexShaderHookLayout& l) { l.version = 9; }},
        {"unset offset", [](PicaVertexShaderHookLayout& l) { l.offsets[3] = kPicaVertexOffsetUnset; }},
        {"offset beyond the length", [](PicaVertexShaderHookLayout& l) { l.offsets[4] = 101; }},
        {"declaration starts differ", [](PicaVertexShaderHookLayout& l) { l.offsets[1] = 11; }},
        {"main before declarations", [](PicaVertexShaderHookLayout& l) { l.offsets[2] = 5; }},
        {"body end before body start", [](PicaVertexShaderHookLayout& l) { l.offsets[4] = 25; }},
        {"length", [](PicaVertexShaderHookLayout& l) { l.text_length = 99; }},
    };
    for (const Case& c : cases) {
        PicaVertexShaderHookLayout changed = layout;
        // Each change is made to a copy of the valid layout, so a refusal can be put down to that
        // one field.
        c.change(changed);
        EXPECT_FALSE(changed.ValidFor(text)) << c.what;
    }
}

}  // namespace
