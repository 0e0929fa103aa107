/*
 * Checks the top screen's touch labels in stages: reading inputs out of a test memory, building
 * geometry from inputs, a visibility and a layout, and appending the visible entries to a list of
 * UI primitives. The append calls return how many primitives they added, so the tests pin the
 * count as well as the exact rectangles. The view alpha test reads the same test memory and shares
 * the context and player addresses with the reader test.
 */
#include "tavro_native/ui/topscreen_touch_labels.h"

#include <gtest/gtest.h>

#include "topscreen_hud_expect.h"
#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::AtlasUv;
using test::ExpectHudPrimitive;
using test::ExpectRect;
using test::HudMemory;
using test::kHudHeap;
using tavro::ui::UiPrimitive;

const tavro::ui::UiTextureIdentity kTouchLabelsAtlas{0, 0, "tavro/topscreen/3.0/ui_atlas"};
// The three records lie 0x8000 apart and the largest offset written below is 0x2DD4, so a write to
// one record cannot land in another.
constexpr std::uint32_t kTouchLabelsContext = kHudHeap;
constexpr std::uint32_t kTouchLabelsPlayer = kHudHeap + 0x8000;
constexpr std::uint32_t kView = kHudHeap + 0x10000;

TEST(TopScreenTouchLabels, AlphaFromVisibilityAndHiddenInRestoration) {
    const std::array<float, 4> presses{0, 0, 2, 0};
    std::vector<UiPrimitive> out;
    // Visibility 1.2 still yields alpha 1, so the result is capped; the check further down shows
    // 0.5 giving 0.45 rather than 0.5.
    ASSERT_EQ(AppendTopScreenTouchLabelsPresentation(
                  BuildTopScreenTouchLabelsGeometry(presses, 1.2f, TopScreenHudLayout::Normal), kTouchLabelsAtlas, out),
              2u);
    ExpectHudPrimitive(out[0], {22, 0x5C9940, 0, 13, {364, 33, 16, 16}, AtlasUv(47, 231, 16, 16), {1, 1, 1, 1}},
                       kTouchLabelsAtlas);
    ExpectHudPrimitive(out[1], {22, 0x5C9940, 1, 13, {340, 55, 16, 16}, AtlasUv(245, 227, 16, 16), {1, 1, 1, 1}},
                       kTouchLabelsAtlas);
    EXPECT_FLOAT_EQ(BuildTopScreenTouchLabelsGeometry(presses, 0.5f, TopScreenHudLayout::Normal).entries[0].color.a,
                    0.45f);
    // The list is emptied here and not again, so the last check covers all three calls in between:
    // the Restoration layout, a negative visibility and an empty atlas identity each add nothing.
    out.clear();
    EXPECT_EQ(AppendTopScreenTouchLabelsPresentation(
                  BuildTopScreenTouchLabelsGeometry(presses, 1.0f, TopScreenHudLayout::Restoration), kTouchLabelsAtlas, out),
              0u);
    EXPECT_EQ(AppendTopScreenTouchLabelsPresentation(
                  BuildTopScreenTouchLabelsGeometry(presses, -1.0f, TopScreenHudLayout::Normal), kTouchLabelsAtlas, out),
              0u);
    EXPECT_EQ(AppendTopScreenTouchLabelsPresentation(
                  BuildTopScreenTouchLabelsGeometry(presses, 1.0f, TopScreenHudLayout::Normal), {}, out),
              0u);
    EXPECT_TRUE(out.empty());
}

