/*
 * Checks how finished top-screen primitives are scaled, offset and clipped on a 400 by 240 canvas,
 * and how timer quads are moved inside emulated guest memory. The primitive tests build a list
 * with At(), start from Neutral(), change a few settings and compare destinations after the call
 * has edited the list in place. The timer tests first cover the pure quad function, then the
 * memory version. For the latter, SeedTimer() lays out a chain of pointers that the call has to
 * follow before it reaches the vertices.
 */
#include "tavro_native/ui/topscreen_hud_scale.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::HudMemory;
using test::kHudHeap;
using tavro::ui::UiPrimitive;

// Settings under which scaling changes nothing. Tests override single fields, so an expected
// difference comes from those fields alone.
TopScreenUiConfig Neutral() {
    TopScreenUiConfig c;
    c.hud_scale = 1.0f;
    c.hud_margin_x = 0;
    c.hud_margin_y = 0;
    c.magic_bar_y = 0;
    c.dpad_offset_x = 0;
    c.dpad_offset_y = 0;
    c.dpad_size_percent = 100;
    c.button_group_offset_x = 0;
    c.button_group_offset_y = 0;
    c.button_group_size_percent = 100;
    return c;
}

UiPrimitive At(float x, float y, float w, float h, std::uint8_t role = 1) {
    UiPrimitive p;
    p.role = static_cast<tavro::ui::UiPrimitiveRole>(role);
    p.destination = {x, y, w, h};
    return p;
}

void ExpectDestination(const UiPrimitive& p, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(p.destination.x, x);
    EXPECT_FLOAT_EQ(p.destination.y, y);
    EXPECT_FLOAT_EQ(p.destination.width, w);
    EXPECT_FLOAT_EQ(p.destination.height, h);
}

TEST(TopScreenHudScale, NeutralConfigurationLeavesEveryBitAlone) {
    // The NaN and the -0.0 are there to catch needless arithmetic: adding a zero offset would
    // already turn -0.0 into +0.0.
    std::vector<UiPrimitive> list = {At(30, 10, 16, 16), At(std::nanf(""), -0.0f, 3, 4, 2), At(350, 20, 32, 32, 22),
                                     At(190, 220, 20, 20, 23)};
    list[2].ownerGuestAddress = 0x5C9940;
    list[2].layer = 12;
    list[2].elementIndex = 5;
    std::vector<UiPrimitive> before = list;
    ApplyTopScreenHudScale(list, Neutral());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Bytes are compared because == would reject an unchanged NaN and accept -0.0 turned into
        // 0.0.
        EXPECT_EQ(std::memcmp(&list[i].destination, &before[i].destination, sizeof(tavro::ui::UiRect)), 0) << i;
    }
    TopScreenUiConfig scaled = Neutral();
    scaled.hud_scale = 0.7f;
    ApplyTopScreenHudScale(list, scaled);
    ExpectDestination(list[0], 21, 7, 11.2f, 11.2f);
}

TEST(TopScreenHudScale, AnchorsMarginsAndTheBottomCentreRole) {
    TopScreenUiConfig c = Neutral();
    c.hud_scale = 0.7f;
    c.hud_margin_x = 4;
    c.hud_margin_y = 1;
    // Each primitive scales towards the canvas edge on its own side, and margins push inward. The
    // second one gives (354 - 400) * 0.7 + 400 - 4 = 363.8.
    std::vector<UiPrimitive> list = {At(30, 10, 16, 16), At(354, 10, 16, 16), At(190, 220, 20, 20, 23),
                                     At(423, 92, 16, 16), At(92, 273, 16, 16), At(100, 200, 10, 10)};
    ApplyTopScreenHudScale(list, c);
    ExpectDestination(list[0], 25, 8, 11.2f, 11.2f);
    ExpectDestination(list[1], 363.8f, 8, 11.2f, 11.2f);
    // Role 23 is anchored at the bottom centre and takes no margins: x is (190 - 200) * 0.7 + 200
    // = 193 and y is (220 - 240) * 0.7 + 240 = 226.
    ExpectDestination(list[2], 193, 226, 14, 14);
    // This centre lies 31 units right of the canvas and the next one 41 units below it; primitives
    // that far out are not touched.
    ExpectDestination(list[3], 423, 92, 16, 16);  // centre (431, 100)
    ExpectDestination(list[4], 92, 273, 16, 16);  // centre (100, 281)
    ExpectDestination(list[5], 70 + 4, (200 - 240) * 0.7f + 240 - 1, 7, 7);
}

