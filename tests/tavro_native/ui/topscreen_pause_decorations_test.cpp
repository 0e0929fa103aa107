/*
 * Checks the pause decorations from guest state or plain arguments through to the primitives that
 * get drawn. The edge strips and the file-select strip first build a geometry and then append it
 * to a list, while the tab hints go straight from the inputs read to the list. Appending returns
 * the number of primitives added and adds to what the list holds, so tests clear it before reusing
 * it. A hidden decoration, or a strip with an empty texture identity, adds nothing.
 */
#include "tavro_native/ui/topscreen_pause_decorations.h"

#include <gtest/gtest.h>

#include "topscreen_hud_expect.h"
#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::AtlasUv;
using test::ExpectHudPrimitive;
using test::HudMemory;
using tavro::ui::UiPrimitive;

const tavro::ui::UiTextureIdentity kSheet{0, 0, "tavro/topscreen/3.0/pause_edge"};

TEST(TopScreenPauseEdge, StripsStandAtTheCanvasEdgesAtFullProgress) {
    const TopScreenPauseEdgeGeometry g = BuildTopScreenPauseEdgeGeometry(true, 3, 0, 0, 0, 1.0f, 1.0f, false, false);
    std::vector<UiPrimitive> out;
    ASSERT_EQ(AppendTopScreenPauseEdgePresentation(g, kSheet, out), 2u);
    const std::uint32_t owner = 0x5CD1E0;
    ExpectHudPrimitive(out[0], {13, owner, 0, 14, {360, 0, 40, 240}, {0.75f, 0, 0.25f, 240.0f / 256}, {1, 1, 1, 1}},
                       kSheet);
    // Both strips sample the same quarter of the texture. This one starts at U 1.0 with a width of
    // -0.25, which mirrors it for the opposite edge.
    ExpectHudPrimitive(out[1], {13, owner, 1, 14, {0, 0, 40, 240}, {1.0f, 0, -0.25f, 240.0f / 256}, {1, 1, 1, 1}},
                       kSheet);

    const TopScreenPauseEdgeGeometry hidden =
        BuildTopScreenPauseEdgeGeometry(true, 3, 0, 0, 0, 1.0f, 1.0f, false, true);
    EXPECT_EQ(hidden.sizes[0][0], 0.0f);
    EXPECT_EQ(hidden.sizes[1][0], 0.0f);
    const TopScreenPauseEdgeGeometry right = BuildTopScreenPauseEdgeGeometry(true, 3, 0, 0, 0, 1.0f, 1.0f, true, false);
    EXPECT_EQ(right.sizes[0][0], 0.0f);
    // Geometry units are smaller than drawn ones by a factor of 1.25: a strip 32 wide here is
    // drawn 40 wide above. The first flag collapses just strip 0, the second collapses both.
    EXPECT_EQ(right.sizes[1][0], 32.0f);
    out.clear();
    EXPECT_EQ(AppendTopScreenPauseEdgePresentation(g, {}, out), 0u);
    EXPECT_TRUE(out.empty());
}

TEST(TopScreenPauseEdge, SceneSequencesSlideAndDarkenTheStrips) {
    // Ten transition frames: half in, slid 16 units; fade byte 51 leaves 0.8 of the alpha.
    const TopScreenPauseEdgeGeometry g = BuildTopScreenPauseEdgeGeometry(true, 3, 2, 51, 10, 1.0f, 1.0f, false, false);
    EXPECT_FLOAT_EQ(g.positions[0][0], 304.0f);
    EXPECT_FLOAT_EQ(g.positions[1][0], -16.0f);
    // Half progress times the share left by the fade byte: 0.5 * (255 - 51) / 255 = 0.4.
    EXPECT_FLOAT_EQ(g.fade, 0.4f);
    // Other sequences or no context take the arguments as they are.
    const TopScreenPauseEdgeGeometry plain = BuildTopScreenPauseEdgeGeometry(false, 3, 2, 51, 10, 0.5f, 1.0f, false,
                                                                             false);
    EXPECT_FLOAT_EQ(plain.positions[0][0], 304.0f);
    EXPECT_FLOAT_EQ(plain.fade, 0.5f);
    // Sequence 3 ignores both the fade byte 51 and the zero frame count, so the fade stays at the
    // 1.0 passed in.
    EXPECT_FLOAT_EQ(BuildTopScreenPauseEdgeGeometry(true, 3, 3, 51, 0, 1.0f, 1.0f, false, false).fade, 1.0f);
}