TEST(TopScreenAuxiliaryTouch, EntriesAndTheirConditions) {
    TopScreenAuxiliaryTouchInputs in;
    in.touch_button_state = 20;
    std::vector<UiPrimitive> out;
    // Element indices of this group start at 34, so 38 is entry 4, and the jump from 35 shows that
    // entries 2 and 3 were skipped.
    ASSERT_EQ(AppendTopScreenAuxiliaryTouchPresentation(
                  BuildTopScreenAuxiliaryTouchGeometry(in, {1, 2, 0, 0}, 1.2f, TopScreenHudLayout::Normal), kTouchLabelsAtlas,
                  out),
              3u);  // entry 2 needs visible copies; entry 3 never
    ExpectHudPrimitive(out[0], {22, 0x5C9940, 34, 13, {338, 7, 16, 16}, AtlasUv(207, 227, 16, 16), {1, 1, 1, 1}},
                       kTouchLabelsAtlas);
    ExpectHudPrimitive(out[1], {22, 0x5C9940, 35, 13, {314, 32, 16, 16}, AtlasUv(226, 227, 16, 16), {1, 1, 1, 1}},
                       kTouchLabelsAtlas);
    ExpectHudPrimitive(out[2], {22, 0x5C9940, 38, 13, {22, 40, 16, 10}, AtlasUv(451, 73, 48, 32), {1, 1, 1, 1}},
                       kTouchLabelsAtlas);

    // State 23 hides entry 4 while visible copies bring in entry 2, so the count stays 3 but the
    // last primitive is now index 36. Unlike the touch labels, this group is still drawn in the
    // Restoration layout.
    in.touch_button_state = 23;
    in.copies_visible = true;
    out.clear();
    ASSERT_EQ(AppendTopScreenAuxiliaryTouchPresentation(
                  BuildTopScreenAuxiliaryTouchGeometry(in, {}, 0.5f, TopScreenHudLayout::Restoration), kTouchLabelsAtlas, out),
              3u);
    EXPECT_EQ(out[2].elementIndex, 36u);
    ExpectRect(out[2].destination, {337, 54, 16, 16}, "entry 2 in the restoration layout");
    EXPECT_FLOAT_EQ(out[2].color.a, 0.45f);
    const TopScreenAuxiliaryTouchGeometry normal =
        BuildTopScreenAuxiliaryTouchGeometry(in, {}, 0.5f, TopScreenHudLayout::Normal);
    ExpectRect(normal.entries[2].destination, {227, 10, 16, 16}, "entry 2");
    EXPECT_FALSE(normal.entries[3].visible);
    // Entry 4 depends on the button state: 12, 19 and 23 hide it, while 20 above and 11 below show
    // it.
    for (std::uint32_t word : {12u, 19u, 23u}) {
        in.touch_button_state = word;
        EXPECT_FALSE(BuildTopScreenAuxiliaryTouchGeometry(in, {}, 1, TopScreenHudLayout::Normal).entries[4].visible);
    }
    in.touch_button_state = 11;
    const TopScreenPictureEntry e4 = BuildTopScreenAuxiliaryTouchGeometry(in, {}, 0.5f, TopScreenHudLayout::Normal)
                                         .entries[4];
    EXPECT_TRUE(e4.visible);
    // Entry 4 takes the visibility unscaled, where entry 2 turns the same 0.5 into 0.45.
    EXPECT_FLOAT_EQ(e4.color.a, 0.5f);
}

TEST(TopScreenAuxiliaryTouch, EntryFourPictureFirstMatchWins) {
    // Each row switches off the condition that won in the row before and leaves the later ones on,
    // so a changed order of checks fails at least one row.
    struct Case {
        const char* name;
        std::uint32_t selector;
        std::uint16_t hud_mode;
        bool view;
        // The 36 by 21 texel picture is drawn 10 high in proportion, so its width is 10 * 36 / 21
        // = 17.142857. From 21.428572 that centres it on x 30, as 23 + 7 and 22 + 8 do for two
        // other rows; the view variant centres on 31.
        tavro::ui::UiRect destination;
        tavro::ui::UiRect texels;
    } cases[] = {
        {"selector", 1, 1, true, {21.428572f, 40, 17.142857f, 10}, {320, 198, 36, 21}},
        {"hud mode", 0, 1, true, {23, 38, 14, 14}, {199, 3, 48, 48}},
        {"view variant", 0, 0, true, {22.428572f, 40, 17.142857f, 10}, {320, 198, 36, 21}},
        {"otherwise", 0, 0, false, {22, 40, 16, 10}, {451, 73, 48, 32}},
    };
    for (const Case& c : cases) {
        TopScreenAuxiliaryTouchInputs in;
        in.context_present = true;
        in.scene_mode = 3;
        in.scene_variant = 2;
        in.word_50afa4 = c.selector;
        in.player_hud_mode = c.hud_mode;
        in.view_variant = c.view;
        const TopScreenPictureEntry e = BuildTopScreenAuxiliaryTouchGeometry(in, {}, 1, TopScreenHudLayout::Normal)
                                            .entries[4];
        ExpectRect(e.destination, c.destination, c.name);
        ExpectRect(e.texels, c.texels, c.name);
    }
}