TEST(TopScreenHudScale, MagicBarOffsetMovesOnlyTheMeter) {
    TopScreenUiConfig c = Neutral();
    c.magic_bar_y = 5;
    // Roles 2 and 3 are the meter's frame and fill, so they must shift together; the role 1 heart
    // stays.
    std::vector<UiPrimitive> list = {At(30, 10, 16, 16, 1), At(5, 15.75f, 6, 6, 2), At(6.5f, 17.25f, 20, 3, 3)};
    ApplyTopScreenHudScale(list, c);
    ExpectDestination(list[0], 30, 10, 16, 16);
    ExpectDestination(list[1], 5, 20.75f, 6, 6);
    ExpectDestination(list[2], 6.5f, 22.25f, 20, 3);
}

TEST(TopScreenHudScale, DpadGroupAndButtonGroup) {
    TopScreenUiConfig c = Neutral();
    c.dpad_size_percent = 50;
    c.dpad_offset_x = 2;
    c.dpad_offset_y = -1;
    c.button_group_size_percent = 50;
    c.button_group_offset_x = -4;
    c.button_group_offset_y = 6;
    UiPrimitive dpad = At(10, 47, 20, 20, 7);
    dpad.ownerGuestAddress = 0x5D4A8C;
    UiPrimitive cluster5 = At(16.5f, 53, 28, 28, 22);
    // Role 22 alone would put this primitive in the button group. Its owner, layer and element
    // index together make it part of the d-pad group instead, as the expected position shows.
    cluster5.ownerGuestAddress = 0x5C9940;
    cluster5.layer = 12;
    cluster5.elementIndex = 5;
    UiPrimitive button = At(342, 4, 32, 32, 22);
    UiPrimitive horse = At(342, 4, 32, 32, 23);
    std::vector<UiPrimitive> list = {dpad, cluster5, button, horse};
    ApplyTopScreenHudScale(list, c);
    // The d-pad group shrinks about (30, 67) before its offset is added: x is (10 - 30) * 0.5 + 30
    // + 2 = 22 and y is (47 - 67) * 0.5 + 67 - 1 = 56.
    ExpectDestination(list[0], 22, 56, 10, 10);
    ExpectDestination(list[1], 25.25f, 59, 14, 14);
    // The button group shrinks about the top right corner (400, 0): x is (342 - 400) * 0.5 + 400 -
    // 4 = 367 and y is 4 * 0.5 + 6 = 8.
    ExpectDestination(list[2], 367, 8, 16, 16);
    ExpectDestination(list[3], 342, 4, 32, 32);  // role 23 is never in the button group
}

TEST(TopScreenButtonGroupPlacement, OffsetsAreClampedInCanvasUnits) {
    TopScreenUiConfig c = Neutral();
    c.button_group_offset_x = 10;
    c.button_group_offset_y = 50;
    c.button_group_size_percent = 120;
    c.hud_scale = 1.2f;
    TopScreenButtonGroupPlacement p = ResolveTopScreenButtonGroupPlacement(c);
    EXPECT_FLOAT_EQ(p.scale, 1.2f);
    EXPECT_FLOAT_EQ(p.offset_x, 10.0f / 1.2f);
    // The requested 50 is held to 40 canvas units. Dividing by the HUD scale means that 40 / 1.2,
    // once multiplied by 1.2, lands on that limit again.
    EXPECT_FLOAT_EQ(p.offset_y, 40.0f / 1.2f);
    c.hud_scale = 0.7f;
    // A scale below 1 does not enlarge the offset: 10 stays 10 and does not become 10 / 0.7.
    EXPECT_FLOAT_EQ(ResolveTopScreenButtonGroupPlacement(c).offset_x, 10.0f);
    c.button_group_offset_x = -100;
    c.hud_scale = std::numeric_limits<float>::quiet_NaN();  // taken as 1
    p = ResolveTopScreenButtonGroupPlacement(c);
    EXPECT_FLOAT_EQ(p.offset_x, -20.0f);
    EXPECT_FLOAT_EQ(p.offset_y, 40.0f);
    c.hud_scale = -2.0f;
    c.button_group_offset_y = -100;
    // A negative scale must not flip or halve the limit; -100 still ends at the lower bound of
    // -10.
    EXPECT_FLOAT_EQ(ResolveTopScreenButtonGroupPlacement(c).offset_y, -10.0f);
}

