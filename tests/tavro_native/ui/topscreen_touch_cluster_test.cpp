/*
 * Checks how the touch cluster is drawn and how its inputs are taken from guest memory. One
 * function reads press offsets and a visibility value from memory, another builds geometry from
 * such values and a layout, and a third appends that geometry as UI primitives. Two further parts
 * are tested alone: the alpha of the D-pad group, and the rewrite of four vertex heights directly
 * in guest memory. HudMemory stands in for the guest; the Seed helpers must write the pointers and
 * values before the function under test runs, and some tests then overwrite single words.
 */
#include "tavro_native/ui/topscreen_touch_cluster.h"

#include <gtest/gtest.h>

#include "topscreen_hud_expect.h"
#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::AtlasUv;
using test::ExpectHudPrimitive;
using test::HudMemory;
using test::kHudHeap;
using tavro::ui::UiPrimitive;

const tavro::ui::UiTextureIdentity kTouchClusterAtlas{0, 0, "tavro/topscreen/3.0/ui_atlas"};

// The y values carry the presses: elements 1 and 2 lie at 30 and 28, apart by the same 2 as their
// offsets. Visibility acts as an alpha for elements 0 to 3, and is held between 0 and 1.
TEST(TopScreenTouchCluster, AlphaSkipsClampsAndFollowsTheLayout) {
    const std::array<float, 4> presses{0, 2, 0, 2};
    std::vector<UiPrimitive> out;
    // At visibility 0 element 4 alone is left. A negative value counts as 0 and gives the same
    // single primitive.
    EXPECT_EQ(AppendTopScreenTouchClusterPresentation(
                  BuildTopScreenTouchClusterGeometry(presses, 0.0f, TopScreenHudLayout::Normal), kTouchClusterAtlas, out),
              1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].elementIndex, 4u);
    out.clear();
    EXPECT_EQ(AppendTopScreenTouchClusterPresentation(
                  BuildTopScreenTouchClusterGeometry(presses, -0.5f, TopScreenHudLayout::Normal), kTouchClusterAtlas, out),
              1u);
    out.clear();

    // 1.5 is cut to 1, so the colours below have alpha 1 and not 1.5.
    ASSERT_EQ(AppendTopScreenTouchClusterPresentation(
                  BuildTopScreenTouchClusterGeometry(presses, 1.5f, TopScreenHudLayout::Normal), kTouchClusterAtlas, out),
              6u);
    const std::uint32_t owner = 0x5C9940;
    const auto uv = AtlasUv(148, 3, 48, 48);
    ExpectHudPrimitive(out[0], {22, owner, 0, 12, {342, 4, 32, 32}, uv, {1, 1, 1, 1}}, kTouchClusterAtlas);
    ExpectHudPrimitive(out[1], {22, owner, 1, 12, {318, 30, 32, 32}, uv, {1, 1, 1, 1}}, kTouchClusterAtlas);
    ExpectHudPrimitive(out[2], {22, owner, 2, 12, {366, 28, 32, 32}, uv, {1, 1, 1, 1}}, kTouchClusterAtlas);
    ExpectHudPrimitive(out[3], {22, owner, 3, 12, {342, 54, 32, 32}, uv, {1, 1, 1, 1}}, kTouchClusterAtlas);
    ExpectHudPrimitive(out[4], {22, owner, 4, 12, {232, 8, 32, 32}, AtlasUv(97, 3, 48, 48), {1, 1, 1, 1}}, kTouchClusterAtlas);
    ExpectHudPrimitive(out[5], {22, owner, 5, 12, {16.5f, 53, 28, 28}, AtlasUv(385, 108, 29, 29), {1, 1, 1, 1}},
                       kTouchClusterAtlas);
    out.clear();

    // Restoration leaves out elements 2 and 3, so positions in out no longer equal element
    // indexes: out[2] is element 4. At visibility 0.5 element 1 is half transparent while element
    // 4 keeps alpha 1.
    ASSERT_EQ(AppendTopScreenTouchClusterPresentation(
                  BuildTopScreenTouchClusterGeometry(presses, 0.5f, TopScreenHudLayout::Restoration), kTouchClusterAtlas, out),
              4u);
    EXPECT_EQ(out[0].elementIndex, 0u);
    EXPECT_EQ(out[1].elementIndex, 1u);
    EXPECT_FLOAT_EQ(out[1].color.a, 0.5f);
    ExpectHudPrimitive(out[2], {22, owner, 4, 12, {342, 52, 32, 32}, AtlasUv(97, 3, 48, 48), {1, 1, 1, 1}}, kTouchClusterAtlas);
    EXPECT_EQ(out[3].elementIndex, 5u);
    out.clear();
    // Full visibility, but an empty texture identity: nothing is appended and the count is 0.
    EXPECT_EQ(AppendTopScreenTouchClusterPresentation(
                  BuildTopScreenTouchClusterGeometry(presses, 1.0f, TopScreenHudLayout::Normal), {}, out),
              0u);
    EXPECT_TRUE(out.empty());
}

