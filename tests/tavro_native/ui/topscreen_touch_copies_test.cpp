/*
 * Checks the copying of ten touch quads out of the guest renderer's streams into UI primitives,
 * and the small state kept around a guest step. For a copy, position and translation are added,
 * the row is shifted to its target, and hidden rows are still appended but marked invisible. The
 * helpers fill fake guest memory first; the append call then follows the renderer pointer at
 * 0x50AF38 to the separate streams. In the state test Begin decides whether the copies show, and
 * Finish records a nested owner that the next Begin takes into account.
 */
#include "tavro_native/ui/topscreen_touch_copies.h"

#include <gtest/gtest.h>

#include "topscreen_hud_expect.h"
#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::ExpectRect;
using test::HudMemory;
using test::kHudHeap;
using tavro::ui::UiPrimitive;

const tavro::ui::UiTextureIdentity kTouch{0x300000, 0, "tavro/topscreen/pause_touch"};
// The gaps must hold the streams of 92 quads: positions take 48 * 92 = 0x1140 bytes, texture
// coordinates 0xB80, colours 0x1700 and translations 0x2E0. The context is read up to 0x20AC and
// beyond its start, still below the player.
constexpr std::uint32_t kTouchCopiesRenderer = kHudHeap;
constexpr std::uint32_t kTouchCopiesPositions = kHudHeap + 0x1000;
constexpr std::uint32_t kTouchCopiesTexcoords = kHudHeap + 0x3000;
constexpr std::uint32_t kTouchCopiesColors = kHudHeap + 0x4000;
constexpr std::uint32_t kTouchCopiesTranslations = kHudHeap + 0x6000;
constexpr std::uint32_t kTouchCopiesContext = kHudHeap + 0x8000;
constexpr std::uint32_t kTouchCopiesPlayer = kHudHeap + 0xC000;

// Every quad a 10 x 8 rectangle at (100, 50), translated by (2, 3), uv (0.25, 0.75)-(0.5, 0.5).
void SeedRenderer(HudMemory& m) {
    m.Put<std::uint32_t>(0x50AF38, kTouchCopiesRenderer);
    m.Put<std::uint32_t>(kTouchCopiesRenderer + 0xC, kTouchCopiesPositions);
    m.Put<std::uint32_t>(kTouchCopiesRenderer + 0x14, kTouchCopiesTexcoords);
    m.Put<std::uint32_t>(kTouchCopiesRenderer + 0x18, kTouchCopiesColors);
    m.Put<std::uint32_t>(kTouchCopiesRenderer + 0x1C, kTouchCopiesTranslations);
    // Quad 91 is the highest one copied, so 92 quads cover what is needed.
    for (std::uint32_t q = 0; q < 92; ++q) {
        for (std::uint32_t v = 0; v < 4; ++v) {
            // The low bit of v picks the column, the next bit the row: vertex 3 is at (110, 58).
            m.Put<float>(kTouchCopiesPositions + 48 * q + 12 * v, 100.0f + 10.0f * (v & 1));
            m.Put<float>(kTouchCopiesPositions + 48 * q + 12 * v + 4, 50.0f + 8.0f * (v >> 1));
            m.Put<float>(kTouchCopiesTexcoords + 32 * q + 8 * v, 0.25f + 0.25f * (v & 1));
            // The second coordinate falls from 0.75 to 0.5 as y grows, so the copy has to turn it
            // over: the expected top is 1 - 0.75 = 0.25.
            m.Put<float>(kTouchCopiesTexcoords + 32 * q + 8 * v + 4, 0.75f - 0.25f * (v >> 1));
            for (std::uint32_t c = 0; c < 4; ++c) m.Put<float>(kTouchCopiesColors + 64 * q + 16 * v + 4 * c, 0.5f);
        }
        m.Put<float>(kTouchCopiesTranslations + 8 * q, 2.0f);
        m.Put<float>(kTouchCopiesTranslations + 8 * q + 4, 3.0f);
    }
}