TEST(TopScreenGameplayCanvas, ClipsToTheCanvasAndTrimsTheUv) {
    // In order: cut at the left, starting on the right edge, zero width, cut at the bottom,
    // already hidden, cut at the right with mirrored texture coordinates, negative height, and a
    // NaN position.
    std::vector<UiPrimitive> list = {At(-10, 0, 20, 10), At(400, 0, 10, 10), At(10, 0, 0, 10), At(0, 230, 10, 20),
                                     At(10, 10, 10, 10),  At(390, 0, 20, 10), At(0, 0, 10, -1),
                                     At(std::nanf(""), 0, 10, 10)};
    list[0].source = {0, 0, 0.5f, 1};
    list[3].source = {0, 0, 1, 1};
    list[4].visible = false;
    list[5].source = {0.5f, 0, -0.5f, 1};
    ApplyTopScreenGameplayCanvas(list);
    ExpectDestination(list[0], 0, 0, 10, 10);
    // Half of the width is cut off on the left, so the source start moves by half of 0.5 and the
    // remaining width is 0.25.
    EXPECT_FLOAT_EQ(list[0].source.x, 0.25f);
    EXPECT_FLOAT_EQ(list[0].source.width, 0.25f);
    EXPECT_TRUE(list[0].visible);
    EXPECT_FALSE(list[1].visible);
    EXPECT_FALSE(list[2].visible);
    ExpectDestination(list[3], 0, 230, 10, 10);
    EXPECT_FLOAT_EQ(list[3].source.height, 0.5f);
    EXPECT_TRUE(list[3].visible);
    EXPECT_FALSE(list[4].visible);
    // A hidden primitive keeps its rectangle and is not made visible again.
    ExpectDestination(list[4], 10, 10, 10, 10);
    ExpectDestination(list[5], 390, 0, 10, 10);
    // With a mirrored source, cutting the right side keeps the start at 0.5 and shortens the
    // negative width to -0.25.
    EXPECT_FLOAT_EQ(list[5].source.x, 0.5f);
    EXPECT_FLOAT_EQ(list[5].source.width, -0.25f);
    EXPECT_FALSE(list[6].visible);
    EXPECT_FALSE(list[7].visible);
}

std::array<TopScreenVec3, 4> QuadWithMeanY(float y) {
    return {{{10, y, 1}, {20, y, 2}, {10, y, 3}, {20, y, 4}}};
}

TEST(TopScreenTimerQuad, MovesOnlyQuadsBelowTheLine) {
    // The limit is exclusive: a mean y of exactly 205 stays, and 205.5 moves by -9 in x and -21 in
    // y while z is kept.
    auto quad = QuadWithMeanY(205.0f);
    EXPECT_FALSE(RelocateTopScreenTimerQuad(quad, 0.7f));
    EXPECT_EQ(quad[0].y, 205.0f);
    quad = QuadWithMeanY(205.5f);
    EXPECT_TRUE(RelocateTopScreenTimerQuad(quad, 0.7f));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad[i].x, (i % 2 ? 20.0f : 10.0f) - 9.0f);
        EXPECT_FLOAT_EQ(quad[i].y, 184.5f);
        EXPECT_EQ(quad[i].z, static_cast<float>(i + 1));
    }
    // A NaN mean counts as below the line. Writing the condition as mean > 205 would reverse this,
    // because comparisons with NaN are false. The x shift at scale 1.2 is the same -9 as at 0.7.
    quad = QuadWithMeanY(std::nanf(""));
    EXPECT_TRUE(RelocateTopScreenTimerQuad(quad, 1.2f));
    EXPECT_FLOAT_EQ(quad[0].x, 1.0f);
}

constexpr std::uint32_t kBinding = kHudHeap;
constexpr std::uint32_t kGeometry = kHudHeap + 0x100;
constexpr std::uint32_t kScalePositions = kHudHeap + 0x1000;

// Builds the chain the layout call follows: the fixed word points to the binding, which holds the
// capacity at +4 and the geometry pointer at +8. The geometry holds the quad count at +0 and the
// position pointer at +0xC. Eight quads are filled whatever the count, at 12 bytes a vertex and 48
// a quad, so a move past the permitted range would show.
void SeedTimer(HudMemory& m, std::uint32_t capacity, std::uint32_t count, float y) {
    m.Put<std::uint32_t>(0x4FC674, kBinding);
    m.Put<std::uint32_t>(kBinding + 4, capacity);
    m.Put<std::uint32_t>(kBinding + 8, kGeometry);
    m.Put<std::uint32_t>(kGeometry, count);
    m.Put<std::uint32_t>(kGeometry + 0xC, kScalePositions);
    for (std::uint32_t q = 0; q < 8; ++q) {
        for (std::uint32_t v = 0; v < 4; ++v) {
            m.Put<float>(kScalePositions + 48 * q + 12 * v, 50.0f);
            m.Put<float>(kScalePositions + 48 * q + 12 * v + 4, y);
        }
    }
}

