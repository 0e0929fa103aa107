// The shortcut rows' frame step: entering and leaving the rows, moving the cursor, the A hold that
// opens the picker, grabbing a row and the six-step swap that reorders the rows.

#include "tavro_native/ui/topscreen_items_shortcut.h"

namespace TavroNativeGame {
namespace {

// The literal masks below combine these bits: 0xF0 is all four directions, 0xC0 is up and down,
// 0x30 is left and right.
constexpr std::uint32_t kA = 0x1, kB = 0x2, kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80;
// minimap_toggle, view, velluna, all_boots_toggle in their unreordered order.
constexpr std::uint8_t kRowActions[4] = {9, 1, 2, 8};
constexpr std::int32_t kHoldToOpen = 14;

std::int32_t RowY(std::int32_t row) { return row * 48 + 7; }

// C++ remainders keep the sign, so -1 % 4 is -1; adding 4 and reducing again gives row 3. Row 4
// wraps to 0.
std::int32_t Wrap(std::int32_t row) { return ((row % 4) + 4) % 4; }

// Drops the cursor, grab, hold and swap but keeps the player's order and the flash counter, which
// must outlive a visit to the rows.
void ResetRows(TopScreenItemsShortcutState& state) {
    const std::array<std::uint8_t, 4> order = state.order;
    const std::uint32_t frameCounter = state.frameCounter;
    state = {};
    state.order = order;
    state.frameCounter = frameCounter;
}

void Mirror(TopScreenItemsShortcutState& state) {
    state.hovered = state.selectedRow;
    state.selected = state.grabbedRow;
    state.previousSelected = state.swapTarget;
    // An idle step of -1 has to become 7 here, as the drawing and hold-ring code treat values of 7
    // and above as no swap running.
    state.selectionFrames = state.swapStep >= 0 ? static_cast<std::uint32_t>(state.swapStep) : 7;
    state.animatedY = {static_cast<float>(state.animY0), static_cast<float>(state.animY1)};
}

// Runs one frame, in order: page inactive, cursor moved away, entry, running swap, then the A and
// B buttons and movement. The result starts with the input's column and row, so an early return
// leaves the title's cursor where it is.
TopScreenItemsShortcutResult Step(TopScreenItemsShortcutState& state, const TopScreenItemsShortcutInput& input) {
    TopScreenItemsShortcutResult result;
    result.column = input.column;
    result.row = input.row;
    // Up and down together cancel out, just like neither.
    const std::int32_t dy = ((input.dpad & kDown) != 0) == ((input.dpad & kUp) != 0) ? 0
                            : (input.dpad & kDown) != 0                              ? 1
                                                                                     : -1;
    if (!input.active) {
        result.left = state.selectedRow >= 0;
        ResetRows(state);
        return result;
    }
    std::int32_t pos = state.selectedRow;
    // Falls through after the reset, so the same input can enter the rows again in this frame.
    if (pos >= 0 && (input.column != 0 || input.row != static_cast<std::uint32_t>(pos))) {
        // The title moved its cursor elsewhere.
        result.left = true;
        ResetRows(state);
        pos = -1;
    }
    if (pos < 0) {
        const bool enter = (input.column == 5 && (input.dpad & kRight) != 0) ||
                           (input.column == 0 && (input.dpad & kLeft) != 0) || input.touchRow >= 0;
        if (!enter) return result;
        // A touch names the row directly. Otherwise the current row is used, shifted by any
        // vertical press: row 0 with up enters at row 3.
        const std::int32_t row =
            Wrap(input.touchRow >= 0 ? input.touchRow : static_cast<std::int32_t>(input.row) + dy);
        state.selectedRow = row;
        state.holdFrames = -1;
        state.orderChanged = false;
        result.moved = true;
        result.drawGridItem = true;
        result.column = 0;
        result.row = static_cast<std::uint32_t>(row);
        result.sound = 1;
        result.clearDpad = 0xF0;
        return result;
    }
    if (state.swapStep >= 0) {
        result.clearDpad = 0xF0;
        result.clearTrigger = 0xF03;
        // Each frame halves the remaining distance in integers. From row 0 to row 1 the first
        // value goes 7, 31, 43, 49, 52, 53, 54; the other goes from 55 down to 8. The last unit
        // disappears when the rows return to their resting positions.
        if (state.swapStep <= 5) {
            state.animY0 += (RowY(state.swapTarget) - state.animY0) / 2;
            state.animY1 += (RowY(state.grabbedRow) - state.animY1) / 2;
            ++state.swapStep;
        } else if (state.swapStep == 6) {
            // The order changes only after the slide, since the icons are drawn from their old
            // rows until then. Both indices are needed here, so the grab is cleared afterwards.
            std::swap(state.order[static_cast<std::size_t>(state.grabbedRow)],
                      state.order[static_cast<std::size_t>(state.swapTarget)]);
            state.grabbedRow = -1;
            state.orderChanged = true;
            result.swapped = true;
            state.swapStep = 7;
        } else {
            state.swapTarget = -1;
            state.swapStep = -1;
        }
        return result;
    }

    result.clearTrigger = 0xC01;
    if (state.grabbedRow >= 0) {
        ++state.grabFrames;
        result.clearTrigger = 0xF01;
        if ((input.trigger & kB) != 0) {
            state.grabbedRow = -1;
            state.holdFrames = -1;
            result.clearTrigger = 0xF03;
            result.sound = 3;
        }
    }
    bool rowStep = false;  // true: step 8 (moving a grab), false: step 7
    const bool grabbed = state.grabbedRow >= 0;
    // The hold counter is -1 when idle, 0 on the frame A is pressed, and rises while A stays down
    // with nothing grabbed. Letting go before 14 counts as a short press, which grabs, drops or
    // swaps.
    if (state.holdFrames < 0) {
        if ((input.trigger & kA) != 0) state.holdFrames = 0;
        rowStep = grabbed;
    } else if ((input.held & kA) != 0) {
        if (grabbed) {
            rowStep = true;
        } else if (++state.holdFrames >= kHoldToOpen) {
            // Stopping the count means the picker opens once per press and the later release does
            // not grab the row. A disabled row uses up the hold without an action.
            state.holdFrames = -1;
            if (input.rowEnabled[static_cast<std::size_t>(pos)]) {
                result.pickerAction = ResolveTopScreenItemsShortcutAction(state.order, static_cast<std::uint32_t>(pos));
            }
            return result;
        }
    } else {
        state.holdFrames = -1;
        if (!grabbed) {
            state.grabbedRow = pos;
            state.grabFrames = 0;
            result.sound = 2;
            rowStep = true;
        } else if (state.grabbedRow == pos) {
            state.grabbedRow = -1;
            result.sound = 3;
        } else {
            state.swapTarget = pos;
            // Seeded at the resting positions because the mirror passes them to the drawing code
            // this very frame, before the first slide step.
            state.animY0 = RowY(state.grabbedRow);
            state.animY1 = RowY(pos);
            state.swapStep = 0;
            result.sound = 2;
            rowStep = true;
        }
    }

    std::uint32_t stepMask = 0xF0;
    // With nothing carried, left or right leaves the rows, and right wins if both are down. While
    // a row is carried they are only cleared, so it cannot be taken out of the column.
    if (!rowStep) {
        if ((input.dpad & (kLeft | kRight)) != 0) {
            result.column = (input.dpad & kRight) != 0 ? 5 : 0;
            result.row = static_cast<std::uint32_t>(pos);
            result.left = true;
            result.moved = true;
            result.clearDpad = 0xC0;
            ResetRows(state);
            return result;
        }
        stepMask = 0xC0;
    } else {
        result.clearDpad = 0x30;
    }
    std::int32_t row = 0;
    // A touch on another row beats the direction keys; a touch on the current row is ignored and
    // the keys still count.
    if (input.touchRow >= 0 && input.touchRow != pos) {
        row = Wrap(input.touchRow);
    } else {
        if (dy == 0) return result;
        row = Wrap(pos + dy);
        result.clearDpad = stepMask;
    }
    state.selectedRow = row;
    // Time held on the old row must not count towards opening the picker on the new one.
    state.holdFrames = -1;
    state.orderChanged = false;
    result.moved = true;
    result.column = 0;
    result.row = static_cast<std::uint32_t>(row);
    result.sound = 1;
    return result;
}

}  // namespace

std::uint8_t ResolveTopScreenItemsShortcutAction(const std::array<std::uint8_t, 4>& order, std::uint32_t row) {
    // Wraps the order in a temporary state to share the validity check; this relies on order being
    // the first member. With {3, 0, 1, 2}, row 0 gives entry 3 and so action 8. A row above 3 is
    // treated as row 0.
    const std::array<std::uint8_t, 4> valid = TopScreenItemsShortcutOrder(TopScreenItemsShortcutState{order});
    return kRowActions[valid[row < 4 ? row : 0]];
}

// Mirrors after every step, including those that return early, so the drawing fields cannot lag
// behind the row fields.
TopScreenItemsShortcutResult AdvanceTopScreenItemsShortcuts(TopScreenItemsShortcutState& state,
                                                            const TopScreenItemsShortcutInput& input) {
    const TopScreenItemsShortcutResult result = Step(state, input);
    Mirror(state);
    return result;
}

}  // namespace TavroNativeGame