// Three areas of the fake heap, spaced so that the seeded words do not overlap: the highest colour
// byte ends at 0x100 + 0x880 + 64 = 0x9C0, well below the vertices at 0x2000.
constexpr std::uint32_t kTouchClusterRenderer = kHudHeap;
constexpr std::uint32_t kTouchClusterColors = kHudHeap + 0x100;
constexpr std::uint32_t kTouchClusterVertices = kHudHeap + 0x2000;

// Builds the pointer chain the reader follows: the renderer from 0x50AF38, the colour stream from
// its word at 0x18. A colour is four floats, so alpha sits 12 bytes in; with 64 bytes for a quad,
// 0x880 is the start of quad 34.
void SeedColorAlphas(HudMemory& m, std::array<float, 4> alphas) {
    m.Put<std::uint32_t>(0x50AF38, kTouchClusterRenderer);
    m.Put<std::uint32_t>(kTouchClusterRenderer + 0x18, kTouchClusterColors);
    for (std::uint32_t v = 0; v < 4; ++v) m.Put<float>(kTouchClusterColors + 0x880 + 16 * v + 12, alphas[v]);
}

// The visibility is the mean of four vertex alphas: (1 + 0.5 + 0.5 + 0) / 4 = 0.5. A pressed
// button gives an offset of 2 whatever its non-zero word holds, here 5 and 1.
TEST(TopScreenTouchDynamicState, PressOffsetsAndAveragedVisibility) {
    HudMemory m;
    m.Put<std::uint32_t>(0x50AF80, 5);
    m.Put<std::uint32_t>(0x50AF7C, 1);
    SeedColorAlphas(m, {1.0f, 0.5f, 0.5f, 0.0f});
    TopScreenExtendedInputFrame frame;
    frame.zr_held = 1;
    TopScreenTouchDynamicState state;
    std::string message;
    ASSERT_TRUE(ReadTopScreenTouchDynamicState(m.Memory(), frame, &state, &message)) << message;
    EXPECT_EQ(state.press_offsets, (std::array<float, 4>{2, 0, 2, 2}));
    EXPECT_FLOAT_EQ(state.visibility, 0.5f);

    SeedColorAlphas(m, {2.0f, 2.0f, 2.0f, 2.0f});
    // With an empty input frame the third offset falls back to 0, so zr_held was its source; the
    // guest words still hold the first and last at 2.
    ASSERT_TRUE(ReadTopScreenTouchDynamicState(m.Memory(), {}, &state, &message));
    EXPECT_EQ(state.press_offsets, (std::array<float, 4>{2, 0, 0, 2}));
    EXPECT_FLOAT_EQ(state.visibility, 1.0f);
    // The mean is -0.25, which must come out as 0.
    SeedColorAlphas(m, {-1.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(ReadTopScreenTouchDynamicState(m.Memory(), {}, &state, &message));
    EXPECT_FLOAT_EQ(state.visibility, 0.0f);
}

TEST(TopScreenTouchDynamicState, FailuresResetVisibilityAndName) {
    HudMemory m;
    TopScreenTouchDynamicState state;
    // A value the call has to overwrite, so that the reset on failure can be seen.
    state.visibility = 0.7f;
    std::string message;
    m.Put<std::uint32_t>(0x50AF84, 3);
    EXPECT_FALSE(ReadTopScreenTouchDynamicState(m.Memory(), {}, &state, &message));
    EXPECT_EQ(message, "native TopScreen touch color stream is unavailable");
    EXPECT_EQ(state.visibility, 0.0f);
    // The buttons are read before the colours, so this offset is filled in although the call
    // returned false. Callers must go by the result and not by the contents of state.
    EXPECT_EQ(state.press_offsets[1], 2.0f);

    m.Put<std::uint32_t>(0x50AF38, kTouchClusterRenderer);
    m.Put<std::uint32_t>(kTouchClusterRenderer + 0x18, 0x1FFF0);  // unmapped colour stream
    EXPECT_FALSE(ReadTopScreenTouchDynamicState(m.Memory(), {}, &state, &message));
    EXPECT_EQ(message, "cannot read native TopScreen touch visibility color");

    EXPECT_FALSE(ReadTopScreenTouchDynamicState(m.Memory(), {}, nullptr, &message));
    EXPECT_EQ(message, "TopScreen touch dynamic-state output is null");

    HudMemory bare(0x50AF00);  // touch-button words unmapped
    EXPECT_FALSE(ReadTopScreenTouchDynamicState(bare.Memory(), {}, &state, &message));
    EXPECT_EQ(message, "cannot read native TopScreen touch-button state");
}

TEST(TopScreenDpadGroupAlpha, ItemOpacityOrNestedOwner) {
    struct Case {
        std::array<float, 3> alphas;
        bool nested;
        float want;
    } cases[] = {{{0, 0.4f, 0.9f}, false, 0.4f}, {{1.7f, 0, 0}, false, 1.0f}, {{0, 0, 0.8f}, true, 0.3f},
                 {{0, 0, 0.8f}, false, 1.0f},    {{0.6f, 0.2f, 0}, true, 0.6f}, {{-1, -1, 0}, true, 0.3f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ResolveTopScreenDpadGroupAlpha({c.alphas}, c.nested), c.want);
    }
}

// The offsets are the y fields of quad 28: 48 bytes for a quad and 12 for a vertex give 48 * 28 +
// 4 = 0x544, then steps of 12. It also sets 0x50AF68 to 1, so a test that needs another state must
// write it after this call.
void SeedQuad28(HudMemory& m, std::uint32_t count, std::array<float, 4> ys) {
    m.Put<std::uint32_t>(0x50AF38, kTouchClusterRenderer);
    m.Put<std::uint32_t>(0x50AF68, 1);
    m.Put<std::uint32_t>(kTouchClusterRenderer, count);
    m.Put<std::uint32_t>(kTouchClusterRenderer + 0xC, kTouchClusterVertices);
    const std::uint32_t offsets[4] = {0x544, 0x550, 0x55C, 0x568};
    for (std::size_t i = 0; i < 4; ++i) m.Put<float>(kTouchClusterVertices + offsets[i], ys[i]);
}

// Reads the same four offsets that SeedQuad28 writes; the two lists must stay in step.
std::array<float, 4> Quad28Ys(HudMemory& m) {
    return {m.GetFloat(kTouchClusterVertices + 0x544), m.GetFloat(kTouchClusterVertices + 0x550), m.GetFloat(kTouchClusterVertices + 0x55C),
            m.GetFloat(kTouchClusterVertices + 0x568)};
}

TEST(TopScreenTouchQuad28, SnapsRowsAboutTheMidpoint) {
    HudMemory m;
    std::string message;
    // A count of 91 leaves the vertices alone and still returns true; with 92 they are moved.
    SeedQuad28(m, 91, {100, 100, 140, 140});
    ASSERT_TRUE(ApplyTopScreenNativeTouchQuad28Layout(m.Memory(), &message)) << message;
    EXPECT_EQ(Quad28Ys(m), (std::array<float, 4>{100, 100, 140, 140}));

    // The midpoint is (100 + 140) / 2 = 120. The vertex at 100 lies above it and goes to 11, the
    // other three to 11 + 48 = 59.
    SeedQuad28(m, 92, {100, 120, 120, 140});  // no context: top row 11; the midpoint goes to the bottom
    ASSERT_TRUE(ApplyTopScreenNativeTouchQuad28Layout(m.Memory(), &message)) << message;
    EXPECT_EQ(Quad28Ys(m), (std::array<float, 4>{11, 59, 59, 59}));

    // Four equal heights are their own midpoint, so the whole quad falls into the bottom row. The
    // halfword 1 in the context moves that row from 59 to 51.
    SeedQuad28(m, 92, {7, 7, 7, 7});
    m.Put<std::uint32_t>(0x5043E0, kHudHeap + 0x8000);
    m.Put<std::uint16_t>(kHudHeap + 0x8000 + 0x2DD4, 1);
    ASSERT_TRUE(ApplyTopScreenNativeTouchQuad28Layout(m.Memory(), &message)) << message;
    EXPECT_EQ(Quad28Ys(m), (std::array<float, 4>{51, 51, 51, 51}));

    m.Put<std::uint32_t>(0x50AF68, 0);  // touch-button state 0: left alone
    SeedQuad28(m, 92, {0, 0, 90, 90});
    // Needed again because SeedQuad28 has just set the word back to 1.
    m.Put<std::uint32_t>(0x50AF68, 0);
    ASSERT_TRUE(ApplyTopScreenNativeTouchQuad28Layout(m.Memory(), &message));
    EXPECT_EQ(Quad28Ys(m), (std::array<float, 4>{0, 0, 90, 90}));
}

TEST(TopScreenTouchQuad28, UnwritableVerticesAreRefusedBeforeAnyWrite) {
    HudMemory m;
    constexpr std::uint32_t kReadOnly = 0x2000000;
    // Mapped directly below the read-only page, so that one quad can straddle the border.
    m.Map("low", kReadOnly - 0x1000, 0x1000);
    m.Map("rodata", kReadOnly, 0x1000, false);
    SeedQuad28(m, 92, {0, 0, 0, 0});
    // Must follow SeedQuad28, which points the renderer at the ordinary vertices. Vertex 0 lands
    // at kReadOnly - 0xC, the next at kReadOnly exactly.
    m.Put<std::uint32_t>(kTouchClusterRenderer + 0xC, kReadOnly - 0x550);  // vertices 0 writable, 1 to 3 read-only
    m.Put<float>(kReadOnly - 0x550 + 0x544, 1.0f);
    for (std::uint32_t off : {0x550u, 0x55Cu, 0x568u}) m.Put<float>(kReadOnly - 0x550 + off, 1.0f);
    std::string message;
    EXPECT_FALSE(ApplyTopScreenNativeTouchQuad28Layout(m.Memory(), &message));
    EXPECT_EQ(message, "cannot write native TopScreen touch-quad vertices");
    // Vertex 0 could have been written but still holds 1. The permission for the four has to be
    // settled before the first store, or a refusal would leave the quad half moved.
    EXPECT_EQ(m.GetFloat(kReadOnly - 0x550 + 0x544), 1.0f);

    // 0xFFFFFF00 + 0x544 passes 32 bits and would wrap to 0x444; it must be refused instead of
    // reading there.
    m.Put<std::uint32_t>(kTouchClusterRenderer + 0xC, 0xFFFFFF00u);  // vertex offsets leave the address space
    EXPECT_FALSE(ApplyTopScreenNativeTouchQuad28Layout(m.Memory(), &message));
    EXPECT_EQ(message, "cannot read native TopScreen touch-quad vertices");
}

}  // namespace
}  // namespace TavroNativeGame