TEST(TopScreenTimerCounterLayout, MovesUpToTheCapacityInOneWrite) {
    HudMemory m;
    SeedTimer(m, 3, 5, 210.0f);
    std::string error;
    const std::uint64_t before = m.Memory().WriteGeneration();
    ASSERT_TRUE(ApplyTopScreenTimerCounterLayout(m.Memory(), 0.7f, &error)) << error;
    EXPECT_NE(m.Memory().WriteGeneration(), before);
    for (std::uint32_t q = 0; q < 5; ++q) {
        // The smaller of capacity 3 and count 5 decides, so quads 0 to 2 move from 210 to 189 and
        // quads 3 and 4 keep their values.
        EXPECT_FLOAT_EQ(m.GetFloat(kScalePositions + 48 * q + 4), q < 3 ? 189.0f : 210.0f) << q;
        EXPECT_FLOAT_EQ(m.GetFloat(kScalePositions + 48 * q), q < 3 ? 41.0f : 50.0f) << q;
    }

    // Nothing below the line: no guest write at all.
    SeedTimer(m, 5, 5, 200.0f);
    // Taken after seeding, so that the writes made by SeedTimer() cannot be mistaken for writes by
    // the call.
    const std::uint64_t seeded = m.Memory().WriteGeneration();
    ASSERT_TRUE(ApplyTopScreenTimerCounterLayout(m.Memory(), 0.7f, &error)) << error;
    EXPECT_EQ(m.Memory().WriteGeneration(), seeded);
}

TEST(TopScreenTimerCounterLayout, EarlySuccessesAndFailures) {
    std::string error;
    {
        HudMemory m;  // binding 0
        EXPECT_TRUE(ApplyTopScreenTimerCounterLayout(m.Memory(), 0.7f, &error));
    }
    // A null geometry pointer, a zero capacity and a zero count each mean there is nothing to
    // move, which is a success and not an error.
    for (int field = 0; field < 3; ++field) {
        HudMemory m;
        SeedTimer(m, 3, 5, 210.0f);
        if (field == 0) m.Put<std::uint32_t>(kBinding + 8, 0);
        if (field == 1) m.Put<std::uint32_t>(kBinding + 4, 0);
        if (field == 2) m.Put<std::uint32_t>(kGeometry, 0);
        if (field != 2) m.Put<std::uint32_t>(kGeometry + 0xC, 0x3000000);  // would fail if read on
        EXPECT_TRUE(ApplyTopScreenTimerCounterLayout(m.Memory(), 0.7f, &error)) << field;
        EXPECT_FLOAT_EQ(m.GetFloat(kScalePositions + 4), 210.0f);
    }
    // Each case replaces one word of a valid layout. A count of 256 is refused although the
    // capacity would limit the work to 3 quads, so the count is checked in its own right. Three
    // quads need 144 bytes: the pointer 100 bytes before the heap end covers two of them, yet the
    // whole call fails.
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t value;
        const char* message;
    } cases[] = {
        {"count 256", kGeometry, 256, "invalid TopScreen timer geometry"},
        {"geometry unmapped", kBinding + 8, 0x3000000, "invalid TopScreen timer geometry"},
        {"binding unmapped", 0x4FC674, 0x3000000, "cannot read TopScreen timer counter"},
        {"positions 0", kGeometry + 0xC, 0, "cannot read TopScreen timer positions"},
        {"positions unmapped", kGeometry + 0xC, 0x3000000, "cannot read TopScreen timer positions"},
        {"positions past the end", kGeometry + 0xC, 0xFFFFFFF0u, "cannot read TopScreen timer positions"},
        {"positions across the heap end", kGeometry + 0xC, kHudHeap + 0x20000 - 100,
         "cannot read TopScreen timer positions"},
    };
    for (const Case& c : cases) {
        HudMemory m;
        SeedTimer(m, 3, 5, 210.0f);
        m.Put<std::uint32_t>(c.address, c.value);
        error.clear();
        EXPECT_FALSE(ApplyTopScreenTimerCounterLayout(m.Memory(), 0.7f, &error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_FLOAT_EQ(m.GetFloat(kScalePositions + 4), 210.0f) << c.name;
    }
    {
        // The data region ends below 0x4FC674, so even the first word of the chain cannot be read.
        HudMemory m(0x4FC600);
        EXPECT_FALSE(ApplyTopScreenTimerCounterLayout(m.Memory(), 0.7f, &error));
        EXPECT_EQ(error, "cannot read TopScreen timer counter binding");
    }
    {
        HudMemory m;
        // Positions in a region mapped as not writable make the call fail, and a null error
        // pointer is accepted on that path.
        m.Map("rodata", 0x2000000, 0x1000, false);
        SeedTimer(m, 1, 1, 210.0f);
        m.Put<std::uint32_t>(kGeometry + 0xC, 0x2000000);
        EXPECT_FALSE(ApplyTopScreenTimerCounterLayout(m.Memory(), 0.7f, nullptr));
    }
}

}  // namespace
}  // namespace TavroNativeGame