// Sets up a scene in which the key byte decides over row 3: 1 keeps it visible, 0xFF hides it.
void SeedDungeon(HudMemory& m, std::uint8_t key) {
    m.Put<std::uint32_t>(0x5043E0, kTouchCopiesContext);
    m.Put<std::uint8_t>(kTouchCopiesContext + 0x100, 3);
    m.Put<std::uint8_t>(kTouchCopiesContext + 0x101, 2);
    m.Put<std::uint16_t>(kTouchCopiesContext + 0x104, 4);
    m.Put<std::uint16_t>(0x588EEA, 2);
    m.Put<std::uint8_t>(0x587A2C + 2, key);
}

// Success is checked with EXPECT, so after a failed call the test goes on with whatever was
// appended, possibly nothing; check the size before indexing where that matters.
std::vector<UiPrimitive> Copies(HudMemory& m, bool copiesVisible, const TopScreenUiConfig* config = nullptr,
                                TopScreenNativeTouchCopyStats* stats = nullptr) {
    std::vector<UiPrimitive> out;
    std::string message;
    EXPECT_TRUE(AppendTopScreenNativeTouchCopies(m.Memory(), kTouch, out, stats, &message, config, copiesVisible))
        << message;
    return out;
}

TEST(TopScreenTouchCopies, TenContractRowsMovedToTheirTargets) {
    HudMemory m;
    SeedRenderer(m);
    SeedDungeon(m, 1);
    TopScreenNativeTouchCopyStats stats;
    const std::vector<UiPrimitive> out = Copies(m, false, nullptr, &stats);
    ASSERT_EQ(out.size(), 10u);
    // The order of output is fixed and is not the order of quad numbers: 34 and 35 come before 26
    // and 27. From row 4 on, quads 86 to 91 carry role 23 instead of 22.
    const std::uint32_t quads[10] = {34, 35, 26, 27, 86, 87, 88, 89, 90, 91};
    for (std::size_t r = 0; r < 10; ++r) {
        EXPECT_EQ(out[r].elementIndex, quads[r]);
        EXPECT_EQ(static_cast<int>(out[r].role), r >= 4 ? 23 : 22);
        EXPECT_EQ(out[r].ownerGuestAddress, 0x5D4A8Cu);
        EXPECT_EQ(out[r].descriptorGuestAddress, kTouchCopiesRenderer);
        EXPECT_EQ(out[r].layer, 13u);
        EXPECT_EQ(out[r].texture, kTouch);
        EXPECT_TRUE(out[r].visible);
    }
    // The vertex (100, 50) plus the translation (2, 3) gives (102, 53). One point is then
    // subtracted and the target added: row 0 ends at 102 - 278 + 229 = 53 and 53 - 149 + 11 = -85.
    // Width and height stay 10 and 8.
    ExpectRect(out[0].destination, {102 - 278 + 229, 53 - 149 + 11, 10, 8}, "row 0");
    ExpectRect(out[3].destination, {102 - 2 + 4, 53 - 151 + 196, 10, 8}, "row 3");
    ExpectRect(out[4].destination, {102 - 88 + 128, 53 - 8 + 210, 10, 8}, "row 4");
    ExpectRect(out[0].source, {0.25f, 0.25f, 0.25f, 0.25f}, "row 0 uv");
    // Row 4 loses 1/256 of source height while its destination keeps the full 8.
    ExpectRect(out[4].source, {0.25f, 0.25f, 0.25f, 0.25f - 1.0f / 256}, "row 4 uv");
    EXPECT_EQ(out[0].color, (tavro::ui::UiColor{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(stats.contracts, 10u);
    EXPECT_EQ(stats.quads_copied, 10u);
    EXPECT_EQ(stats.visible_quads, 10u);
    // These are rows 4 to 9, counted a second time apart from the total of ten.
    EXPECT_EQ(stats.horse_stamina_quads, 6u);
    EXPECT_EQ(stats.visible_horse_stamina_quads, 6u);

    // The layout comes in through the config. Row 1 lands at 102 - 278 + 339 = 163 and 53 - 149 +
    // 55 = -41; the point subtracted is the same as for row 0 above.
    TopScreenUiConfig restoration;
    restoration.hud_layout = TopScreenHudLayout::Restoration;
    ExpectRect(Copies(m, false, &restoration)[1].destination, {102 - 278 + 339, 53 - 149 + 55, 10, 8}, "row 1");
}

// Rows are hidden in two ways. With copiesVisible set, rows 0 and 1 shrink to an empty rectangle
// at (500, 300) and keep their alpha of 0.5, so alpha alone does not tell that they are hidden.
// Row 3 gets alpha 0.
TEST(TopScreenTouchCopies, HiddenRows) {
    HudMemory m;
    SeedRenderer(m);
    SeedDungeon(m, 0xFF);  // the key count is not shown
    TopScreenNativeTouchCopyStats stats;
    std::vector<UiPrimitive> out = Copies(m, true, nullptr, &stats);
    for (std::size_t r : {0u, 1u}) {
        ExpectRect(out[r].destination, {500, 300, 0, 0}, "pushed away");
        EXPECT_FALSE(out[r].visible);
        EXPECT_FLOAT_EQ(out[r].color.a, 0.5f);
    }
    EXPECT_FLOAT_EQ(out[3].color.a, 0.0f);
    EXPECT_FALSE(out[3].visible);
    EXPECT_EQ(stats.contracts, 10u);
    EXPECT_EQ(stats.quads_copied, 10u);
    // 10 - 2 - 1 = 7. Hidden rows still count as copied, so quads_copied stays at 10.
    EXPECT_EQ(stats.visible_quads, 7u);

    // Here copiesVisible is false and the word at 0x50AF68 decides. The values 7, 8, 9 and 12 hide
    // rows 0 and 1 through alpha 0, while 10 and 11, which lie between them, do not; a plain range
    // test would get this wrong. Row 2 is not affected.
    struct Case {
        std::uint32_t word;
        bool hidden;
    } cases[] = {{7, true}, {8, true}, {9, true}, {10, false}, {11, false}, {12, true}, {6, false}};
    for (const Case& c : cases) {
        m.Put<std::uint32_t>(0x50AF68, c.word);
        out = Copies(m, false);
        EXPECT_EQ(out[0].color.a == 0.0f, c.hidden) << c.word;
        EXPECT_EQ(out[1].visible, !c.hidden) << c.word;
        EXPECT_TRUE(out[2].visible) << c.word;
    }
}

// The faults are left in place as the test goes on, so the later messages also show the order of
// the checks: visibility state before the renderer, and the scene before the source quads.
TEST(TopScreenTouchCopies, FailureMessages) {
    std::vector<UiPrimitive> out;
    std::string message;
    HudMemory m;
    EXPECT_FALSE(AppendTopScreenNativeTouchCopies(m.Memory(), kTouch, out, nullptr, &message, nullptr, false));
    EXPECT_EQ(message, "native PauseTouchButton renderer is unavailable");
    SeedRenderer(m);
    m.Put<std::uint32_t>(kTouchCopiesRenderer + 0x1C, 0);
    EXPECT_FALSE(AppendTopScreenNativeTouchCopies(m.Memory(), kTouch, out, nullptr, &message, nullptr, false));
    EXPECT_EQ(message, "native PauseTouchButton geometry stream is unavailable");
    // Quad 34, the first row, already lies 8 * 4 = 32 bytes past the end of the heap, so the call
    // fails before it has appended anything.
    m.Put<std::uint32_t>(kTouchCopiesRenderer + 0x1C, kHudHeap + 0x20000 - 8 * 30);  // translations of quads 30+ missing
    EXPECT_FALSE(AppendTopScreenNativeTouchCopies(m.Memory(), kTouch, out, nullptr, &message, nullptr, false));
    EXPECT_EQ(message, "cannot read a native PauseTouchButton source quad");
    EXPECT_TRUE(out.empty());
    // The translation stream is still broken from the step above, yet the scene message is the one
    // reported.
    m.Put<std::uint32_t>(0x5043E0, 0x3000000);
    EXPECT_FALSE(AppendTopScreenNativeTouchCopies(m.Memory(), kTouch, out, nullptr, &message, nullptr, false));
    EXPECT_EQ(message, "cannot read native TopScreen touch-copy scene");
    HudMemory none(0x504000);
    EXPECT_FALSE(AppendTopScreenNativeTouchCopies(none.Memory(), kTouch, out, nullptr, &message, nullptr, false));
    EXPECT_EQ(message, "cannot read native TopScreen touch-copy visibility state");
}

// The steps build on each other: the memory and the state carry over from one call to the next, so
// their order matters.
TEST(TopScreenTouchCopyState, BeginAndFinishAroundAGuestStep) {
    HudMemory m;
    TopScreenTouchCopyState state;
    // The word 11 is not enough by itself; the word at 0x4FC688 must be non-zero too.
    m.Put<std::uint32_t>(0x50AF68, 11);
    ASSERT_TRUE(BeginTopScreenTouchCopyUpdate(m.Memory(), &state));
    EXPECT_FALSE(state.copies_visible);  // 0x4FC688 is 0
    m.Put<std::uint32_t>(0x4FC688, 1);
    ASSERT_TRUE(BeginTopScreenTouchCopyUpdate(m.Memory(), &state));
    EXPECT_TRUE(state.copies_visible);

    // With 3 instead of 11 the first way to visible copies is closed, which leaves the nested
    // owner as the reason for the last Begin below.
    m.Put<std::uint32_t>(0x50AF68, 3);
    m.Put<std::uint32_t>(0x5043E0, kTouchCopiesContext);
    m.Put<std::uint8_t>(kTouchCopiesContext + 0x100, 3);
    m.Put<std::uint8_t>(kTouchCopiesContext + 0x101, 2);
    m.Put<std::uint32_t>(kTouchCopiesContext + 0x20AC, kTouchCopiesPlayer);
    m.Put<std::uint32_t>(kTouchCopiesPlayer + 0x12B8, 1);
    // The player's word is already 1, but with true as second argument it is not recorded; the
    // same memory with false sets the flag.
    ASSERT_TRUE(FinishTopScreenTouchCopyUpdate(m.Memory(), true, &state));
    EXPECT_FALSE(state.nested_owner_seen);
    ASSERT_TRUE(FinishTopScreenTouchCopyUpdate(m.Memory(), false, &state));
    EXPECT_TRUE(state.nested_owner_seen);
    ASSERT_TRUE(BeginTopScreenTouchCopyUpdate(m.Memory(), &state));
    EXPECT_TRUE(state.copies_visible);  // the nested owner seen last time

    // The player can no longer be read. Finish returns false and keeps the earlier flag instead of
    // clearing it.
    m.Put<std::uint32_t>(kTouchCopiesContext + 0x20AC, 0x3000000);
    EXPECT_FALSE(FinishTopScreenTouchCopyUpdate(m.Memory(), false, &state));
    EXPECT_TRUE(state.nested_owner_seen);
    // With this byte at 1 the bad player pointer no longer makes Finish fail: the call succeeds
    // and clears the flag.
    m.Put<std::uint8_t>(kTouchCopiesContext + 0x101, 1);
    ASSERT_TRUE(FinishTopScreenTouchCopyUpdate(m.Memory(), false, &state));
    EXPECT_FALSE(state.nested_owner_seen);
    // A null state is refused with false by both functions.
    EXPECT_FALSE(BeginTopScreenTouchCopyUpdate(m.Memory(), nullptr));
    EXPECT_FALSE(FinishTopScreenTouchCopyUpdate(m.Memory(), true, nullptr));
}

}  // namespace
}  // namespace TavroNativeGame
