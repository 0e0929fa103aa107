/*
 * Checks the HUD counter builders by writing game state into test memory, running them and
 * comparing the order, rectangles, glyph source, alpha and addresses of the resulting primitives.
 * The seeding helpers store words at fixed addresses and, through a renderer pointer, in per-slot
 * fields. Digits come out units first, so out[0] is the rightmost digit and out.back() the
 * leftmost. Currency must be seeded before Counters() runs, because that helper drops the leading
 * currency primitive and leaves the ammunition, source-counter or key output to the test.
 */
#include "tavro_native/ui/topscreen_counters.h"

#include <gtest/gtest.h>

#include "topscreen_hud_expect.h"
#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::ExpectRect;
using test::HudMemory;
using test::kHudHeap;
using tavro::ui::UiPrimitive;

const tavro::ui::UiTextureIdentity kGlyphs{0, 0, "tavro/topscreen/number_glyphs"};

// The two blocks share the test heap and must not overlap. Seeded renderer fields reach +0x438,
// the source-counter test places its tables from +0x1000 to +0x4000, and the context starts at
// +0x8000.
constexpr std::uint32_t kCountersRenderer = kHudHeap;
constexpr std::uint32_t kCountersContext = kHudHeap + 0x8000;

// Wallet level 1 (capacity 99 at its slot); the currency count as given.
void SeedCurrency(HudMemory& m, std::int16_t count, std::uint16_t capacity = 99) {
    // The cast keeps the bit pattern, so -3 is stored as 0xFFFD and has to be read back as signed
    // to count as negative.
    m.Put<std::uint16_t>(0x5879A0, static_cast<std::uint16_t>(count));
    // 0x30 shifted right by the 4 stored below gives 3, the entry that receives the capacity.
    // Entry 0 holds 500, so choosing it by mistake would put 99 and 100 below capacity and break
    // the glyph-row check.
    m.Put<std::uint32_t>(0x587A10, 0x30);
    m.Put<std::uint32_t>(0x53CBD4, 0x30);
    m.Put<std::uint8_t>(0x53CB20, 4);
    m.Put<std::uint16_t>(0x53CC04, 500);
    m.Put<std::uint16_t>(0x53CC04 + 2 * 3, capacity);
}

// Normalizes a glyph cell against a 256x128 atlas with 12-texel columns: digit 2 starts at 24/256.
// Destinations are narrower than the cell, 11 units times the scale.
tavro::ui::UiRect GlyphUv(int digit, float atlasY, float height) {
    return {12.0f * digit / 256.0f, atlasY / 128.0f, 12.0f / 256.0f, height / 128.0f};
}

// At scale 0.7 the digit advance is 10 * 0.7 = 7, which puts the units at 382 + 7 = 389 and the
// tens at 382. Size is 11 * 0.7 by 12 * 0.7.
TEST(TopScreenCounterDigits, LastDigitsWithoutLeadingZeros) {
    std::vector<UiPrimitive> out;
    AppendTopScreenCounterDigits(0x1234, 120, 0, 382, 47, 0.7f, kGlyphs, out);
    ASSERT_EQ(out.size(), 2u);  // two-digit style: 120 shows "20"
    EXPECT_EQ(out[0].elementIndex, 0u);
    ExpectRect(out[0].destination, {389, 47, 7.7f, 8.4f}, "units");
    ExpectRect(out[0].source, GlyphUv(0, 0, 12), "units glyph");
    ExpectRect(out[1].destination, {382, 47, 7.7f, 8.4f}, "tens");
    ExpectRect(out[1].source, GlyphUv(2, 0, 12), "tens glyph");
    EXPECT_EQ(out[1].descriptorGuestAddress, 0x1234u);
    EXPECT_EQ(static_cast<int>(out[1].role), 6);
    EXPECT_EQ(out[1].ownerGuestAddress, 0x5C9940u);
    EXPECT_EQ(out[1].layer, 14u);
    out.clear();
    // A lone digit keeps the units position at 389 instead of moving left to 382.
    AppendTopScreenCounterDigits(0, 5, 0, 382, 47, 0.7f, kGlyphs, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].destination.x, 389.0f);
    out.clear();
    AppendTopScreenCounterDigits(0, 1005, 6, 0, 0, 1.0f, kGlyphs, out);
    ASSERT_EQ(out.size(), 3u);  // "005": the zeros are not leading in the full value
    ExpectRect(out[2].source, GlyphUv(0, 108, 21), "style 6");
}

