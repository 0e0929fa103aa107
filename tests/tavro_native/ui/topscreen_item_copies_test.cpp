/*
 * Checks how item icon quads are read from guest memory and copied into top-screen primitives,
 * along with two smaller helpers. SeedItemRenderer() writes the pointer chain and the separate
 * vertex streams, and the copy call reads all five quads before it appends any. The centre of a
 * translated quad selects a slot, which decides target, scale and whether its opacity is recorded.
 * The last tests cover a flag read through the player object and quest button quads that arrive
 * already copied, without guest memory.
 */
#include "tavro_native/ui/topscreen_item_copies.h"

#include <gtest/gtest.h>

#include "topscreen_hud_expect.h"
#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::ExpectRect;
using test::HudMemory;
using test::kHudHeap;
using tavro::ui::UiPrimitive;

const tavro::ui::UiTextureIdentity kItemCopiesItems{0x400000, 0, "tavro/topscreen/item_icons"};

constexpr std::uint32_t kItemCopiesRenderer = kHudHeap;
constexpr std::uint32_t kRecord = kHudHeap + 0x400;
constexpr std::uint32_t kItemCopiesPositions = kHudHeap + 0x1000;
constexpr std::uint32_t kItemCopiesTexcoords = kHudHeap + 0x2000;
constexpr std::uint32_t kItemCopiesColors = kHudHeap + 0x3000;
constexpr std::uint32_t kItemCopiesTranslations = kHudHeap + 0x4000;

// One icon as an upright rectangle. tx and ty go to the translation stream and not into the
// vertices, so the code under test has to add them itself.
struct SourceQuad {
    float x, y, w, h;
    float tx = 0, ty = 0;
    float alpha = 1;
};

// The fixed word leads to the renderer, whose word at +0x10C leads to the record with four stream
// pointers. Per quad, positions take 48 bytes, texture coordinates 32, colours 64 and translations
// 8; a changed stride here would make the reader mix up quads.
void SeedItemRenderer(HudMemory& m, const std::array<SourceQuad, 5>& quads) {
    m.Put<std::uint32_t>(0x50AF48, kItemCopiesRenderer);
    m.Put<std::uint32_t>(kItemCopiesRenderer + 0x10C, kRecord);
    m.Put<std::uint32_t>(kRecord + 0xC, kItemCopiesPositions);
    m.Put<std::uint32_t>(kRecord + 0x14, kItemCopiesTexcoords);
    m.Put<std::uint32_t>(kRecord + 0x18, kItemCopiesColors);
    m.Put<std::uint32_t>(kRecord + 0x1C, kItemCopiesTranslations);
    for (std::uint32_t q = 0; q < 5; ++q) {
        const SourceQuad& s = quads[q];
        const float xs[4] = {s.x, s.x + s.w, s.x, s.x + s.w};
        const float ys[4] = {s.y, s.y, s.y + s.h, s.y + s.h};
        const float us[4] = {0.1f, 0.3f, 0.1f, 0.3f};
        // The top edge has the larger v, so the copy has to flip it: 1 - 0.9 = 0.1 becomes the
        // source y, with a height of 0.2.
        const float vs[4] = {0.9f, 0.9f, 0.7f, 0.7f};
        for (std::uint32_t v = 0; v < 4; ++v) {
            m.Put<float>(kItemCopiesPositions + 48 * q + 12 * v, xs[v]);
            m.Put<float>(kItemCopiesPositions + 48 * q + 12 * v + 4, ys[v]);
            m.Put<float>(kItemCopiesTexcoords + 32 * q + 8 * v, us[v]);
            m.Put<float>(kItemCopiesTexcoords + 32 * q + 8 * v + 4, vs[v]);
            // Only the first vertex carries the quad's alpha. The others get 0.25, so reading
            // opacity from a different vertex would be noticed.
            const float rgba[4] = {0.5f, 0.6f, 0.7f, v == 0 ? s.alpha : 0.25f};
            for (std::uint32_t c = 0; c < 4; ++c) m.Put<float>(kItemCopiesColors + 64 * q + 16 * v + 4 * c, rgba[c]);
        }
        m.Put<float>(kItemCopiesTranslations + 8 * q, s.tx);
        m.Put<float>(kItemCopiesTranslations + 8 * q + 4, s.ty);
    }
}