TEST(TopScreenAuxiliaryTouchInputs, ReadsTheSceneOwnerAndView) {
    HudMemory m;
    TopScreenAuxiliaryTouchInputs in;
    std::string message;
    m.Put<std::uint32_t>(0x50AF68, 20);
    m.Put<std::uint32_t>(0x4FC688, 1);
    m.Put<std::uint32_t>(0x51B2F4, kView);
    m.Put<std::uint16_t>(kView + 0x4B2, 0x20);
    // No context pointer has been stored yet, and the read must still succeed, reporting the
    // context as absent.
    ASSERT_TRUE(ReadTopScreenAuxiliaryTouchInputs(m.Memory(), &in, &message)) << message;
    EXPECT_FALSE(in.context_present);
    EXPECT_EQ(in.touch_button_state, 20u);
    EXPECT_TRUE(in.copies_enabled);
    EXPECT_TRUE(in.view_variant);

    m.Put<std::uint32_t>(0x5043E0, kTouchLabelsContext);
    m.Put<std::uint8_t>(kTouchLabelsContext + 0x100, 3);
    m.Put<std::uint8_t>(kTouchLabelsContext + 0x101, 2);
    m.Put<std::uint32_t>(kTouchLabelsContext + 0x20AC, kTouchLabelsPlayer);
    m.Put<std::uint32_t>(kTouchLabelsPlayer + 0x12B8, 9);
    m.Put<std::uint16_t>(kTouchLabelsContext + 0x2DD4, 4);
    // The output still holds the first read's values, so the false view_variant below also shows
    // that the old true was replaced.
    ASSERT_TRUE(ReadTopScreenAuxiliaryTouchInputs(m.Memory(), &in, &message)) << message;
    EXPECT_TRUE(in.context_present && in.nested_owner);
    EXPECT_EQ(in.player_hud_mode, 4u);
    EXPECT_FALSE(in.view_variant);  // the HUD mode picture wins, so the view is not read

    // With the HUD mode back at 0 the view is needed again, and its pointer now leads to an
    // address that cannot be read. The failure also clears context_present, which the previous
    // call had set.
    m.Put<std::uint16_t>(kTouchLabelsContext + 0x2DD4, 0);
    m.Put<std::uint32_t>(0x51B2F4, 0x3000000);
    EXPECT_FALSE(ReadTopScreenAuxiliaryTouchInputs(m.Memory(), &in, &message));
    EXPECT_EQ(message, "cannot read native TopScreen View variant");
    EXPECT_FALSE(in.context_present);
    // Both pointers are bad now, and the message names the owner, so the owner is read before the
    // view.
    m.Put<std::uint32_t>(kTouchLabelsContext + 0x20AC, 0x3000000);
    EXPECT_FALSE(ReadTopScreenAuxiliaryTouchInputs(m.Memory(), &in, &message));
    EXPECT_EQ(message, "cannot read native TopScreen nested HUD owner");
    EXPECT_FALSE(ReadTopScreenAuxiliaryTouchInputs(m.Memory(), nullptr, &message));
    EXPECT_EQ(message, "TopScreen auxiliary-touch input output is null");
    HudMemory none(0x504000);
    EXPECT_FALSE(ReadTopScreenAuxiliaryTouchInputs(none.Memory(), &in, &message));
    EXPECT_EQ(message, "cannot read native TopScreen auxiliary-touch state");
}

TEST(TopScreenViewAlpha, EasesTowardsItsTarget) {
    HudMemory m;
    float alpha = 0.0f;
    // Each step covers a fifth of the distance left to 1: 0 + 0.2, then 0.2 + 0.8 * 0.2 = 0.36,
    // then 0.36 + 0.64 * 0.2 = 0.488.
    for (float want : {0.2f, 0.36f, 0.488f}) {
        ASSERT_TRUE(AdvanceTopScreenViewAlpha(m.Memory(), &alpha));
        EXPECT_FLOAT_EQ(alpha, want);
    }
    m.Put<std::uint32_t>(0x50AF68, 2);
    m.Put<std::uint32_t>(0x5043E0, kTouchLabelsContext);
    m.Put<std::uint8_t>(kTouchLabelsContext + 0x100, 3);
    m.Put<std::uint8_t>(kTouchLabelsContext + 0x101, 2);
    m.Put<std::uint32_t>(kTouchLabelsContext + 0x20AC, kTouchLabelsPlayer);
    m.Put<float>(kTouchLabelsPlayer + 0x6C, 0.5f);
    alpha = 1.0f;
    ASSERT_TRUE(AdvanceTopScreenViewAlpha(m.Memory(), &alpha));
    // This memory state lowers the target to 0.72, so one step from 1 gives 1 - 0.28 * 0.2 =
    // 0.944.
    EXPECT_FLOAT_EQ(alpha, 1.0f + (0.72f - 1.0f) * 0.2f);
    m.Put<std::uint32_t>(kTouchLabelsContext + 0x20AC, 0x3000000);
    EXPECT_FALSE(AdvanceTopScreenViewAlpha(m.Memory(), &alpha));
    // A failed read must leave the alpha where the last good step put it.
    EXPECT_FLOAT_EQ(alpha, 1.0f + (0.72f - 1.0f) * 0.2f);
    EXPECT_FALSE(AdvanceTopScreenViewAlpha(m.Memory(), nullptr));
}

}  // namespace
}  // namespace TavroNativeGame