// The word at 0x506CE8 decides whether the hints show at all. In the pad word, 0x200 means L is
// held and 0x100 means R. The two backings are added first and keep the default colour; the labels
// follow, L then R, and only a held one turns grey.
TEST(TopScreenTabHints, PadBitsGreyTheHeldHint) {
    HudMemory m;
    TopScreenTabHintInputs inputs;
    ASSERT_TRUE(ReadTopScreenTabHintInputs(m.Memory(), &inputs));
    EXPECT_FALSE(inputs.visible);
    std::vector<UiPrimitive> out;
    EXPECT_EQ(AppendTopScreenTabHintPresentation(inputs, kSheet, out), 0u);

    m.Put<std::uint32_t>(0x506CE8, 1);
    m.Put<std::uint32_t>(0x5655A0, 0x300);
    ASSERT_TRUE(ReadTopScreenTabHintInputs(m.Memory(), &inputs));
    EXPECT_TRUE(inputs.visible && inputs.l_held && inputs.r_held);
    ASSERT_EQ(AppendTopScreenTabHintPresentation(inputs, kSheet, out), 4u);
    const std::uint32_t owner = 0x5D4A0C;
    const tavro::ui::UiColor grey{0.55f, 0.55f, 0.55f, 1};
    ExpectHudPrimitive(out[0], {13, owner, 0, 14, {65.5f, 206, 41, 42}, AtlasUv(401, 196, 18, 18), {}}, kSheet);
    ExpectHudPrimitive(out[1], {13, owner, 1, 14, {293.5f, 206, 41, 42}, AtlasUv(401, 196, 18, 18), {}}, kSheet);
    ExpectHudPrimitive(out[2], {22, owner, 2, 14, {65.575f, 208.3f, 38.85f, 29.4f}, AtlasUv(462, 108, 37, 28), grey},
                       kSheet);
    ExpectHudPrimitive(out[3], {22, owner, 3, 14, {295.575f, 208.3f, 38.85f, 29.4f}, AtlasUv(240, 117, 37, 28), grey},
                       kSheet);

    m.Put<std::uint32_t>(0x5655A0, 0x100);
    ASSERT_TRUE(ReadTopScreenTabHintInputs(m.Memory(), &inputs));
    EXPECT_TRUE(!inputs.l_held && inputs.r_held);
    out.clear();
    ASSERT_EQ(AppendTopScreenTabHintPresentation(inputs, kSheet, out), 4u);
    EXPECT_EQ(out[2].color, tavro::ui::UiColor{});
    EXPECT_EQ(out[3].color, grey);

    HudMemory none(0x504000);
    EXPECT_FALSE(ReadTopScreenTabHintInputs(none.Memory(), &inputs));
    EXPECT_FALSE(ReadTopScreenTabHintInputs(m.Memory(), nullptr));
}

// The gate needs several values at once. With the rest already set, scene 3 is refused and scene 4
// accepted, and clearing one of the two bytes then turns the strip off again.
TEST(TopScreenFileSelectStrip, ActiveOnlyOnTheFileSelectScene) {
    HudMemory m;
    m.Put<std::uint32_t>(0x5043E0, 0x1000000);
    m.Put<std::uint32_t>(0x588E3C, 3);
    m.Put<std::uint8_t>(0x5C3F61, 1);
    m.Put<std::uint8_t>(0x5C3F62, 1);
    // Starts as true so that the first read has to write false, not merely leave the variable
    // alone.
    bool active = true;
    std::string message;
    ASSERT_TRUE(ReadTopScreenFileSelectStripActive(m.Memory(), &active, &message)) << message;
    EXPECT_FALSE(active);
    std::vector<UiPrimitive> out;
    EXPECT_EQ(AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(active), kSheet, out),
              0u);

    m.Put<std::uint32_t>(0x588E3C, 4);
    ASSERT_TRUE(ReadTopScreenFileSelectStripActive(m.Memory(), &active, &message));
    EXPECT_TRUE(active);
    ASSERT_EQ(AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(active), kSheet, out),
              1u);
    ExpectHudPrimitive(out[0],
                       {19, 0x5CD64C, 0, 22, {66, 212, 252, 28}, {0, 1.0f - 152.0f / 256, 289.0f / 512, -46.0f / 256},
                        {0.74f, 0.74f, 0.74f, 1}},
                       kSheet);
    EXPECT_EQ(AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(true), {}, out), 0u);

    m.Put<std::uint8_t>(0x5C3F62, 0);
    ASSERT_TRUE(ReadTopScreenFileSelectStripActive(m.Memory(), &active, &message));
    EXPECT_FALSE(active);
    HudMemory small(0x5C0000);
    EXPECT_FALSE(ReadTopScreenFileSelectStripActive(small.Memory(), &active, &message));
    EXPECT_EQ(message, "cannot read native file-select strip gate");
    EXPECT_FALSE(ReadTopScreenFileSelectStripActive(m.Memory(), nullptr, &message));
    EXPECT_EQ(message, "TopScreen file-select strip output is null");
}

}  // namespace
}  // namespace TavroNativeGame
