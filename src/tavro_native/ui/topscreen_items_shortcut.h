#pragma once

// The items-page shortcut column (four entries with a highlight) and the hold rings drawn around a
// cursor while a button is held.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tavro_native/ui/topscreen_items_hint.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

// The shortcut column as the wide items runtime keeps it; the fields here are the ones the overlay
// reads.
struct TopScreenItemsShortcutState {
    std::array<std::uint8_t, 4> order{0, 1, 2, 3};  // a permutation of the entries, else identity
    std::int32_t hovered = -1;
    std::int32_t selected = -1;
    std::int32_t previousSelected = -1;
    std::uint32_t selectionFrames = 0;  // since the selection (or the previous one's release)
    std::uint32_t hoverFrames = 0;
    std::array<float, 2> animatedY{};  // the selected and the previously selected entry
    bool suppressHover = false;
    std::uint32_t holdFrames = 0;
    std::uint32_t frameCounter = 0;
};

struct TopScreenItemsShortcutDrawState {
    std::uint8_t visible = 0;
    std::uint8_t dimmed = 0;
    std::uint8_t kind8Active = 0;
    std::uint8_t kind8Available = 0;
    std::uint8_t kind2Item = 255;
    std::uint8_t kind8Item = 255;
};

struct TopScreenHoldCursorQuad {
    std::array<tavro::ui::UiQuadVertex, 4> corners{};  // outer a0, outer a1, inner a0, inner a1
    tavro::ui::UiColor color;
};

struct TopScreenDpadPickerHoldCursor {
    std::array<TopScreenHoldCursorQuad, 48> quads{};
    std::uint32_t count = 0;
    float centerX = 0.0f;
    float centerY = 0.0f;
    float scale = 1.0f;
};

// The entry order actually drawn: the state's order when it is a permutation of 0-3, else identity.
std::array<std::uint8_t, 4> TopScreenItemsShortcutOrder(const TopScreenItemsShortcutState& state);

std::size_t AppendTopScreenItemsShortcutPresentation(const TopScreenItemsShortcutState& state,
                                                     const TopScreenItemsShortcutDrawState& draw,
                                                     const tavro::ui::UiTextureIdentity& items,
                                                     const tavro::ui::UiTextureIdentity& aux,
                                                     std::vector<tavro::ui::UiPrimitive>& out);

// 24 background segments, then one per whole 1/24 of progress and a partial one for the remainder.
TopScreenDpadPickerHoldCursor BuildTopScreenDpadPickerHoldCursor(float centerX, float centerY, float progress);
TopScreenDpadPickerHoldCursor BuildTopScreenItemsShortcutHoldCursor(const TopScreenItemsShortcutState& state,
                                                                    const TopScreenItemsHintCursorBounds& bounds);
std::size_t AppendTopScreenItemsShortcutHoldPresentation(const TopScreenDpadPickerHoldCursor& cursor,
                                                         const tavro::ui::UiTextureIdentity& texture,
                                                         std::vector<tavro::ui::UiPrimitive>& out);

}  // namespace TavroNativeGame
