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

// The shortcut column as the wide items runtime keeps it. The frame step works on the row fields
// below the overlay's; after each step it mirrors them into the overlay's fields (hovered = the row
// with the cursor, selected = the grabbed row, previousSelected = its swap partner, selectionFrames =
// the swap step or 7 when idle, animatedY = the two swap positions).
struct TopScreenItemsShortcutState {
    std::array<std::uint8_t, 4> order{0, 1, 2, 3};  // a permutation of the entries, else identity
    std::int32_t hovered = -1;
    std::int32_t selected = -1;
    std::int32_t previousSelected = -1;
    std::uint32_t selectionFrames = 0;  // since the selection (or the previous one's release)
    std::uint32_t hoverFrames = 0;
    std::array<float, 2> animatedY{};  // the selected and the previously selected entry
    bool suppressHover = false;
    std::int32_t holdFrames = -1;  // A held on the cursor's row; -1 not counting
    std::uint32_t frameCounter = 0;
    std::int32_t selectedRow = -1;  // the row with the shortcut cursor
    std::int32_t grabbedRow = -1;   // picked up for reordering
    std::int32_t swapTarget = -1;
    std::int32_t swapStep = -1;  // -1 idle
    std::int32_t animY0 = 0;
    std::int32_t animY1 = 0;
    std::uint32_t grabFrames = 0;
    bool orderChanged = false;
};

// What the title's words say for one step of the rows.
struct TopScreenItemsShortcutInput {
    bool active = false;  // the Items page is shown
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint32_t dpad = 0;
    std::uint32_t trigger = 0;
    std::uint32_t held = 0;
    std::array<bool, 4> rowEnabled{};  // by displayed row
    std::int32_t touchRow = -1;
};

struct TopScreenItemsShortcutResult {
    std::uint32_t clearDpad = 0;
    std::uint32_t clearTrigger = 0;
    bool drawGridItem = false;
    bool left = false;
    bool moved = false;
    bool swapped = false;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint8_t pickerAction = 0;  // a TopScreenDpadAction; 0 none
    std::uint32_t sound = 0;        // 0 none, 1 move, 2 grab, 3 cancel
};

// The action of displayed row `row` under `order` (an invalid order counts as 0, 1, 2, 3).
std::uint8_t ResolveTopScreenItemsShortcutAction(const std::array<std::uint8_t, 4>& order, std::uint32_t row);
TopScreenItemsShortcutResult AdvanceTopScreenItemsShortcuts(TopScreenItemsShortcutState& state,
                                                            const TopScreenItemsShortcutInput& input);

struct TopScreenItemsShortcutDrawState {
    std::uint8_t visible = 0;
    std::uint8_t dimmed = 0;
    std::uint8_t kind8Active = 0;
    std::uint8_t kind8Available = 0;
    std::uint8_t kind2Item = 255;
    std::uint8_t kind8Item = 255;
    // What the runtime read from the title; the bytes above are drawn from these.
    bool rowsVisible = false;
    bool secondRowsPage = false;  // the word at 0x506730 is above 1
    bool child = false;
    bool bootsOwned = false;
    std::uint8_t vellunaItem = 255;  // 7 or 8 while the instrument sits in an item slot
    std::uint8_t bootsItem = 68;     // the equipped boots, 68 for the default pair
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
