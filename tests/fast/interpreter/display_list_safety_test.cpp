/*
 * Feeds the interpreter display lists with bad addresses, counts, alignment, nesting or length,
 * and checks that it logs the refusal and then carries on or ends the frame. The fixture binds
 * identity matrices to segment 1 and three vertices to segment 2, and tests bind their own buffers
 * to higher segments. Lists run through Executor::Run, and results are read from the recorded API
 * calls and from a LogCapture that must exist before the run whose messages it counts. Other tests
 * cover the vertex buffer limit and the debugger's breakpoint paths, first alone and then during a
 * walk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display_list_support.h"
#include "fast/interpreter/gfx_exec_stack.h"
#include "vorn_test_support.h"

// Lists are outside input: whatever they name must resolve to a buffer the interpreter knows, and
// every count and index is checked before use.

namespace {

using namespace dl_test;
using Fast::F3DGfx;

// The matrices and vertices are members because segments refer to their storage by address. After
// SetUp they must not grow or be reassigned unless the segment is bound again.
class DisplayListSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        matrices_ = {Identity(), Identity()};
        x_.Segment(1, matrices_);
        vertices_ = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
        x_.Segment(2, vertices_);
    }
    // Both matrices are identity, so vertex coordinates reach clip space unchanged and the unit
    // triangle stays in view. The modelview comes from the second record, one MtxS into segment 1.
    std::vector<F3DGfx> Prologue() {
        return {Mtx(kProjectionLoad, Seg(1, 0)), Mtx(kModelviewLoad, Seg(1, sizeof(Fast::MtxS)))};
    }
    // Gives a host address as a command operand. Callers that want it taken as unsegmented clear
    // bit 0, because that bit is what marks a segmented address.
    std::uint64_t Raw(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

    Executor x_;
    std::vector<Fast::MtxS> matrices_;
    std::vector<Fast::F3DVtx> vertices_;
};

TEST_F(DisplayListSafetyTest, ReferencesOutsideKnownBuffersAreRefusedAndTheWalkGoesOn) {
    struct Case {
        const char* name;
        F3DGfx command;
        const char* error;
    };
    // Two of the rows in numbers: "past the buffer" reads three 16-byte vertices from offset 16,
    // which ends at byte 64 of a 48-byte buffer. "First index below zero" encodes count 3 with end
    // index 1, so the first index is 1 - 3 = -2. That row is packed by hand because Vtx derives
    // the end from first + count.
    const std::vector<Case> cases = {
        {"raw vertex address", Vtx(3, 0, Raw(vertices_.data()) & ~std::uint64_t{1}), "is not a segmented address"},
        {"raw list address", Dl(Raw(vertices_.data()) & ~std::uint64_t{1}), "is not a segmented address"},
        {"empty segment", Vtx(3, 0, Seg(9, 0)), "names segment 9, which holds no buffer"},
        {"segment 16 and up", Vtx(3, 0, (std::uint64_t{0x12} << 24) | 1), "names segment 18"},
        {"past the buffer", Vtx(3, 0, Seg(2, 16)), "reaches past its buffer"},
        {"segment base naming no buffer", Moveword(6, 4 * 5, Raw(vertices_.data()) + 16), "starts no known buffer"},
        {"G_READFB into an unknown buffer", {Op(0x3E), Raw(vertices_.data()) & ~std::uint64_t{1}}, "is not a segmented address"},
        {"path text not ended", {Op(0x27), Seg(3, 0)}, "is not ended within its buffer"},
        {"first index below zero", {Op(0x01, (std::uint64_t{3} << 12) | (1u << 1)), Seg(2, 0)}, "do not fit"},
        {"oversized G_LOADBLOCK_WIDE", {Op(0x47), std::uint64_t{7} << 24}, "exceed the image's"},
        {"light count past the lights", Moveword(2, 0, 24 * 9), "lights do not fit"},
        {"light index past the lights", {Op(0xDC, (std::uint64_t{240 / 8} << 8) | 10), Seg(2, 0)}, "outside the 8 lights"},
    };
    std::vector<std::uint8_t> pathBytes(32, 'a');  // no terminating zero anywhere
    x_.Segment(3, pathBytes);
    // One interpreter serves all the cases, so state damaged by one refusal would also show up in
    // the cases after it. The log, the draws and the calls start empty for each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorn_test::LogCapture log;
        x_.api_.draws.clear();
        x_.api_.ClearCalls();
        std::vector<F3DGfx> list = Prologue();
        // Loaded before the command under test, so that a refused vertex load still leaves three
        // valid vertices for the closing triangle.
        list.push_back(Vtx(3, 0, Seg(2, 0)));
        // The image for the block load: 8 bytes of 16-bit texels.
        list.push_back(SetTimg(0, 2, 4, Seg(2, 0)));
        list.push_back(c.command);
        // G_LOADBLOCK_WIDE spans two entries and takes this one as its second half. The count is
        // far beyond the four texels that the image holds.
        list.push_back({Op(0xE7), 0xFFFFFFFFull});  // a sync; for G_LOADBLOCK_WIDE, its texel count
        list.push_back(Tri1(0, 1, 2));
        list.push_back(EndDl());
        x_.Run(list);
        if (c.error != nullptr) {
            EXPECT_GE(log.Count(c.error), 1u) << log.Text();
        }
        EXPECT_EQ(x_.api_.Count("ReadFramebufferToCPU"), 0u);
        // Uploads are not cleared between cases, so this covers the earlier cases as well.
        EXPECT_EQ(x_.api_.uploads.size(), 0u);
        // The walk went on to the triangle after the refused command.
        EXPECT_EQ(x_.api_.Triangles(), 1u) << log.Text();
    }
}

TEST_F(DisplayListSafetyTest, ReadFbWritesOnlyIntoARegisteredBuffer) {
    std::vector<std::uint16_t> pixels(4 * 2);
    x_.Segment(5, pixels);
    // Each {4, 2} entry is the second half of the read before it: 4 x 2 pixels of 2 bytes, 16
    // bytes in all. From offset 0 that fills the buffer exactly, while from offset 2 it ends at
    // byte 18.
    std::vector<F3DGfx> list = {{Op(0x3E, 3), Seg(5, 0)}, {4, 2}, {Op(0x3E, 3), Seg(5, 2)}, {4, 2}, EndDl()};
    vorn_test::LogCapture log;
    x_.Run(list);
    EXPECT_EQ(x_.api_.Count("ReadFramebufferToCPU"), 1u);  // the second would end 2 bytes past the buffer
    EXPECT_EQ(log.Count("reaches past its buffer"), 1u);
}

// A triangle takes 3 x 48 = 144 floats, so 170 of them use 24,480 and one more would need 24,624.
// The interpreter therefore has to draw what it holds before it adds the triangle that would not
// fit.
TEST_F(DisplayListSafetyTest, TheWidestLayoutFlushesBeforeTheBufferOverflows) {
    // Two cycles reading both textures, every axis clamped, fog, grayscale and seven inputs with alpha:
    // 48 floats a vertex, so 170 triangles fill the 24,576 floats.
    const std::uint64_t w0 = Op(0xFC, (3u << 20) | (10u << 15) | (1u << 12) | (3u << 9) | (5u << 5) | 12u);
    const std::uint64_t w1 = (6ull << 28) | (7u << 24) | (7u << 21) | (7u << 18) | (4u << 15) | (2u << 12) |
                             (4u << 9) | (3u << 6) | (7u << 3) | 7u;
    std::vector<F3DGfx> list = Prologue();
    list.push_back(Vtx(3, 0, Seg(2, 0)));
    list.push_back({w0, w1});
    list.push_back(OtherMode(1u << 20, 0xC0004000u));
    list.push_back({Op(0x39), 1});
    list.push_back(SetTile(0, 2, 0, 0, 0));
    list.push_back(SetTile(0, 2, 0, 0, 1));
    list.push_back(SetTileSize(0, 4, 1));
    list.push_back(SetTileSize(1, 4, 1));
    // 500 triangles need 72,000 floats, so a full buffer has to be flushed more than once, not
    // just at the end of the frame.
    for (int i = 0; i < 500; ++i) list.push_back(Tri1(0, 1, 2));
    list.push_back(EndDl());
    x_.Run(list);
    ASSERT_GT(x_.api_.draws.size(), 1u);
    // No triangle may be lost or drawn twice where one batch ends and the next begins.
    EXPECT_EQ(x_.api_.Triangles(), 500u);
    for (const auto& draw : x_.api_.draws) {
        EXPECT_LE(draw.floats.size(), Fast::Interpreter::kVertexBufferFloats);
        // Proves that the state above really gives 48 floats a vertex. With a narrower layout the
        // limit would be met much later and the test would prove less.
        EXPECT_EQ(draw.floats.size(), draw.triangles * 3 * 48);
    }
}

TEST_F(DisplayListSafetyTest, ASelfCallingListAndAnEndlessListEndTheFrameWithTheirErrors) {
    // Names segment 3 before it is bound. That works because a segmented address is only looked up
    // when the list runs.
    std::vector<F3DGfx> self = {Dl(Seg(3, 0)), EndDl()};
    x_.Segment(3, self);
    std::vector<F3DGfx> branching = {Dl(Seg(4, 0), true)};
    x_.Segment(4, branching);
    // The first target calls itself and the second branches to itself. Both must hit the nesting
    // limit, so a branch cannot be used to loop without end.
    for (const std::uint64_t target : {Seg(3, 0), Seg(4, 0)}) {
        vorn_test::LogCapture log;
        std::vector<F3DGfx> list = {Dl(target), EndDl()};
        x_.Run(list);
        EXPECT_EQ(log.Count("lists nest deeper than 64 levels"), 1u) << log.Text();
        // The execution stack is global, so entries left behind by an aborted frame would still be
        // there when the next list runs.
        EXPECT_TRUE(Fast::g_exec_stack.cmd_stack.empty());
    }
    vorn_test::LogCapture log;
    // One command more than a run may execute, which means the limit is reached before the EndDl
    // that follows.
    std::vector<F3DGfx> endless(Fast::Interpreter::kMaxCommandsPerRun + 1, F3DGfx{Op(0xE7), 0});
    endless.push_back(EndDl());
    x_.Run(endless);
    EXPECT_EQ(log.Count("exceeds 1000000 commands"), 1u);
    // A list that runs off its buffer without an end is left, not read past.
    std::vector<F3DGfx> unended = {{Op(0xE7), 0}};
    x_.Segment(5, unended);
    // Framebuffer 9 is selected after the call, so seeing it below shows that the walk returned to
    // the caller when the unended list was left.
    std::vector<F3DGfx> caller = {Dl(Seg(5, 0)), {Op(0x21), 9}, EndDl()};
    x_.Run(caller);
    EXPECT_EQ(log.Count("runs past the end of its buffer"), 1u);
    bool resumed = false;
    for (const auto& call : x_.api_.CallTexts()) resumed = resumed || call == "StartDrawToFramebuffer(9, 1)";
    EXPECT_TRUE(resumed);
}

TEST_F(DisplayListSafetyTest, AnUnregisteredBufferLeavesNoTextureBehind) {
    // Held by pointer so that the test can free the image while the interpreter lives on.
    auto image = std::make_unique<std::vector<std::uint8_t>>(8, 0x33);
    x_.Segment(3, *image);
    std::vector<F3DGfx> load = Prologue();
    load.push_back(Vtx(3, 0, Seg(2, 0)));
    load.push_back(CombineTexel0());
    load.push_back(SetTimg(0, 2, 4, Seg(3, 0)));
    load.push_back(SetTile(0, 2, 0, 0, 7));
    load.push_back(LoadBlock(7, 3));
    load.push_back(EndDl());
    x_.Run(load);
    // Must come before the reset, while the address is still valid. It also has to drop the loaded
    // texture that refers to this image, or the draw below would read freed memory.
    x_.interpreter_->UnregisterBuffer(image->data());
    image.reset();
    // A later frame draws with the texture the freed image was loaded into: nothing is read.
    vorn_test::LogCapture log;
    std::vector<F3DGfx> draw = Prologue();
    draw.push_back(Vtx(3, 0, Seg(2, 0)));
    draw.push_back(CombineTexel0());
    draw.push_back(SetTile(0, 2, 0, 0, 0));
    draw.push_back(Tri1(0, 1, 2));
    draw.push_back(EndDl());
    x_.Run(draw);
    // The first frame only loads and draws nothing, so an upload here could only come from the
    // second frame.
    EXPECT_TRUE(x_.api_.uploads.empty());
    EXPECT_EQ(log.Count("both TMEM slots empty"), 1u);
}

TEST_F(DisplayListSafetyTest, MalformedTargetsAndRecordsAreRefused) {
    // A list two bytes into a buffer, a background of texel size 5, and a sprite whose tiny scale would
    // overflow its 5.10 step.
    std::vector<std::uint8_t> bytes(64, 0);
    bytes[16 + 19] = 5;  // the background record's size byte
    // Copied in with memcpy because the byte vector holds no int16_t objects. The six values take
    // up bytes 40 to 51, clear of the background record's size byte at 35.
    const std::int16_t sprite[6] = {0, 0, 1, 1, 4, 4};
    std::memcpy(bytes.data() + 40, sprite, sizeof(sprite));
    x_.Segment(3, bytes);
    vorn_test::LogCapture log;
    // LoadUcode has to come before the two records, since it changes what the opcodes mean: 0x01
    // loads vertices under F3DEX2 but reads the sprite here. Selecting framebuffer 8 afterwards
    // shows that the walk got past the records.
    std::vector<F3DGfx> list = {Dl(Seg(3, 2)), LoadUcode(5), {Op(0x09), Seg(3, 16)}, {Op(0x01), Seg(3, 40)},
                                {Op(0x21), 8}, {Op(0xDF), 0}};
    x_.Run(list);
    EXPECT_EQ(log.Count("not aligned to a command"), 1u);
    EXPECT_EQ(log.Count("texel size 5 or format 0 does not exist"), 1u);
    bool reached = false;
    for (const auto& call : x_.api_.CallTexts()) reached = reached || call == "StartDrawToFramebuffer(8, 1)";
    EXPECT_TRUE(reached);
    // The list switched the command set, and that choice is made through a free function and not
    // on this Executor, so it is put back for whatever runs next.
    Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3dex2);
}

// The steps share one debugger and build on each other, so their order matters. Only the addresses
// of a and b are used; neither command is executed.
TEST(GfxDebuggerTest, OperationsAsOneTable) {
    const Fast::F3DGfx a{}, b{};
    Fast::GfxDebugger debugger;
    struct Step {
        const char* name;
        void (*act)(Fast::GfxDebugger&, const Fast::F3DGfx*, const Fast::F3DGfx*);
        bool debugging;
        bool requested;
        bool hasList;
        std::size_t breakpointLength;
    };
    // DebugDisplayList uses up the pending request and starts a breakpoint path of length 1.
    // ResumeGame drops the list but keeps the path, which is why the length is still 2 in the last
    // row.
    const Step steps[] = {
        {"empty", [](Fast::GfxDebugger&, const Fast::F3DGfx*, const Fast::F3DGfx*) {}, false, false, false, 0},
        {"request", [](Fast::GfxDebugger& d, const Fast::F3DGfx*, const Fast::F3DGfx*) { d.RequestDebugging(); }, false, true, false, 0},
        {"debug a list", [](Fast::GfxDebugger& d, const Fast::F3DGfx* l, const Fast::F3DGfx*) { d.DebugDisplayList(l); }, true, false, true, 1},
        {"set a breakpoint", [](Fast::GfxDebugger& d, const Fast::F3DGfx* l, const Fast::F3DGfx* m) { d.SetBreakPoint({l, m}); }, true, false, true, 2},
        {"resume", [](Fast::GfxDebugger& d, const Fast::F3DGfx*, const Fast::F3DGfx*) { d.ResumeGame(); }, false, false, false, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(debugger, &a, &b);
        EXPECT_EQ(debugger.IsDebugging(), step.debugging);
        EXPECT_EQ(debugger.IsDebuggingRequested(), step.requested);
        EXPECT_EQ(debugger.GetDisplayList(), step.hasList ? &a : nullptr);
        EXPECT_EQ(debugger.GetBreakPoint().size(), step.breakpointLength);
    }
    // A breakpoint matches only as a whole path in the same order. Neither its first part nor its
    // reverse counts, and a new debugger holds the empty path.
    EXPECT_TRUE(debugger.HasBreakPoint({&a, &b}));
    EXPECT_FALSE(debugger.HasBreakPoint({&a}));
    EXPECT_FALSE(debugger.HasBreakPoint({&b, &a}));
    EXPECT_TRUE(Fast::GfxDebugger{}.HasBreakPoint({}));
}

TEST_F(DisplayListSafetyTest, ABreakpointPathStopsTheWalkThere) {
    std::vector<F3DGfx> list = {{Op(0x21), 5}, {Op(0x21), 6}, {Op(0x21), 7}, EndDl()};
    x_.debugger_->DebugDisplayList(list.data());
    // Set after DebugDisplayList, which puts in a path of its own. The path has one entry because
    // the command sits in the outermost list, and it is the address of the element itself, so the
    // vector must not reallocate before the run.
    x_.debugger_->SetBreakPoint({&list[2]});
    x_.Run(list);
    std::vector<std::string> framebuffers;
    for (const auto& call : x_.api_.CallTexts()) {
        if (call.starts_with("StartDrawToFramebuffer(")) framebuffers.push_back(call);
    }
    // The frame's own, G_SETFB 5 and 6, back to the picture at the breakpoint, the frame's end.
    EXPECT_EQ(framebuffers, (std::vector<std::string>{"StartDrawToFramebuffer(0, 1)", "StartDrawToFramebuffer(5, 1)",
                                                      "StartDrawToFramebuffer(6, 1)", "StartDrawToFramebuffer(0, 1)"}));
}

}  // namespace
