/*
 * Checks the primitives that the heart rows and the magic meter append to a caller's vector.
 * Health() and Magic() pack plain integers into content fields marked as known, and the tests
 * compare the resulting counts, rectangles and texture coordinates. Hearts come from a single
 * call. The meter takes two steps: its geometry is built from the magic values and the health
 * capacity, then appended. Appending adds to what the vector already holds, so a test that reuses
 * one clears it after a call that drew something.
 */
#include "tavro_native/ui/topscreen_hud_health.h"

#include <gtest/gtest.h>

#include "topscreen_hud_expect.h"

namespace TavroNativeGame {
namespace {

using test::AtlasUv;
using test::ExpectHudPrimitive;
using tavro::ui::kUiContentKnown;
using tavro::ui::UiHudContentSnapshot;
using tavro::ui::UiHudMagicContent;
using tavro::ui::UiPrimitive;

const tavro::ui::UiTextureIdentity kHealthAtlas{0, 0, "tavro/topscreen/3.0/ui_atlas"};

// The cast through a signed 16-bit type keeps a negative health intact in the unsigned field: -5
// is stored as 0xFFFB.
UiHudContentSnapshot Health(int health, int capacity) {
    UiHudContentSnapshot c;
    c.health = {static_cast<std::uint16_t>(static_cast<std::int16_t>(health)), kUiContentKnown};
    c.healthCapacity = {static_cast<std::uint16_t>(capacity), kUiContentKnown};
    return c;
}

TEST(TopScreenHudHealth, HeartCountFollowsCapacityUpToTwoRowsOfTen) {
    struct Case {
        int capacity;
        // One heart stands for 16 units of capacity, so 48 gives 3. A capacity of 1 already gives
        // a heart, and 400 would give 25 but stops at 20.
        std::size_t hearts;
    } cases[] = {{0, 0}, {1, 1}, {48, 3}, {320, 20}, {400, 20}};
    for (const Case& c : cases) {
        std::vector<UiPrimitive> out;
        EXPECT_EQ(AppendTopScreenHealthPresentation(Health(16, c.capacity), kHealthAtlas, 20, out), c.hearts) << c.capacity;
        ASSERT_EQ(out.size(), c.hearts);
        if (c.hearts == 20) {
            // Hearts sit 12 apart, so index 9 ends the first row at x 116. Index 10 returns to x
            // 8, one row further down.
            EXPECT_FLOAT_EQ(out[9].destination.x, 8.0f + 12.0f * 9);
            EXPECT_FLOAT_EQ(out[10].destination.x, 8.0f);
            EXPECT_FLOAT_EQ(out[10].destination.y, 15.75f);
            // Heart element indices start at 4, so the last of twenty carries 4 + 19 = 23.
            EXPECT_EQ(out[19].elementIndex, 23u);
        }
    }
}

TEST(TopScreenHudHealth, SeventeenOfFortyEightFillsAndPulsesTheSecondHeart) {
    std::vector<UiPrimitive> out;
    ASSERT_EQ(AppendTopScreenHealthPresentation(Health(17, 48), kHealthAtlas, 6, out), 3u);
    const std::uint32_t owner = 0;
    // 17 is one full heart plus one unit of the second, and that second heart is the one that
    // pulses. At frame 6 it is 15 wide instead of 9 and grows about its centre: x is 8 + 12 - 3 =
    // 17 and y is 6 - 3 = 3.
    ExpectHudPrimitive(out[0], {1, owner, 4, 10, {8, 6, 9, 9}, AtlasUv(240, 144, 12, 12), {}}, kHealthAtlas);
    ExpectHudPrimitive(out[1], {1, owner, 5, 10, {17, 3, 15, 15}, AtlasUv(240, 96, 12, 12), {}}, kHealthAtlas);
    ExpectHudPrimitive(out[2], {1, owner, 6, 10, {32, 6, 9, 9}, AtlasUv(240, 80, 12, 12), {}}, kHealthAtlas);
}

TEST(TopScreenHudHealth, BeatFramesSizeThePulsingHeart) {
    struct Case {
        std::uint8_t frame;
        // Health 16 fills the first heart exactly, so the pulse belongs to heart 0 and not to the
        // empty one after it. The size peaks at 15 on frames 6 and 7 and rests at 9 from frame 14
        // on.
        float size;
    } cases[] = {{0, 10.5f}, {3, 12.0f}, {6, 15.0f}, {7, 15.0f}, {9, 13.5f}, {13, 10.5f}, {14, 9.0f}, {20, 9.0f}};
    for (const Case& c : cases) {
        std::vector<UiPrimitive> out;
        ASSERT_EQ(AppendTopScreenHealthPresentation(Health(16, 48), kHealthAtlas, c.frame, out), 3u);
        EXPECT_FLOAT_EQ(out[0].destination.width, c.size) << int(c.frame);
        EXPECT_FLOAT_EQ(out[0].destination.x, 8.0f - (c.size - 9.0f) / 2) << int(c.frame);
        EXPECT_FLOAT_EQ(out[1].destination.width, 9.0f);
    }
}

TEST(TopScreenHudHealth, NoHealthLeavesEveryHeartEmptyAndStill) {
    // Read as unsigned, -5 would be 65531 and fill all three hearts. It has to behave like 0:
    // empty artwork and no pulse, even on peak frame 6.
    for (int health : {0, -5}) {
        std::vector<UiPrimitive> out;
        ASSERT_EQ(AppendTopScreenHealthPresentation(Health(health, 48), kHealthAtlas, 6, out), 3u);
        for (const UiPrimitive& p : out) {
            EXPECT_FLOAT_EQ(p.destination.width, 9.0f) << health;
            EXPECT_FLOAT_EQ(p.source.y, 80.0f / 256.0f) << health;
        }
    }
}

TEST(TopScreenHudHealth, HudModeStyleAndMissingValues) {
    {
        UiHudContentSnapshot c = Health(48, 48);
        std::vector<UiPrimitive> out;
        // These modes hide the hearts, while 53 below shows them. Nothing is appended here, so the
        // vector needs no clearing inside the loop.
        for (std::uint16_t mode : {1, 2, 52}) {
            c.hudVisibilityMode = {mode, kUiContentKnown};
            EXPECT_EQ(AppendTopScreenHealthPresentation(c, kHealthAtlas, 0, out), 0u) << mode;
        }
        // Mode 52 hides the hearts only when its status is known; with an uncaptured status the
        // value is ignored and they are drawn.
        c.hudVisibilityMode = {52, tavro::ui::kUiContentNotCaptured};
        EXPECT_EQ(AppendTopScreenHealthPresentation(c, kHealthAtlas, 0, out), 3u);
        out.clear();
        c.hudVisibilityMode = {53, kUiContentKnown};
        EXPECT_EQ(AppendTopScreenHealthPresentation(c, kHealthAtlas, 0, out), 3u);
    }
    {
        UiHudContentSnapshot c = Health(48, 48);
        // Only the value 1 switches a full heart to the other artwork row. With 2 the source is
        // back at 144, the row used without the flag.
        c.doubleDefense = {1, kUiContentKnown};
        std::vector<UiPrimitive> out;
        ASSERT_EQ(AppendTopScreenHealthPresentation(c, kHealthAtlas, 20, out), 3u);
        EXPECT_FLOAT_EQ(out[0].source.y, 64.0f / 256.0f);
        c.doubleDefense = {2, kUiContentKnown};
        out.clear();
        ASSERT_EQ(AppendTopScreenHealthPresentation(c, kHealthAtlas, 20, out), 3u);
        EXPECT_FLOAT_EQ(out[0].source.y, 144.0f / 256.0f);
    }
    {
        std::vector<UiPrimitive> out;
        UiHudContentSnapshot c = Health(48, 48);
        // Unlike the HUD mode, health has no fallback: an unknown status draws nothing, and
        // neither does an empty texture identity.
        c.health.status = tavro::ui::kUiContentNotRepresentable;
        EXPECT_EQ(AppendTopScreenHealthPresentation(c, kHealthAtlas, 0, out), 0u);
        EXPECT_EQ(AppendTopScreenHealthPresentation(Health(48, 48), {}, 0, out), 0u);
        EXPECT_TRUE(out.empty());
    }
}

UiHudMagicContent Magic(int magic, bool doubled, std::uint8_t acquired = 1) {
    UiHudMagicContent m;
    m.magic = {static_cast<std::uint8_t>(static_cast<std::int8_t>(magic)), kUiContentKnown};
    m.magicAcquired = {acquired, kUiContentKnown};
    m.doubleMagic = {static_cast<std::uint8_t>(doubled ? 1 : 0), kUiContentKnown};
    return m;
}

TEST(TopScreenHudMagic, RowAndFillFollowCapacityAndMeterKind) {
    // A capacity of 160 is exactly ten hearts, one row, so the meter sits at y 15.75. At 161 a
    // second row starts and the meter moves down by 9.75 to 25.5.
    const TopScreenMagicMeterGeometry low = BuildTopScreenMagicMeterGeometry(Magic(24, false), 160);
    ASSERT_TRUE(low.visible);
    EXPECT_FLOAT_EQ(low.positions[0][1], 15.75f);
    // The frame is 6 + 49.5 + 6 = 61.5 wide, and an inset of 1.5 on both sides leaves 58.5 for the
    // fill. 24 fills half of that; on the doubled meter 48 fills half of 120.
    EXPECT_FLOAT_EQ(low.sizes[3][0], 29.25f);
    const TopScreenMagicMeterGeometry high = BuildTopScreenMagicMeterGeometry(Magic(48, true), 161);
    EXPECT_FLOAT_EQ(high.positions[0][1], 25.5f);
    EXPECT_FLOAT_EQ(high.sizes[3][0], 60.0f);
    EXPECT_FLOAT_EQ(high.positions[2][0], 122.0f);
    EXPECT_FLOAT_EQ(high.sizes[1][0], 111.0f);

    std::vector<UiPrimitive> out;
    ASSERT_EQ(AppendTopScreenMagicMeterPresentation(low, kHealthAtlas, out), 4u);
    const float y = 15.75f;
    ExpectHudPrimitive(out[0], {2, 0, 0, 11, {5, y, 6, 6}, AtlasUv(136, 120, 8, 8), {}}, kHealthAtlas);
    ExpectHudPrimitive(out[1], {2, 0, 1, 11, {11, y, 49.5f, 6}, AtlasUv(142, 120, 1, 8), {}}, kHealthAtlas);
    // The right cap uses the left cap's artwork mirrored, which the negative source width
    // expresses.
    ExpectHudPrimitive(out[2], {2, 0, 2, 11, {60.5f, y, 6, 6}, AtlasUv(143, 120, -8, 8), {}}, kHealthAtlas);
    ExpectHudPrimitive(out[3], {3, 0, 3, 11, {6.5f, y + 1.5f, 29.25f, 3}, AtlasUv(153, 120, 6, 4), {}}, kHealthAtlas);
}

TEST(TopScreenHudMagic, HiddenUnlessEveryValueIsKnownAndAcquired) {
    std::vector<UiPrimitive> out;
    const TopScreenMagicMeterGeometry cleared = BuildTopScreenMagicMeterGeometry(Magic(24, false, 0), 48);
    EXPECT_FALSE(cleared.visible);
    EXPECT_EQ(AppendTopScreenMagicMeterPresentation(cleared, kHealthAtlas, out), 0u);
    UiHudMagicContent unknown = Magic(24, false);
    // A known magic amount is not enough: if the doubled flag is unknown, the meter's length is
    // undecided and it stays hidden.
    unknown.doubleMagic.status = tavro::ui::kUiContentNotCaptured;
    EXPECT_FALSE(BuildTopScreenMagicMeterGeometry(unknown, 48).visible);
    EXPECT_EQ(AppendTopScreenMagicMeterPresentation(BuildTopScreenMagicMeterGeometry(Magic(24, false), 48), {}, out),
              0u);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace TavroNativeGame
