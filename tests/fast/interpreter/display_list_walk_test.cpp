/*
 * Display lists are built as vectors of F3DGfx commands, run through the interpreter and checked
 * by the draws, calls and log lines they leave behind. Matrices, vertices and nested lists live in
 * ordinary vectors bound to segments 1, 2 and 3; commands reach them by segment and byte offset,
 * so those vectors must stay put until Run returns. The selected microcode is global state, and
 * the tests that loop over families select F3dex2 again on every pass because their lists open
 * with its opcodes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "display_list_support.h"
#include "fast/interpreter/gfx_commands.h"
#include "fast/interpreter/gfx_exec_stack.h"
#include "vorn_test_support.h"

namespace {

using namespace dl_test;
using Fast::F3DGfx;

// Starts every test with an identity projection and modelview, so a vertex keeps its own x, y and
// z with w 1 until a test supplies other matrices.
class DisplayListWalkTest : public ::testing::Test {
protected:
    // Refilling matrices_ may move its storage, so a test that does so binds segment 1 again
    // before Run.
    void SetUp() override {
        matrices_ = {Identity(), Identity()};
        x_.Segment(1, matrices_);
    }
    // The projection and modelview loads every drawing list starts with.
    std::vector<F3DGfx> Prologue() {
        // Record 0 is the projection and record 1 the modelview, hence the second offset of one
        // sizeof(MtxS). A test that refills matrices_ has to keep that order.
        return {Mtx(kProjectionLoad, Seg(1, 0)), Mtx(kModelviewLoad, Seg(1, sizeof(Fast::MtxS)))};
    }
    // Returns the draw's whole float stream. For position-only vertices that is x, y, z, w per
    // corner, 12 floats a triangle, so triangle n starts at float 12n. at() throws when the draw
    // is absent instead of reading past the end.
    std::vector<float> Positions(std::size_t draw = 0) const { return x_.api_.draws.at(draw).floats; }

    Executor x_;
    std::vector<Fast::MtxS> matrices_;
};

TEST_F(DisplayListWalkTest, VerticesAndATriangleDrawTheTransformedPositions) {
    // Vertices multiply as row vectors, so the translation sits in the last row, and the 1 that
    // ends the projection's third row carries z into w.
    matrices_ = {Fixed({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 2}),
                 Fixed({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1})};
    x_.Segment(1, matrices_);
    std::vector<Fast::F3DVtx> vertices = {Vertex(1, 2, 3), Vertex(-4, 0, 5), Vertex(0, -6, -7)};
    x_.Segment(2, vertices);
    std::vector<F3DGfx> list = Prologue();
    list.push_back(Vtx(3, 0, Seg(2, 0)));
    list.push_back(Tri1(0, 1, 2));
    list.push_back(EndDl());
    x_.Run(list);

    ASSERT_EQ(x_.api_.draws.size(), 1u);
    EXPECT_EQ(x_.api_.draws[0].triangles, 1u);
    // (x, y, z, 1) x modelview x projection, by hand: x' = 2x + 10, y' = 3y + 20, z' = z + 30;
    // clip = (x', y', z' / 2, z' + 2). The picture is 4:3, so x keeps its value.
    const std::vector<float> expected = {12, 26, 16.5f, 35, 2, 20, 17.5f, 37, 10, 2, 11.5f, 25};
    // The second vertex (-4, 0, 5) becomes (2, 20, 35) after the modelview and (2, 20, 17.5, 37)
    // after the projection, which are floats 4 to 7.
    const std::vector<float> positions = Positions();
    ASSERT_EQ(positions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(positions[i], expected[i]) << "float " << i;
}

// A call remembers where to resume and a branch does not, so C's end command resumes the outer
// list right after its Dl and the rest of B is skipped.
TEST_F(DisplayListWalkTest, ANestedCallReturnsAndABranchedListReturnsPastItsBrancher) {
    std::vector<Fast::F3DVtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(0, 0, 1)};
    x_.Segment(2, vertices);
    // Segment 3: list B (branches to C, then a triangle that must never draw) and list C.
    std::vector<F3DGfx> lists = {Dl(Seg(3, 2 * sizeof(F3DGfx)), true), Tri1(3, 3, 3), Tri1(0, 1, 2), EndDl()};
    // The branch offset of two commands lands on Tri1(0, 1, 2); the skipped Tri1(3, 3, 3) would
    // add a third triangle if control ever came back to B.
    x_.Segment(3, lists);
    std::vector<F3DGfx> list = Prologue();
    list.push_back(Vtx(4, 0, Seg(2, 0)));
    list.push_back(Dl(Seg(3, 0)));
    list.push_back(Tri1(1, 2, 3));
    list.push_back(EndDl());
    x_.Run(list);

    ASSERT_EQ(x_.api_.Triangles(), 2u);
    // C's triangle (0, 1, 2), then the caller's (1, 2, 3); B's own triangle never ran.
    const std::vector<float> positions = Positions();
    ASSERT_EQ(positions.size(), 24u);
    // Both triangles share one draw. Floats 0 to 3 are C's first corner, vertex 0; floats 12 to 15
    // are the caller's first corner, vertex 1 at x 1.
    EXPECT_EQ(std::vector<float>(positions.begin(), positions.begin() + 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(positions.begin() + 12, positions.begin() + 16), (std::vector<float>{1, 0, 0, 1}));
    // The stack is global, so an entry left behind by the branch would still be there for the next
    // run.
    EXPECT_TRUE(Fast::g_exec_stack.cmd_stack.empty());
}

// The load puts x 1 on level 1, pushes one to ten put 2 to 11 on levels 2 to 11, and push eleven
// replaces the 11 with 100. Popping one uncovers 10, popping twenty stops at the first level with
// 1, and one more pop leaves that in place.
TEST_F(DisplayListWalkTest, MatrixPushesStopAtElevenLevelsAndPopsKeepOne) {
    matrices_.clear();
    // A large w keeps the translated vertex inside the clip volume.
    matrices_.push_back(Fixed({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1000}));
    // Record k + 1 translates x by k + 1, so the x that is drawn names its level. The last record
    // uses 100 instead of 12 to stand out from that sequence.
    for (int k = 0; k <= 11; ++k) matrices_.push_back(Translate(k == 11 ? 100.0f : k + 1.0f, 0, 0));
    x_.Segment(1, matrices_);
    std::vector<Fast::F3DVtx> vertices = {Vertex(0, 0, 0)};
    x_.Segment(2, vertices);
    // A vertex takes the matrix that is current when it is loaded, so it is loaded again before
    // each triangle; drawing without the reload would repeat the earlier x.
    const auto drawOrigin = [](std::vector<F3DGfx>& list) {
        list.push_back(Vtx(1, 0, Seg(2, 0)));
        list.push_back(Tri1(0, 0, 0));
    };
    std::vector<F3DGfx> list = {Mtx(kProjectionLoad, Seg(1, 0)), Mtx(kModelviewLoad, Seg(1, sizeof(Fast::MtxS)))};
    // Ten pushes fill the eleven levels; the eleventh push overwrites the top.
    for (int k = 1; k <= 11; ++k) list.push_back(Mtx(kModelviewPushLoad, Seg(1, static_cast<std::uint32_t>((k + 1) * sizeof(Fast::MtxS)))));
    drawOrigin(list);
    list.push_back(PopMtx(1));
    drawOrigin(list);
    list.push_back(PopMtx(20));
    drawOrigin(list);
    list.push_back(PopMtx(1));
    drawOrigin(list);
    list.push_back(EndDl());
    x_.Run(list);

    const std::vector<float> positions = Positions();
    // Matrix changes do not split the batch: four triangles of 12 floats arrive in one draw, with
    // their first x at floats 0, 12, 24 and 36.
    ASSERT_EQ(positions.size(), 4u * 12u);
    EXPECT_FLOAT_EQ(positions[0], 100.0f);   // the overwritten top
    EXPECT_FLOAT_EQ(positions[12], 10.0f);   // level 10 below it
    EXPECT_FLOAT_EQ(positions[24], 1.0f);    // never below the first matrix
    EXPECT_FLOAT_EQ(positions[36], 1.0f);
}

// The fog factors are set before the microcode load and used by the vertex load after it. That
// order is the point of the test: a vertex loaded earlier would get its alpha before the factors
// could be cleared.
TEST_F(DisplayListWalkTest, LoadUcodeFiveKeepsTheFogFactorsAndFourClearsThem) {
    // Fog from the blender (other mode L bits 30-31) and the geometry mode; the vertex lies at z 0, so
    // its fog alpha is the fog offset.
    std::vector<Fast::F3DVtx> vertices = {Vertex(0, 0, 0, 7)};
    x_.Segment(2, vertices);
    for (const auto& [family, alpha] : {std::pair{5u, 100.0f / 255.0f}, std::pair{4u, 0.0f}}) {
        SCOPED_TRACE(family);
        // The list itself loads another microcode, so F3dex2 is selected anew before the prologue
        // and mode commands of the next pass are walked.
        Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3dex2);
        x_.api_.draws.clear();
        std::vector<F3DGfx> list = Prologue();
        list.push_back(GeometryMode(0xFFFFFF, 0x10000));
        list.push_back(OtherMode(0, 0xC0000000u));
        // The upper half, 256, is the fog multiplier and the lower half, 100, the offset. At z 0
        // the multiplier adds nothing, which leaves 100 / 255, or 0 once the factors are cleared.
        list.push_back(Moveword(8, 0, (std::uint64_t{256} << 16) | 100));
        list.push_back(LoadUcode(family));
        list.push_back({Op(0x48, (1u << 12) | (1u << 1)), Seg(2, 0)});  // G_VTX_WIDE
        list.push_back({Op(0x49), 0});                                   // G_TRI1_WIDE
        list.push_back(EndDl());
        x_.Run(list);
        ASSERT_EQ(x_.api_.draws.size(), 1u);
        // Position 4, then the fog colour and the fog alpha.
        ASSERT_EQ(x_.api_.draws[0].floats.size(), 3u * 8u);
        // At 8 floats a vertex, float 7 is the first corner's fog alpha.
        EXPECT_FLOAT_EQ(x_.api_.draws[0].floats[7], alpha);
    }
    EXPECT_EQ(Fast::ucode_handler_index, Fast::UcodeHandlers::F3dex2);
}

// Ucode 7 has no commands of its own, yet G_SETFB and the next microcode load still work under it.
// Ucode 4 is loaded before the end command because the opcode that ends a list depends on the
// family.
TEST_F(DisplayListWalkTest, AnUnhandledOpcodeIsLoggedAndTheNextCommandRuns) {
    vorn_test::LogCapture log;
    std::vector<F3DGfx> list = {LoadUcode(7), {Op(0x10), 0}, {Op(0x21), 5}, LoadUcode(4), {Op(0x9A), 0}, EndDl()};
    x_.Run(list);
    EXPECT_EQ(log.Count("Unhandled OP code: 0x10, invalid ucode: 7"), 1u);
    EXPECT_EQ(log.Count("Unhandled OP code: 0x9A, for loaded ucode: 4"), 1u);
    EXPECT_EQ(x_.api_.Count("StartDrawToFramebuffer"), 3u);  // the frame's, G_SETFB's and the end's
    bool setFb = false;
    for (const auto& call : x_.api_.CallTexts()) setFb = setFb || call == "StartDrawToFramebuffer(5, 1)";
    EXPECT_TRUE(setFb);
}

// F3dex2 culls by 0x200 and 0x400, F3dex by 0x1000 and 0x2000; the first bit of each pair drops
// counter-clockwise triangles, the second clockwise ones. An extra mode of 1 swaps the winding, so
// 0x200 then lets the counter-clockwise triangle through.
TEST_F(DisplayListWalkTest, CullingFollowsTheFamilyBitsTheWindingAndTheInversion) {
    struct Case {
        Fast::UcodeHandlers family;
        std::uint32_t mode;
        bool clockwise;
        std::uint32_t extra;
        bool drawn;
    };
    const Case cases[] = {
        {Fast::UcodeHandlers::F3dex2, 0, false, 0, true},       {Fast::UcodeHandlers::F3dex2, 0x200, false, 0, false},
        {Fast::UcodeHandlers::F3dex2, 0x200, true, 0, true},    {Fast::UcodeHandlers::F3dex2, 0x400, false, 0, true},
        {Fast::UcodeHandlers::F3dex2, 0x400, true, 0, false},   {Fast::UcodeHandlers::F3dex2, 0x600, true, 0, false},
        {Fast::UcodeHandlers::F3dex2, 0x200, false, 1, true},   {Fast::UcodeHandlers::F3dex2, 0x1000, false, 0, true},
        {Fast::UcodeHandlers::F3dex, 0x1000, false, 0, false},  {Fast::UcodeHandlers::F3dex, 0x2000, true, 0, false},
    };
    std::vector<Fast::F3DVtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    x_.Segment(2, vertices);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << static_cast<int>(c.family) << " mode 0x" << std::hex << c.mode
                                        << (c.clockwise ? " clockwise" : " counter-clockwise") << " extra " << c.extra);
        x_.api_.draws.clear();
        Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3dex2);
        std::vector<F3DGfx> list = Prologue();
        list.push_back(Vtx(3, 0, Seg(2, 0)));
        list.push_back(GeometryMode(0, c.mode));  // keeps nothing, then sets the mode
        list.push_back({Op(0x3A, 0), c.extra});   // G_EXTRAGEOMETRYMODE
        // Loaded just before the triangle, so the commands above are still read as F3dex2 while
        // the culling bits are judged by the case's family.
        list.push_back(LoadUcode(static_cast<std::uint32_t>(c.family)));
        // G_TRI1_VKA works in every family; the vertices are loaded already.
        list.push_back({Op(0x26, 0), c.clockwise ? (std::uint64_t{2} << 16) | 1 : (std::uint64_t{1} << 16) | 2});
        // The list must end with the loaded family's own opcode: 0xB8 for F3dex, 0xDF for F3dex2.
        list.push_back({Op(c.family == Fast::UcodeHandlers::F3dex ? 0xB8 : 0xDF), 0});
        x_.Run(list);
        EXPECT_EQ(x_.api_.Triangles(), c.drawn ? 1u : 0u);
    }
}

TEST_F(DisplayListWalkTest, GeometryModeKeepsTheMaskedBitsAndSetsTheNewOnes) {
    // Cull both drops every triangle: set through the keep-and-set form, then cleared by its mask.
    std::vector<Fast::F3DVtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    x_.Segment(2, vertices);
    std::vector<F3DGfx> list = Prologue();
    list.push_back(Vtx(3, 0, Seg(2, 0)));
    list.push_back(GeometryMode(0xFFFFFF, 0x600));
    list.push_back(Tri1(0, 1, 2));
    list.push_back(GeometryMode(~0x600u, 0));
    list.push_back(Tri1(0, 2, 1));
    list.push_back(EndDl());
    x_.Run(list);
    // If the set failed both triangles would draw, and if the clear failed neither would, so 1
    // needs both steps to work.
    EXPECT_EQ(x_.api_.Triangles(), 1u);
}

TEST_F(DisplayListWalkTest, ADepthStateChangeDrawsTheBufferedTrianglesFirst) {
    std::vector<Fast::F3DVtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    x_.Segment(2, vertices);
    std::vector<F3DGfx> list = Prologue();
    list.push_back(Vtx(3, 0, Seg(2, 0)));
    list.push_back(Tri1(0, 1, 2));
    list.push_back(Tri1(0, 2, 1));
    list.push_back(GeometryMode(0xFFFFFF, 1));
    list.push_back(OtherMode(0, 0x30));  // depth compare and update
    list.push_back(Tri1(0, 1, 2));
    list.push_back(EndDl());
    x_.Run(list);
    const std::vector<std::string> calls = x_.api_.CallNames();
    const auto first = std::find(calls.begin(), calls.end(), "DrawTriangles");
    const auto depth = std::find(calls.begin(), calls.end(), "SetDepthTestAndMask");
    ASSERT_NE(first, calls.end());
    ASSERT_NE(depth, calls.end());
    // Both searches find the first match, so this also requires that no depth call comes before
    // the first batch.
    EXPECT_LT(first - calls.begin(), depth - calls.begin());
    ASSERT_EQ(x_.api_.draws.size(), 2u);
    EXPECT_EQ(x_.api_.draws[0].triangles, 2u);
    EXPECT_EQ(x_.api_.draws[1].triangles, 1u);
    EXPECT_TRUE(x_.api_.DepthTest());
    EXPECT_TRUE(x_.api_.DepthMask());
}

TEST_F(DisplayListWalkTest, ABatchGoesOutAfterItsTwoHundredFiftySixthTriangle) {
    // Position-only triangles: 12 floats each, so the vertex buffer alone would hold 2048 of them.
    std::vector<Fast::F3DVtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    x_.Segment(2, vertices);
    std::vector<F3DGfx> list = Prologue();
    list.push_back(Vtx(3, 0, Seg(2, 0)));
    // 600 triangles split into 256 + 256 + 88; the last 88 go out when the list ends, without a
    // full batch.
    for (int i = 0; i < 600; ++i) list.push_back(Tri1(0, 1, 2));
    list.push_back(EndDl());
    x_.Run(list);
    ASSERT_EQ(x_.api_.draws.size(), 3u);
    EXPECT_EQ(x_.api_.draws[0].triangles, 256u);
    EXPECT_EQ(x_.api_.draws[1].triangles, 256u);
    EXPECT_EQ(x_.api_.draws[2].triangles, 88u);
    EXPECT_EQ(x_.api_.draws[0].floats.size(), 256u * 12u);
}

TEST_F(DisplayListWalkTest, OpcodeNamesResolveAsTheWalkDoes) {
    vorn_test::LogCapture log;
    Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3dex2);
    EXPECT_STREQ(Fast::GfxGetOpcodeName(static_cast<std::int8_t>(0x05)), "G_TRI1");
    EXPECT_STREQ(Fast::GfxGetOpcodeName(static_cast<std::int8_t>(0x20)), "G_SETTIMG_VKA_HASH");
    EXPECT_STREQ(Fast::GfxGetOpcodeName(static_cast<std::int8_t>(0xFD)), "G_SETTIMG");
    Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3d);
    EXPECT_STREQ(Fast::GfxGetOpcodeName(static_cast<std::int8_t>(0xBF)), "G_TRI1");
    // An opcode the selected family lacks gives a null name and a log line, so callers have to
    // check the result.
    EXPECT_EQ(Fast::GfxGetOpcodeName(static_cast<std::int8_t>(0xB5)), nullptr);  // G_QUAD is F3DEX's
    EXPECT_EQ(log.Count("Unhandled OP code: 0xB5, for loaded ucode: 0"), 1u);
    Fast::gfx_set_target_ucode(static_cast<Fast::UcodeHandlers>(9));
    EXPECT_EQ(Fast::GfxGetOpcodeName(static_cast<std::int8_t>(0xBF)), nullptr);
    EXPECT_EQ(log.Count("Unhandled OP code: 0xBF, invalid ucode: 9"), 1u);
    // The index is global, and leaving it at 9 would carry an invalid family into later tests.
    Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3dex2);
}

}  // namespace

namespace {

TEST_F(DisplayListWalkTest, AReplacementMatrixIsUsedAtSixteenPointSixteenPrecision) {
    std::vector<Fast::F3DVtx> vertices = {Vertex(0, 0, 0)};
    x_.Segment(2, vertices);
    std::vector<F3DGfx> list = Prologue();
    list.push_back(Vtx(1, 0, Seg(2, 0)));
    list.push_back(Tri1(0, 0, 0));
    list.push_back(EndDl());
    // The modelview record is replaced by a translation whose x has more precision than 16.16 keeps.
    std::unordered_map<Fast::MtxS*, Fast::MtxF> replacements;
    // The map is keyed by the address of the record the list loads, so matrices_ must not move
    // after this. The extra 1/262144 is a quarter of the smallest 16.16 step, 1/65536, so x falls
    // back to 0.25; unrounded, it would lie outside the tolerance of EXPECT_FLOAT_EQ.
    replacements[&matrices_[1]] = Fast::MtxF{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.25f + 1.0f / 262144.0f, 0.5f, 0, 1}}};
    x_.Run(list, replacements);
    ASSERT_EQ(x_.api_.draws.size(), 1u);
    EXPECT_FLOAT_EQ(Positions()[0], 0.25f);
    EXPECT_FLOAT_EQ(Positions()[1], 0.5f);
}

}  // namespace