TEST(TopScreenItemIconRegions, FirstMatchingSlotWins) {
    // Neighbouring points pin down the borders, which include their upper value: y 106 is still
    // slot 1 and 107 is slot 2, while at y 200 x 340 is slot 3 and 341 is slot 5. -1 means that no
    // region matches.
    struct Case {
        float x, y;
        int slot;
    } cases[] = {{340, 60, 0}, {250, 0, 0},   {300, 61, 1}, {300, 106, 1}, {300, 107, 2}, {340, 200, 3},
                 {-20, 260, 4}, {341, 200, 5}, {420, 140, 5}, {100, 100, -1}, {300, 261, -1}, {421, 200, -1}};
    for (const Case& c : cases) EXPECT_EQ(ClassifyTopScreenItemIconSlot(c.x, c.y), c.slot) << c.x << "," << c.y;
}

TEST(TopScreenItemIconCopies, CopiesMoveOntoTheClusterAndRecordOpacity) {
    HudMemory m;
    // By centre, these quads fall into slot 0, no slot, slot 4, slot 3 and slot 5. Quad 3 is
    // centred at (258, 178) and its translation takes it to (268, 188).
    SeedItemRenderer(m, {{{266, 2, 16, 16, 0, 0, 0.8f},
                          {92, 92, 16, 16},
                          {0, 180, 16, 16, 0, 0, 0.4f},
                          {250, 170, 16, 16, 10, 10, 0.6f},
                          {360, 200, 16, 16, 0, 0, 0.0f}}});
    std::vector<UiPrimitive> out;
    TopScreenNativeItemOpacity opacity;
    std::string message;
    ASSERT_TRUE(AppendTopScreenNativeItemIconCopies(m.Memory(), {2, 0, 0, 4}, 0.5f, kItemCopiesItems, out, &message, false,
                                                    &opacity))
        << message;
    ASSERT_EQ(out.size(), 4u);  // slot 4's quad is counted but not drawn

    const UiPrimitive& first = out[0];
    EXPECT_EQ(static_cast<int>(first.role), 7);
    EXPECT_EQ(first.ownerGuestAddress, 0x5C9940u);
    EXPECT_EQ(first.descriptorGuestAddress, kRecord);
    EXPECT_EQ(first.elementIndex, 0u);
    EXPECT_EQ(first.texture, kItemCopiesItems);
    ExpectRect(first.destination, {366, 30, 9.6f, 9.6f}, "slot 0");
    ExpectRect(first.source, {0.1f, 0.1f, 0.2f, 0.2f}, "uv");
    // The quad's alpha is multiplied by the opacity argument: 0.8 * 0.5 = 0.4.
    EXPECT_EQ(first.color, (tavro::ui::UiColor{0.5f, 0.6f, 0.7f, 0.4f}));
    EXPECT_EQ(first.layer, 13u);
    EXPECT_TRUE(first.visible);

    // A quad without a slot keeps its size and is moved by (400, 200). Element indices are source
    // quad numbers, so leaving out quad 2 produces a gap after 1.
    ExpectRect(out[1].destination, {492, 292, 16, 16}, "outside every region");
    EXPECT_EQ(out[1].elementIndex, 1u);
    // Translated into slot 3; its target follows quad 3's press offset.
    EXPECT_EQ(out[2].elementIndex, 3u);
    ExpectRect(out[2].destination, {(260 - 266) * 0.6f + 342, (180 - 186) * 0.6f + 56, 9.6f, 9.6f}, "slot 3");
    EXPECT_EQ(out[3].elementIndex, 4u);
    // Zero alpha still yields a primitive, only an invisible one, so it is included in the count.
    EXPECT_FALSE(out[3].visible);
    // The entries belong to slots 0, 3 and 4 and hold the alphas before the opacity argument is
    // applied. Slot 4 is recorded even though its quad was not drawn.
    EXPECT_EQ(opacity.alphas, (std::array<float, 3>{0.8f, 0.6f, 0.4f}));

    out.clear();
    // Passing true draws slot 4 as well, which gives five copies. The opacity of 2 acts as 1, so
    // the alpha stays at 0.8, and a null opacity output is allowed.
    ASSERT_TRUE(AppendTopScreenNativeItemIconCopies(m.Memory(), {}, 2.0f, kItemCopiesItems, out, &message, true, nullptr));
    ASSERT_EQ(out.size(), 5u);
    ExpectRect(out[2].destination, {(0 - 2) * 0.38f + 22, (180 - 186) * 0.38f + 76, 16 * 0.38f, 16 * 0.38f}, "slot 4");
    EXPECT_FLOAT_EQ(out[0].color.a, 0.8f);
}