// Unlike the fixed columns above, currency is left-aligned: its leftmost digit sits at 24 for one,
// two or three digits. Reaching capacity 99 switches the atlas row from 60 to 84, while zero and
// negative counts both show a single 0 at alpha 0.3.
TEST(TopScreenNativeCounters, CurrencyStyleAndDimming) {
    struct Case {
        std::int16_t count;
        std::vector<int> digits;  // units first
        float firstX;             // the leftmost digit
        float alpha;
        float atlasY;
    } cases[] = {{5, {5}, 24, 1, 60},        {99, {9, 9}, 24, 1, 84}, {100, {0, 0, 1}, 24, 1, 84},
                 {0, {0}, 24, 0.3f, 60},     {-3, {0}, 24, 0.3f, 60}, {42, {2, 4}, 24, 1, 60}};
    for (const Case& c : cases) {
        HudMemory m;
        SeedCurrency(m, c.count);
        std::vector<UiPrimitive> out;
        std::string message;
        ASSERT_TRUE(AppendTopScreenNativeCounters(m.Memory(), {}, kGlyphs, out, &message, nullptr, nullptr))
            << message;
        ASSERT_EQ(out.size(), c.digits.size()) << c.count;
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].descriptorGuestAddress, 0x5879A0u);
            ExpectRect(out[k].source, GlyphUv(c.digits[k], c.atlasY, 21), "currency glyph");
            EXPECT_FLOAT_EQ(out[k].color.a, c.alpha) << c.count;
            EXPECT_FLOAT_EQ(out[k].destination.y, 217.0f);
            EXPECT_FLOAT_EQ(out[k].destination.height, 21 * 0.85f);
        }
        EXPECT_FLOAT_EQ(out.back().destination.x, c.firstX) << c.count;
    }
}

// Each call resets the slot count to 4, so a test that wants another count must write it after its
// last call. For slot 3 the flag, count and source land at +0x438, +0x338 and +0x1C.
void SeedAmmo(HudMemory& m, std::uint32_t slot, std::int32_t count, std::uint32_t source = 0) {
    m.Put<std::uint32_t>(0x50AF48, kCountersRenderer);
    m.Put<std::uint32_t>(kCountersRenderer + 0x224, 4);
    m.Put<std::uint8_t>(kCountersRenderer + 0x435 + slot, 1);
    m.Put<std::int32_t>(kCountersRenderer + 0x32C + 4 * slot, count);
    m.Put<std::uint32_t>(kCountersRenderer + 0x10 + 4 * slot, source);
}

// Exactly one primitive is erased, so the seeded currency must have one digit; a count of 42 would
// leave its tens digit in the result.
std::vector<UiPrimitive> Counters(HudMemory& m, const std::array<float, 4>& presses = {},
                                  const TopScreenUiConfig* config = nullptr,
                                  const TopScreenExtendedInputFrame* frame = nullptr) {
    std::vector<UiPrimitive> out;
    std::string message;
    EXPECT_TRUE(AppendTopScreenNativeCounters(m.Memory(), presses, kGlyphs, out, &message, config, frame)) << message;
    out.erase(out.begin(), out.begin() + 1);  // the currency digit
    return out;
}

// Presses 0 and 3 are zero while 1 and 2 hold 2, so indexing presses by slot number would leave
// slots 0 and 3 unshifted and miss y = 49.
TEST(TopScreenNativeCounters, AmmunitionDigitsFollowTheirPressOffset) {
    HudMemory m;
    SeedCurrency(m, 5);
    SeedAmmo(m, 0, 5);
    SeedAmmo(m, 3, 120);
    const std::vector<UiPrimitive> out = Counters(m, {0, 2, 2, 0});
    ASSERT_EQ(out.size(), 3u);
    ExpectRect(out[0].destination, {389, 49, 7.7f, 8.4f}, "slot 0");
    EXPECT_EQ(out[0].descriptorGuestAddress, kCountersRenderer + 0x32C);
    ExpectRect(out[1].source, GlyphUv(0, 0, 12), "120 units");
    ExpectRect(out[2].source, GlyphUv(2, 0, 12), "120 tens");
    ExpectRect(out[2].destination, {334, 49, 7.7f, 8.4f}, "slot 3 tens");
}

