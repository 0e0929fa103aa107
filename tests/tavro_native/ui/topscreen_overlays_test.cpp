/*
 * Checks the overlay helpers that read cursor and save data from guest memory, advance small
 * per-frame states and turn them into UI primitives. The cursor scan follows a pointer chain to 16
 * vertices and yields bounds, which the hint state must see unchanged for a while before geometry
 * is built and appended. The shortcut rows, the hold ring and the D-pad icons follow the same path
 * from state to primitives. Readers separate an absent model, which succeeds with invalid bounds,
 * from unreadable memory, which fails with a message.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "topscreen_hud_test_memory.h"
#include "tavro_native/ui/topscreen_dpad_icons.h"
#include "tavro_native/ui/topscreen_items_hint.h"
#include "tavro_native/ui/topscreen_items_shortcut.h"

namespace TavroNativeGame {
namespace {

using test::HudMemory;
using test::kHudHeap;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

// The lane index at heap offset 0x324 and the lane 2 pointer at 0x3A8 both lie below the vertices
// at 0x1000, so the pieces of the chain do not overwrite each other.
constexpr std::uint32_t kStreamOwner = kHudHeap + 0x100;
constexpr std::uint32_t kOverlayStream = kHudHeap + 0x200;
constexpr std::uint32_t kOverlayVertices = kHudHeap + 0x1000;

const UiTextureIdentity kItems{0x100, 0x200, "tavro/native/pause_shared/item_icons"};
const UiTextureIdentity kAux{0x300, 0x400, "tavro/native/pause_localized/hint"};

// The chain owner -> stream owner -> stream -> lane 2 -> vertices, with 16 vertices written as given.
class CursorMemory : public HudMemory {
public:
    explicit CursorMemory(std::uint32_t owner) : owner_(owner) {
        Put<std::uint32_t>(owner + 4, kStreamOwner);
        Put<std::uint32_t>(kStreamOwner + 4, kOverlayStream);
        Put<std::uint32_t>(kOverlayStream + 0x124, 2);
        // The lane table starts at +0x1A0 with 4-byte pointers, so lane 2 is read from +8.
        Put<std::uint32_t>(kOverlayStream + 0x1A0 + 8, kOverlayVertices);
    }
    void Vertices(const std::array<std::array<float, 2>, 16>& xy) {
        for (std::size_t i = 0; i < 16; ++i) {
            // A vertex takes 12 bytes, three floats for x, y and z.
            Put<float>(kOverlayVertices + 12 * i, xy[i][0]);
            Put<float>(kOverlayVertices + 12 * i + 4, xy[i][1]);
            Put<float>(kOverlayVertices + 12 * i + 8, 0.0f);
        }
    }
    std::uint32_t owner_;
};

// Quad 0 inside the grid (x 100-140, y 50-90); quads 1-3 placed by the caller.
std::array<std::array<float, 2>, 16> Quads(std::array<std::array<float, 2>, 12> rest) {
    std::array<std::array<float, 2>, 16> xy{};
    xy[0] = {100, 50};
    xy[1] = {140, 50};
    xy[2] = {100, 90};
    xy[3] = {140, 90};
    for (std::size_t i = 0; i < 12; ++i) xy[4 + i] = rest[i];
    return xy;
}

TEST(TopScreenItemsHint, CursorScanIgnoresQuadsRightOfTheGrid) {
    CursorMemory m(kHudHeap);
    // The scan needs this word to be nonzero as well as the model owner pointer below. With 0 here
    // it reports no cursor.
    m.Put<std::uint32_t>(0x0050672C, 1);
    m.Put<std::uint32_t>(0x005067A8, kHudHeap);
    const float nan = std::nanf("");
    // Quad 1 has a vertex at 395 (dropped alone); quad 2 starts at 390 (dropped whole, though its
    // other vertices lie inside); quad 3 carries a NaN.
    m.Vertices(Quads({{{120, 40}, {395, 10}, {120, 95}, {130, 95},
                       {390, 45}, {60, 20}, {60, 200}, {90, 200},
                       {nan, 60}, {110, 60}, {110, 70}, {110, 80}}}));
    TopScreenItemsHintCursorBounds b;
    // Old text is put in first because a successful read has to clear the message.
    std::string error = "stale";
    ASSERT_TRUE(ReadTopScreenItemsHintCursorBounds(m.Memory(), &b, &error));
    EXPECT_TRUE(error.empty());
    ASSERT_TRUE(b.valid);
    // Quad 0 spans 100 to 140, hence a width of 40. Counting the vertex at 395 would stretch it
    // and pull minY to 10, and counting quad 2 would bring in x 60 and y from 20 to 200. Quad 1's
    // remaining vertices move y to 40 and 95.
    EXPECT_FLOAT_EQ(b.width, 40.0f);
    EXPECT_FLOAT_EQ(b.minY, 40.0f);
    EXPECT_FLOAT_EQ(b.maxY, 95.0f);
    EXPECT_FLOAT_EQ(b.centerX, 120.0f + 84.0f);  // first vertex left of 256
    EXPECT_FLOAT_EQ(b.offsetX, 80.0f);

    TopScreenItemsHintCursorBounds gear;
    // The gear reader starts from its own owner word but walks the same chain. The same middle of
    // 120 is shifted by 40 here, against 84 for Items.
    m.Put<std::uint32_t>(0x00504480, kHudHeap);
    ASSERT_TRUE(ReadTopScreenGearCursorBounds(m.Memory(), &gear, &error)) << error;
    EXPECT_TRUE(gear.valid);
    EXPECT_FLOAT_EQ(gear.centerX, 160.0f);
    EXPECT_FLOAT_EQ(gear.offsetX, 40.0f);
}

TEST(TopScreenItemsHint, CursorScanFailuresAndAbsentModels) {
    CursorMemory m(kHudHeap);
    m.Put<std::uint32_t>(0x0050672C, 1);
    m.Put<std::uint32_t>(0x005067A8, kHudHeap);
    m.Vertices(Quads({}));
    TopScreenItemsHintCursorBounds b;
    std::string error;
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t value;
        bool ok;
        const char* message;
    };
    // Rows marked ok stand for a model that is absent or not usable, which is no error. The others
    // stop at an unreadable hop and name it. 0xFFFFFE60 + 0x1A0 is exactly 2^32, while the index
    // word at +0x124 is still below the top, at 0xFFFFFF84.
    const Case cases[] = {
        {"lane above 3", kOverlayStream + 0x124, 4, true, ""},
        {"unaligned stream", kStreamOwner + 4, kOverlayStream + 2, true, ""},
        {"stream owner outside memory", kHudHeap + 4, 0x30000000, false,
         "cannot read the native Items selected-model stream owner"},
        {"lane table outside memory", kStreamOwner + 4, 0xFFFFFE60, false,
         "cannot read the native Items selected-model stream index"},
        {"vertices outside memory", kOverlayStream + 0x1A0 + 8, 0x30000000, false,
         "cannot read the native Items selected-model vertices"},
        {"no hint owner", 0x0050672C, 0, true, ""},
        {"unaligned model owner", 0x005067A8, kHudHeap + 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorMemory fresh(kHudHeap);
        fresh.Put<std::uint32_t>(0x0050672C, 1);
        fresh.Put<std::uint32_t>(0x005067A8, kHudHeap);
        fresh.Vertices(Quads({}));
        // The row's value overwrites one word of a complete chain, so it has to be written after
        // the rest is set up. New memory for each row keeps the faults apart.
        fresh.Put<std::uint32_t>(c.address, c.value);
        // Starting from true shows that the reader clears the flag both on failure and when there
        // is no model.
        b.valid = true;
        error.clear();
        EXPECT_EQ(ReadTopScreenItemsHintCursorBounds(fresh.Memory(), &b, &error), c.ok);
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(b.valid);
    }
    // A lane pointer whose sum would pass the top of the address space is unreadable, not wrapped.
    CursorMemory high(kHudHeap);
    high.Put<std::uint32_t>(0x0050672C, 1);
    high.Put<std::uint32_t>(0x005067A8, kHudHeap);
    // 0xFFFFFF00 + 0x124 passes 2^32 and would wrap to 0x24 in 32 bits, reading an unrelated low
    // address.
    high.Put<std::uint32_t>(kStreamOwner + 4, 0xFFFFFF00);
    EXPECT_FALSE(ReadTopScreenItemsHintCursorBounds(high.Memory(), &b, &error));
    EXPECT_FALSE(ReadTopScreenItemsHintCursorBounds(high.Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen Items hint bounds output is null");
}

TEST(TopScreenItemsHint, GearHoldRingCenter) {
    HudMemory m;
    // The four float arrays lie 0x6C bytes apart, room for 27 slots, so 26 is the last one. Index
    // 27 would read the first entry of the next array and is refused below.
    const std::uint32_t slot = 26;
    m.Put<float>(0x00504BD4 + 4 * slot, 10.0f);
    m.Put<float>(0x00504C40 + 4 * slot, 20.0f);
    m.Put<float>(0x00504CAC + 4 * slot, 30.0f);
    m.Put<float>(0x00504D18 + 4 * slot, 8.0f);
    float x = 0, y = 0;
    ASSERT_TRUE(ReadTopScreenGearHoldRingCenter(m.Memory(), slot, &x, &y));
    // The first and third values add up to the right edge, 10 + 30 = 40. The ring radius less 2
    // and the gear offset of 40 are added to it. Vertically the ring sits at the middle, 20 + 8 /
    // 2 = 24.
    EXPECT_FLOAT_EQ(x, 40.0f + 12.133333f - 2.0f + 40.0f);
    EXPECT_FLOAT_EQ(y, 24.0f);
    EXPECT_FALSE(ReadTopScreenGearHoldRingCenter(m.Memory(), 27, &x, &y));
    // One value that is not finite makes the read fail, so no unusable position reaches the
    // drawing code.
    m.Put<float>(0x00504CAC + 4 * slot, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(ReadTopScreenGearHoldRingCenter(m.Memory(), slot, &x, &y));
}

TopScreenItemsHintCursorBounds Bounds(float centerX, float minY) {
    TopScreenItemsHintCursorBounds b;
    b.valid = true;
    b.centerX = centerX;
    b.minY = minY;
    b.maxY = minY + 40.0f;
    b.width = 40.0f;
    return b;
}

TEST(TopScreenItemsHint, AppearsAfterNinetyStableCapturesAndFadesIn) {
    TopScreenItemsHintRuntimeState s;
    AdvanceTopScreenItemsHintState(s, Bounds(200.0f, 60.0f));
    // The first capture starts the tracking and counts as 0, so these 89 bring the count to 89.
    // Their shift of 0.3 and 0.2 is small enough to count as standing still.
    for (int i = 0; i < 89; ++i) AdvanceTopScreenItemsHintState(s, Bounds(200.3f, 60.2f));
    EXPECT_EQ(s.stableFrames, 89);
    EXPECT_FALSE(BuildTopScreenItemsHintGeometry(s, true).valid);
    AdvanceTopScreenItemsHintState(s, Bounds(200.0f, 60.0f));
    ASSERT_EQ(s.stableFrames, 90);
    const TopScreenItemsHintGeometry start = BuildTopScreenItemsHintGeometry(s, true);
    ASSERT_TRUE(start.valid);
    // At 90 the geometry is valid but fully transparent, because the fade starts from this frame.
    EXPECT_EQ(start.pieces[0].alpha, 0.0f);
    EXPECT_FALSE(BuildTopScreenItemsHintGeometry(s, false).valid);

    for (int i = 0; i < 6; ++i) AdvanceTopScreenItemsHintState(s, Bounds(200.0f, 60.0f));
    const float pulse = 0.73f + 0.27f * TopScreenHintPulse(s.frameCounter);
    // Six captures later the count is 96, and (96 - 90) / 12 gives half of the pulsing alpha.
    EXPECT_FLOAT_EQ(BuildTopScreenItemsHintGeometry(s, true).pieces[1].alpha, pulse * 0.5f);
    for (int i = 0; i < 30; ++i) AdvanceTopScreenItemsHintState(s, Bounds(200.0f, 60.0f));
    // The count stops at 102, the end of the fade, although 30 more captures would have taken it
    // to 126.
    EXPECT_EQ(s.stableFrames, 102);
    EXPECT_FLOAT_EQ(BuildTopScreenItemsHintGeometry(s, true).pieces[0].alpha,
                    0.73f + 0.27f * TopScreenHintPulse(s.frameCounter));

    // A move of 0.6 restarts the count; losing the cursor resets the tracking.
    AdvanceTopScreenItemsHintState(s, Bounds(200.6f, 60.0f));
    EXPECT_EQ(s.stableFrames, 0);
    // Tracking goes on from the new position after a jump, whereas a lost cursor ends it.
    EXPECT_TRUE(s.tracking);
    TopScreenItemsHintCursorBounds gone;
    AdvanceTopScreenItemsHintState(s, gone);
    EXPECT_FALSE(s.tracking);
    EXPECT_FLOAT_EQ(s.lastCenterX, 0.5f);
    // The frame counter counts every call, including the restart and the lost cursor: 1 + 89 + 1 +
    // 6 + 30 + 1 + 1 = 129. The pulse therefore does not jump when the stable count restarts.
    EXPECT_EQ(s.frameCounter, 129u);
}

TEST(TopScreenItemsHint, GeometryStaysOnTheCanvas) {
    TopScreenItemsHintRuntimeState s;
    s.valid = true;
    // 102 is past the fade, so position is what varies between the rows.
    s.stableFrames = 102;
    s.width = 40.0f;  // w 32, text 8, icon 11.6, total 46.6
    s.offsetX = 80.0f;
    struct Case {
        float centerX, minY, maxY, x, y;
    };
    // The hint is centred under the cursor, 200 - 46.6 / 2 = 176.7. At 390 its right end would
    // reach 413.3, past 80 + 318 = 398, so it is moved to 351.4. At 10 it would start at -13.3 and
    // is held at 0. Above the cursor it sits at minY - 16 = 164.
    const Case cases[] = {
        {200.0f, 60.0f, 100.0f, 200.0f - 23.3f, 100.0f},
        {390.0f, 60.0f, 100.0f, 398.0f - 46.6f, 100.0f},  // pushed left of offset + 318
        {10.0f, 60.0f, 100.0f, 0.0f, 100.0f},              // held at offset - 80
        {200.0f, 180.0f, 215.0f, 200.0f - 23.3f, 164.0f},  // no room below: above the cursor
    };
    for (const Case& c : cases) {
        s.centerX = c.centerX;
        s.minY = c.minY;
        s.maxY = c.maxY;
        const TopScreenItemsHintGeometry g = BuildTopScreenItemsHintGeometry(s, true);
        EXPECT_NEAR(g.pieces[0].destination.x, c.x, 1e-4f) << c.centerX;
        EXPECT_NEAR(g.pieces[0].destination.y, c.y, 1e-4f) << c.centerX;
        // 35 is what remains of the total width, 46.6, after the icon's 11.6.
        EXPECT_NEAR(g.pieces[1].destination.x, c.x + 35.0f, 1e-4f);
    }
    std::vector<UiPrimitive> out;
    EXPECT_EQ(AppendTopScreenItemsHintPresentation(BuildTopScreenItemsHintGeometry(s, true), kAux, out), 2u);
    EXPECT_EQ(out[1].elementIndex, 1u);
    EXPECT_EQ(out[1].ownerGuestAddress, 0x005E0E6Cu);
    EXPECT_FLOAT_EQ(out[1].source.x, 344.0f / 512.0f);
    EXPECT_FLOAT_EQ(out[1].source.height, 16.0f / 256.0f);
    // A default texture identity gives nothing to draw with, so no piece is appended even though
    // the geometry is valid.
    EXPECT_EQ(AppendTopScreenItemsHintPresentation(BuildTopScreenItemsHintGeometry(s, true), UiTextureIdentity{}, out),
              0u);
}

TEST(TopScreenItemsShortcut, OrderMustBeAPermutation) {
    TopScreenItemsShortcutState s;
    // The first order repeats 0 and the second holds 4, which is out of range. Either one falls
    // back to the whole identity order instead of being repaired entry by entry.
    s.order = {0, 0, 1, 2};
    EXPECT_EQ(TopScreenItemsShortcutOrder(s), (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    s.order = {3, 2, 1, 4};
    EXPECT_EQ(TopScreenItemsShortcutOrder(s), (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    s.order = {3, 0, 2, 1};
    EXPECT_EQ(TopScreenItemsShortcutOrder(s), s.order);

    // Entry 0 shows kind 8 (skipped unless available), entry 1 kind 9, entry 2 kind 2, entry 3 kind 1.
    s.selectionFrames = 100;
    s.selected = 1;
    s.frameCounter = 8;
    TopScreenItemsShortcutDrawState d;
    d.visible = 1;
    // Twelve cells of 42 texels fit across the 512-wide sheet, so item 25 = 2 * 12 + 1 is column
    // 1, row 2. The source therefore starts at (42, 84).
    d.kind2Item = 25;  // cell (1, 2)
    std::vector<UiPrimitive> out;
    // Three entries remain once entry 0 is skipped, and the selection flash is the fourth
    // primitive.
    ASSERT_EQ(AppendTopScreenItemsShortcutPresentation(s, d, kItems, kAux, out), 4u);
    EXPECT_EQ(out[0].elementIndex, 1u);
    // Row 1 starts at 48 + 7 = 55. The selected icon is drawn larger, 52 on a side, and sits 5
    // higher to stay in place, at 50.
    EXPECT_EQ(out[0].destination, (tavro::ui::UiRect{42.0f, 48.0f + 7.0f - 5.0f, 52.0f, 52.0f}));
    EXPECT_EQ(out[1].elementIndex, 9u);  // the selection flash copies the selected entry
    EXPECT_EQ(out[1].layer, 16u);
    EXPECT_FLOAT_EQ(out[1].color.a, 0.5f);
    EXPECT_FLOAT_EQ(out[2].source.x, 42.0f / 512.0f);
    EXPECT_FLOAT_EQ(out[2].source.y, 84.0f / 512.0f);
    EXPECT_EQ(out[3].texture, kAux);
    EXPECT_FLOAT_EQ(out[3].destination.height, 42.0f * 30.0f / 47.0f);

    d.visible = 0;
    EXPECT_EQ(AppendTopScreenItemsShortcutPresentation(s, d, kItems, kAux, out), 0u);
}

TEST(TopScreenHoldCursor, RingSegments) {
    struct Case {
        float progress;
        std::uint32_t quads;
        float lastEndAngle;  // of the last progress segment, in segments
    };
    // A ring has 24 outline quads plus one for each started progress segment. 0.5 gives 24 + 12 =
    // 36. 0.51 is 12.24 segments, so a 13th, partial quad makes 37. Progress above 1 counts as 1,
    // and with 0 the last quad is the one closing the outline.
    const Case cases[] = {{0.5f, 36, 12.0f}, {1.0f, 48, 24.0f}, {2.0f, 48, 24.0f}, {0.0f, 24, 24.0f},
                          {0.51f, 37, 12.24f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        const TopScreenDpadPickerHoldCursor ring = BuildTopScreenDpadPickerHoldCursor(100.0f, 50.0f, c.progress);
        ASSERT_EQ(ring.count, c.quads);
        const TopScreenHoldCursorQuad& last = ring.quads[ring.count - 1];
        const float angle = c.lastEndAngle * 2.0f * 3.14159265f / 24.0f;
        // The angle starts at the top and runs clockwise, with y growing downward, so x uses plus
        // sine and y minus cosine. At 12 segments the end point is straight below the centre, at y
        // 62.13.
        EXPECT_NEAR(last.corners[1].x, 100.0f + std::sin(angle) * 12.133333f, 1e-3f);
        EXPECT_NEAR(last.corners[1].y, 50.0f - std::cos(angle) * 12.133333f, 1e-3f);
        EXPECT_FLOAT_EQ(last.corners[3].u, 0.8359375f);
        EXPECT_FLOAT_EQ(last.corners[1].v, 0.751953125f);
    }
    const TopScreenDpadPickerHoldCursor half = BuildTopScreenDpadPickerHoldCursor(0, 0, 0.5f);
    // Quads 0 to 23 are the black outline and the coloured progress begins at 24, so the progress
    // is drawn over it.
    EXPECT_EQ(half.quads[23].color, (tavro::ui::UiColor{0, 0, 0, 1}));
    EXPECT_EQ(half.quads[24].color, (tavro::ui::UiColor{1.0f, 0.86f, 0.12f, 1.0f}));
    // A centre that is not a number gives an empty ring instead of broken corners.
    EXPECT_EQ(BuildTopScreenDpadPickerHoldCursor(std::nanf(""), 0, 0.5f).count, 0u);

    TopScreenItemsShortcutState s;
    s.hovered = 2;
    s.selectionFrames = 10;
    s.holdFrames = 6;
    TopScreenItemsHintCursorBounds b = Bounds(200.0f, 60.0f);
    const TopScreenDpadPickerHoldCursor hold = BuildTopScreenItemsShortcutHoldCursor(s, b);
    EXPECT_EQ(hold.count, 24u + 9u + 1u);  // 6/15 of 24 = 9.6
    // The ring sits beside the cursor's right edge: the centre at 200, half the width of 40, then
    // the ring radius less 2.
    EXPECT_FLOAT_EQ(hold.centerX, 200.0f + 20.0f + 12.133333f - 2.0f);
    std::vector<UiPrimitive> out;
    EXPECT_EQ(AppendTopScreenItemsShortcutHoldPresentation(hold, kAux, out), 1u);
    EXPECT_EQ(out[0].layer, 38u);
    // At 15 the hold is complete and the ring disappears.
    s.holdFrames = 15;
    EXPECT_EQ(BuildTopScreenItemsShortcutHoldCursor(s, b).count, 0u);
    // The count goes back to 6, which drew a ring before, so the bounds without height are what
    // suppress it now.
    s.holdFrames = 6;
    b.maxY = b.minY;
    EXPECT_EQ(BuildTopScreenItemsShortcutHoldCursor(s, b).count, 0u);
}

TEST(TopScreenDpadIcons, ItemResolution) {
    using A = TopScreenDpadAction;
    struct Case {
        const char* name;
        A action;
        bool child;
        std::uint16_t owned, current;
        std::uint8_t zr, zl;
        std::uint16_t expected;
    };
    // Bit 0x100 marks a found item and 0 means nothing to show. Worn gear is one hex digit of the
    // current word added to a base: tunic digit 2 in 0x0200 gives 64 + 2 = 66, sword digit 3 gives
    // 58 + 3 = 61. The sword and tunic toggles give nothing when one kind is owned.
    const Case cases[] = {
        {"velluna always", A::Velluna, true, 0, 0, 255, 255, 0x100 | 7},
        {"zr item", A::ItemZr, false, 0, 0, 33, 255, 0x100 | 33},
        {"iron boots owned", A::IronBoots, false, 0x2000, 0x1000, 255, 255, 0x100 | 69},
        {"iron boots on zr", A::IronBoots, false, 0, 0x1000, 69, 255, 0x100 | 69},
        {"iron boots child", A::IronBoots, true, 0x2000, 0x2000, 255, 255, 0},
        {"hover boots worn", A::HoverBoots, false, 0, 0x3000, 255, 255, 0x100 | 70},
        {"sword 3", A::SwordToggle, false, 0x0006, 0x0003, 255, 255, 0x100 | 61},
        {"sword one owned", A::SwordToggle, false, 0x0004, 0x0003, 255, 255, 0},
        {"all boots", A::AllBootsToggle, false, 0x4000, 0x2000, 255, 255, 0x100 | 69},
        {"all boots none", A::AllBootsToggle, false, 0, 0x1000, 255, 255, 0},
        {"tunic two owned", A::TunicToggle, false, 0x0300, 0x0200, 255, 255, 0x100 | 66},
        {"tunic one owned", A::TunicToggle, false, 0x0100, 0x0100, 255, 255, 0},
        {"tunic child", A::TunicToggle, true, 0x0700, 0x0100, 255, 255, 0},
        {"shield", A::ShieldToggle, false, 0x0060, 0x0020, 255, 255, 0x100 | 63},
        {"shield missing 6", A::ShieldToggle, false, 0x0020, 0x0020, 255, 255, 0},
        {"boomerang child", A::Boomerang, true, 0, 0, 255, 255, 0x100 | 14},
        {"slingshot adult", A::Slingshot, false, 0, 0, 255, 255, 0},
        {"minimap", A::MinimapToggle, false, 0xFFFF, 0x1111, 255, 255, 0},
        {"view", A::View, false, 0xFFFF, 0x1111, 255, 255, 0},
    };
    for (const Case& c : cases) {
        TopScreenDpadPresentationState s;
        s.isChild = c.child;
        s.ownedEquipment = c.owned;
        s.currentEquipment = c.current;
        s.zrItem = c.zr;
        s.zlItem = c.zl;
        s.velluna = 7;
        // Both ownership flags are true in every row, so the boomerang and slingshot rows depend
        // on age alone.
        s.ownsItem14 = true;
        s.ownsItem6 = true;
        EXPECT_EQ(ResolveTopScreenDpadItem(c.action, s), c.expected) << c.name;
    }
}

TEST(TopScreenDpadIcons, ReadsTheSaveRecord) {
    HudMemory m;
    m.Put<std::uint32_t>(0x0058795C, 1);
    m.Put<std::uint16_t>(0x00587A0E, 0x2060);
    m.Put<std::uint16_t>(0x005879E2, 0x1121);
    m.Put<std::uint8_t>(0x005879DB, 9);
    m.Put<std::uint8_t>(0x005879DC, 10);
    // Ownership takes two lookups: the byte at 0x0053CC44 + item gives a slot, and that slot at
    // 0x005879E4 has to hold the same item. Item 8 maps to slot 3, which holds 8, so velluna reads
    // as 8. Item 14 maps to slot 4, which holds 13, so it is not owned.
    m.Put<std::uint8_t>(0x0053CC44 + 7, 24);  // out of the slots: not owned
    m.Put<std::uint8_t>(0x0053CC44 + 8, 3);
    m.Put<std::uint8_t>(0x005879E4 + 3, 8);
    m.Put<std::uint8_t>(0x0053CC44 + 14, 4);
    m.Put<std::uint8_t>(0x005879E4 + 4, 13);  // the slot holds another item
    TopScreenDpadPresentationState s;
    ASSERT_TRUE(ReadTopScreenDpadPresentationState(m.Memory(), &s));
    EXPECT_TRUE(s.isChild);
    EXPECT_EQ(s.ownedEquipment, 0x2060);
    EXPECT_EQ(s.currentEquipment, 0x1121);
    EXPECT_EQ(s.zrItem, 9);
    EXPECT_EQ(s.zlItem, 10);
    EXPECT_EQ(s.velluna, 8);
    EXPECT_FALSE(s.ownsItem14);
    EXPECT_FALSE(ReadTopScreenDpadPresentationState(m.Memory(), nullptr));
    HudMemory empty(0x500000);
    EXPECT_FALSE(ReadTopScreenDpadPresentationState(empty.Memory(), &s));
}

TEST(TopScreenDpadIcons, PresentationSlotsAndGates) {
    using A = TopScreenDpadAction;
    TopScreenUiConfig config;
    // The adult list is the one used, since isChild is left at its default in the state below.
    config.dpad_adult = {A::SwordToggle, A::MinimapToggle, A::TunicToggle, A::View};
    TopScreenDpadPresentationState s;
    // 0x0006 in this value covers two swords, so the sword slot is filled, while 0x0100 is a
    // single tunic.
    s.ownedEquipment = 0x0106;  // one tunic: the tunic slot shows nothing
    s.currentEquipment = 0x0102;
    TopScreenAuxiliaryTouchInputs inputs;
    std::vector<UiPrimitive> out;
    const std::size_t n = AppendTopScreenDpadPresentation(config, s, inputs, 1.0f, kItems, kAux, out);
    ASSERT_EQ(n, out.size());
    std::vector<std::uint32_t> elements;
    // Element numbers follow drawing order and not slot order, so the comparison also fixes which
    // icon lies on top.
    for (const UiPrimitive& p : out) elements.push_back(p.elementIndex);
    // View at slot 3 (element 38), sword at 0, minimap at 1, the sword overlay at 4.
    EXPECT_EQ(elements, (std::vector<std::uint32_t>{38, 0, 1, 4}));
    EXPECT_FLOAT_EQ(out[0].destination.x, 30.0f - 8.0f + 21.0f);
    EXPECT_FLOAT_EQ(out[3].destination.x, 30.0f - 7.0f + 2.0f);
    EXPECT_FLOAT_EQ(out[2].source.x, 0.8203125f);

    for (const std::uint32_t mode : {12u, 19u, 23u}) {
        inputs.touch_button_state = mode;
        EXPECT_EQ(AppendTopScreenDpadPresentation(config, s, inputs, 1.0f, kItems, kAux, out), 0u) << mode;
    }
    // The state goes back to 0 so that zero opacity is the next condition tested. After that,
    // opacity returns to 1 for the render_hud check.
    inputs.touch_button_state = 0;
    EXPECT_EQ(AppendTopScreenDpadPresentation(config, s, inputs, 0.0f, kItems, kAux, out), 0u);
    config.render_hud = false;
    EXPECT_EQ(AppendTopScreenDpadPresentation(config, s, inputs, 1.0f, kItems, kAux, out), 0u);
}

}  // namespace
}  // namespace TavroNativeGame