TEST(TopScreenItemIconCopies, EmptySlotsKeepFullOpacity) {
    HudMemory m;
    // Quad 3 is centred at (272, 72), which is slot 1. That slot has no opacity entry, so its
    // alpha of 0.1 must not appear in the result.
    SeedItemRenderer(m, {{{100, 100, 4, 4}, {100, 100, 4, 4}, {100, 100, 4, 4}, {270, 70, 4, 4, 0, 0, 0.1f},
                          {100, 100, 4, 4}}});
    std::vector<UiPrimitive> out;
    TopScreenNativeItemOpacity opacity;
    // Starting from zeros proves that the call itself writes 1 for slots without an icon.
    opacity.alphas = {0, 0, 0};
    ASSERT_TRUE(AppendTopScreenNativeItemIconCopies(m.Memory(), {}, 1.0f, kItemCopiesItems, out, nullptr, false, &opacity));
    EXPECT_EQ(opacity.alphas, (std::array<float, 3>{1, 1, 1}));
    EXPECT_FLOAT_EQ(ResolveTopScreenDpadGroupAlpha(opacity, true), 1.0f);
}

TEST(TopScreenItemIconCopies, FailureMessages) {
    std::string message;
    std::vector<UiPrimitive> out;
    HudMemory m;
    // The renderer pointer is not set up yet either, so this message also shows that the texture
    // is checked first.
    EXPECT_FALSE(AppendTopScreenNativeItemIconCopies(m.Memory(), {}, 1, {}, out, &message, false, nullptr));
    EXPECT_EQ(message, "native TopScreen item-icon texture is unavailable");
    EXPECT_FALSE(AppendTopScreenNativeItemIconCopies(m.Memory(), {}, 1, kItemCopiesItems, out, &message, false, nullptr));
    EXPECT_EQ(message, "native TopScreen PlayState item renderer is unavailable");
    SeedItemRenderer(m, {});
    m.Put<std::uint32_t>(kRecord + 0x18, 0);
    EXPECT_FALSE(AppendTopScreenNativeItemIconCopies(m.Memory(), {}, 1, kItemCopiesItems, out, &message, false, nullptr));
    EXPECT_EQ(message, "native TopScreen item geometry stream is unavailable");
    // Three quads of 64 colour bytes fit before the heap end, so quads 0 to 2 can be read and quad
    // 3 fails.
    m.Put<std::uint32_t>(kRecord + 0x18, kHudHeap + 0x20000 - 64 * 3);  // quad 3's colours past the heap
    TopScreenNativeItemOpacity opacity;
    // A marker value: a failed call has to leave the caller's opacities as they were.
    opacity.alphas = {5, 5, 5};
    EXPECT_FALSE(AppendTopScreenNativeItemIconCopies(m.Memory(), {}, 1, kItemCopiesItems, out, &message, false, &opacity));
    EXPECT_EQ(message, "cannot read a native TopScreen item source quad");
    EXPECT_TRUE(out.empty());  // read before anything is built
    EXPECT_EQ(opacity.alphas[0], 5.0f);
}