// Each seeded slot is rejected for a different reason. A count of -1 draws nothing here, whereas
// negative currency shows a dimmed 0.
TEST(TopScreenNativeCounters, SkippedSlots) {
    HudMemory m;
    SeedCurrency(m, 5);
    SeedAmmo(m, 0, -1);
    SeedAmmo(m, 1, 3);
    m.Put<std::uint8_t>(kCountersRenderer + 0x435 + 1, 0);  // not shown
    SeedAmmo(m, 2, 3);
    m.Put<std::uint32_t>(kCountersRenderer + 0x224, 2);  // slot 2 beyond the slot count
    EXPECT_TRUE(Counters(m).empty());
}

TEST(TopScreenNativeCounters, RestorationLayoutPicksSlotsByTheFrame) {
    HudMemory m;
    SeedCurrency(m, 5);
    for (std::uint32_t i = 0; i < 4; ++i) SeedAmmo(m, i, static_cast<std::int32_t>(i + 1));
    TopScreenUiConfig config;
    config.hud_layout = TopScreenHudLayout::Restoration;
    TopScreenExtendedInputFrame frame;
    // Recovers the slot from the count's address, 4 bytes per slot. It yields one entry per
    // primitive, so the counts are kept to 1 through 4 to give each slot a single digit.
    const auto slotsOf = [](const std::vector<UiPrimitive>& out) {
        std::vector<std::uint32_t> slots;
        for (const UiPrimitive& p : out) slots.push_back((p.descriptorGuestAddress - kCountersRenderer - 0x32C) / 4);
        return slots;
    };
    frame.zr_held = 1;
    EXPECT_EQ(slotsOf(Counters(m, {}, &config, &frame)), (std::vector<std::uint32_t>{0, 1}));
    frame.zr_held = 0;
    EXPECT_EQ(slotsOf(Counters(m, {}, &config, &frame)), (std::vector<std::uint32_t>{2, 3}));
    // A null frame selects the same slots as zr_held = 0.
    EXPECT_EQ(slotsOf(Counters(m, {}, &config, nullptr)), (std::vector<std::uint32_t>{2, 3}));
    config.hud_layout = TopScreenHudLayout::Normal;
    EXPECT_EQ(slotsOf(Counters(m, {}, &config, &frame)), (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

// Kind 8 falls back to the ordinary digit for the count 7 (role 6), while kind 2 replaces it with
// quads from the record's tables (role 9).
TEST(TopScreenNativeCounters, SourceCountersOfOtherKindsDrawTheirQuads) {
    const std::uint32_t source = kHudHeap + 0x1000, record = kHudHeap + 0x1100;
    const std::uint32_t tex = kHudHeap + 0x2000, colors = kHudHeap + 0x3000, moves = kHudHeap + 0x4000;
    for (std::uint32_t kind : {8u, 2u}) {
        HudMemory m;
        SeedCurrency(m, 5);
        SeedAmmo(m, 1, 7, source);
        m.Put<std::uint32_t>(source, kind);
        m.Put<std::uint32_t>(source + 4, 5);  // only two quads are ever drawn
        m.Put<std::uint32_t>(source + 8, record);
        m.Put<std::uint32_t>(record + 0x14, tex);
        m.Put<std::uint32_t>(record + 0x18, colors);
        m.Put<std::uint32_t>(record + 0x1C, moves);
        // Strides are 32 bytes for texture coordinates, 64 for colors and 8 for moves. V is
        // flipped: 1.0 at +4 becomes top 1 - 1.0 = 0, and 1.0 - 0.5 gives height 0.5. Width is
        // 0.75 - 0.5 = 0.25.
        for (std::uint32_t j = 0; j < 2; ++j) {
            m.Put<float>(tex + 32 * j, 0.5f);
            m.Put<float>(tex + 32 * j + 4, 1.0f);
            m.Put<float>(tex + 32 * j + 8, 0.75f);
            m.Put<float>(tex + 32 * j + 20, 0.5f);
            m.Put<float>(colors + 64 * j + 12, 1.0f);
            m.Put<float>(moves + 8 * j, 7.0f);
            m.Put<float>(moves + 8 * j + 4, 1.4f);
        }
        TopScreenUiConfig config;  // hud_scale 0.7
        const std::vector<UiPrimitive> out = Counters(m, {0, 0, 0, 3}, &config);
        if (kind == 8) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(static_cast<int>(out[0].role), 6);
            continue;
        }
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(static_cast<int>(out[0].role), 9);
        EXPECT_EQ(out[0].descriptorGuestAddress, source);
        EXPECT_EQ(out[1].elementIndex, 1u);
        // Both quads have identical table data, so the 7-unit gap between x = 375 and 368 comes
        // from their order.
        ExpectRect(out[0].destination, {10 + 7 + 358, 2 + 68 + 3 + 3, 7.7f, 8.4f}, "special 0");
        ExpectRect(out[1].destination, {10 + 358, 2 + 68 + 3 + 3, 7.7f, 8.4f}, "special 1");
        ExpectRect(out[0].source, {0.5f, 0.0f, 0.25f, 0.5f}, "special uv");
    }
}

// The key byte is looked up at 0x587A2C plus the index stored at 0x588EEA, here 6. 0xFF draws
// nothing but 0 still draws a digit; scenes 5 and 16 show keys, scenes 2 and 17 do not.
TEST(TopScreenNativeCounters, DungeonKeysInDungeonScenes) {
    struct Case {
        std::uint8_t key;
        std::uint16_t scene;
        std::size_t digits;
    } cases[] = {{0xFF, 5, 0}, {0, 5, 1}, {12, 16, 2}, {3, 2, 0}, {3, 17, 0}};
    for (const Case& c : cases) {
        HudMemory m;
        SeedCurrency(m, 5);
        m.Put<std::uint32_t>(0x50AF48, kCountersRenderer);
        m.Put<std::uint32_t>(0x5043E0, kCountersContext);
        m.Put<std::uint8_t>(kCountersContext + 0x100, 3);
        m.Put<std::uint8_t>(kCountersContext + 0x101, 2);
        m.Put<std::uint16_t>(kCountersContext + 0x104, c.scene);
        m.Put<std::uint16_t>(0x588EEA, 6);
        m.Put<std::uint8_t>(0x587A2C + 6, c.key);
        const std::vector<UiPrimitive> out = Counters(m);
        ASSERT_EQ(out.size(), c.digits) << int(c.key) << " " << c.scene;
        if (c.digits == 0) continue;
        EXPECT_EQ(out[0].descriptorGuestAddress, 0x587A2Cu + 6);
        // Units stay in the third column, 22 + 2 * 8.5 = 39, for both one-digit and two-digit
        // values.
        ExpectRect(out[0].destination, {22 + 2 * 10 * 0.85f, 198, 11 * 0.85f, 21 * 0.85f}, "key units");
    }
}

// The steps share one memory image and build on each other: each repairs the previous bad pointer
// before breaking another, so reordering them changes which message appears.
TEST(TopScreenNativeCounters, FailureMessages) {
    std::vector<UiPrimitive> out;
    std::string message;
    HudMemory m;
    EXPECT_FALSE(AppendTopScreenNativeCounters(m.Memory(), {}, {}, out, &message, nullptr, nullptr));
    EXPECT_EQ(message, "native TopScreen number-glyph texture is unavailable");
    HudMemory small(0x5879A0);
    EXPECT_FALSE(AppendTopScreenNativeCounters(small.Memory(), {}, kGlyphs, out, &message, nullptr, nullptr));
    EXPECT_EQ(message, "cannot read native TopScreen dosca count");

    SeedCurrency(m, 5);
    m.Put<std::uint32_t>(0x50AF48, kHudHeap + 0x20000 - 0x100);  // the renderer's fields past the heap
    EXPECT_FALSE(AppendTopScreenNativeCounters(m.Memory(), {}, kGlyphs, out, &message, nullptr, nullptr));
    EXPECT_EQ(message, "cannot read native TopScreen ammo slot count");
    m.Put<std::uint32_t>(0x50AF48, kCountersRenderer);
    m.Put<std::uint32_t>(0x5043E0, 0x3000000);  // an unmapped context
    EXPECT_FALSE(AppendTopScreenNativeCounters(m.Memory(), {}, kGlyphs, out, &message, nullptr, nullptr));
    EXPECT_EQ(message, "cannot read native TopScreen dungeon-key gate");
    // A zero context is accepted and does not fail, which lets the call reach the unmapped source
    // pointer.
    m.Put<std::uint32_t>(0x5043E0, 0);
    SeedAmmo(m, 0, 1, 0x3000000);
    EXPECT_FALSE(AppendTopScreenNativeCounters(m.Memory(), {}, kGlyphs, out, &message, nullptr, nullptr));
    EXPECT_EQ(message, "cannot read native TopScreen source-counter owner");
    EXPECT_TRUE(out.empty());  // every word is read before the currency digits are built
}

}  // namespace
}  // namespace TavroNativeGame