TEST(TopScreenNestedOwner, OnlyInGameplayWithAPlayerOwner) {
    HudMemory m;
    // Starts as true so that the false below must have been written by the call. A null context
    // counts as a successful read.
    bool nested = true;
    ASSERT_TRUE(ReadTopScreenPlayerNestedOwner(m.Memory(), &nested));
    EXPECT_FALSE(nested);
    const std::uint32_t context = kHudHeap + 0x8000, player = kHudHeap + 0xC000;
    m.Put<std::uint32_t>(0x5043E0, context);
    m.Put<std::uint32_t>(context + 0x20AC, player);
    m.Put<std::uint32_t>(player + 0x12B8, 0x1234);
    ASSERT_TRUE(ReadTopScreenPlayerNestedOwner(m.Memory(), &nested));
    EXPECT_FALSE(nested);  // not scene mode 3 variant 2
    // Both bytes are needed along with the nonzero word at player + 0x12B8; that word alone gave
    // false above.
    m.Put<std::uint8_t>(context + 0x100, 3);
    m.Put<std::uint8_t>(context + 0x101, 2);
    ASSERT_TRUE(ReadTopScreenPlayerNestedOwner(m.Memory(), &nested));
    EXPECT_TRUE(nested);
    // With an unmapped player the call fails and also resets the result, which was true from the
    // step before.
    m.Put<std::uint32_t>(context + 0x20AC, 0x3000000);
    EXPECT_FALSE(ReadTopScreenPlayerNestedOwner(m.Memory(), &nested));
    EXPECT_FALSE(nested);
}

TEST(TopScreenQuestBButtonCopies, EmptyKeysSkipWithoutRenumbering) {
    TopScreenQuestCopiedQuad a;
    a.positions = {{{10, 20}, {30, 20}, {10, 50}, {30, 50}}};
    a.texcoords = {{{0.25f, 0.75f}, {0.5f, 0.75f}, {0.25f, 0.5f}, {0.5f, 0.5f}}};
    a.color = {1, 0.5f, 0.25f, 1};
    TopScreenQuestCopiedQuad b = a;
    // This flag selects the second texture and role 9; quads without it use the first texture and
    // role 7.
    b.from_child = true;
    TopScreenQuestCopiedQuad c = a;
    c.color[3] = 0;
    const std::array<TopScreenQuestCopiedQuad, 3> quads{a, b, c};
    const tavro::ui::UiTextureIdentity second{1, 2, "tavro/topscreen/quest_b"};
    std::vector<UiPrimitive> out;
    // The first texture is empty, so a and c are skipped. b keeps index 1, its place in the input,
    // and does not become 0.
    ASSERT_EQ(AppendTopScreenQuestBButtonCopiesPresentation(quads, {}, second, out), 1u);
    EXPECT_EQ(out[0].elementIndex, 1u);
    EXPECT_EQ(static_cast<int>(out[0].role), 9);
    EXPECT_EQ(out[0].texture, second);
    out.clear();
    ASSERT_EQ(AppendTopScreenQuestBButtonCopiesPresentation(quads, kItemCopiesItems, {}, out), 2u);
    EXPECT_EQ(out[0].elementIndex, 0u);
    EXPECT_EQ(out[1].elementIndex, 2u);
    EXPECT_EQ(static_cast<int>(out[0].role), 7);
    EXPECT_EQ(out[0].ownerGuestAddress, 0x42B9F4u);
    EXPECT_EQ(out[0].layer, 12u);
    ExpectRect(out[0].destination, {10, 20, 20, 30}, "quest copy");
    ExpectRect(out[0].source, {0.25f, 0.25f, 0.25f, 0.25f}, "quest uv");
    EXPECT_EQ(out[0].color, (tavro::ui::UiColor{1, 0.5f, 0.25f, 1}));
    EXPECT_TRUE(out[0].visible);
    // c has zero alpha: it counts towards the 2 returned but is not visible.
    EXPECT_FALSE(out[1].visible);
}

}  // namespace
}  // namespace TavroNativeGame
