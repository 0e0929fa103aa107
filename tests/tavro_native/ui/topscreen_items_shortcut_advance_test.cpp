/*
 * Steps the shortcut rows' state machine one frame at a time and checks cursor moves, holds, grabs
 * and swaps. Rows plays the caller's part: it keeps state and input between frames and copies a
 * reported move back into the input. Pressing and releasing A early grabs a row, and doing so on a
 * second row starts the swap, so results depend on the exact number of Frame calls.
 */
#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_items_shortcut.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kShortcutA = 0x1, kB = 0x2, kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80;

struct Rows {
    TopScreenItemsShortcutState state;
    TopScreenItemsShortcutInput input;

    Rows() {
        input.active = true;
        input.rowEnabled = {true, true, true, true};
    }
    // One frame; the title's cursor follows the result as the runtime writes it back.
    TopScreenItemsShortcutResult Frame(std::uint32_t dpad = 0, std::uint32_t trigger = 0, std::uint32_t held = 0) {
        input.dpad = dpad;
        input.trigger = trigger;
        input.held = held;
        const TopScreenItemsShortcutResult r = AdvanceTopScreenItemsShortcuts(state, input);
        // Without this copy the next frame would find the title's cursor away from the selected
        // row and leave the rows.
        if (r.moved) {
            input.column = r.column;
            input.row = r.row;
        }
        // A touch lasts for one frame. Left in place, it would count as a new touch on every later
        // frame.
        input.touchRow = -1;
        return r;
    }
    void EnterAt(std::uint32_t row) {
        input.column = 0;
        input.row = row;
        input.touchRow = static_cast<std::int32_t>(row);
        Frame();
    }
};

TEST(TopScreenItemsShortcuts, EnteringMovingAndLeavingTheRows) {
    Rows rows;
    rows.input.column = 5;
    rows.input.row = 3;
    auto r = rows.Frame(kRight);
    EXPECT_TRUE(r.moved && r.drawGridItem);
    EXPECT_EQ(r.sound, 1u);
    // 0xF0 covers the four direction bits, so the title does not act on the press that entered the
    // rows. A move between rows clears 0xC0, up and down alone.
    EXPECT_EQ(r.clearDpad, 0xF0u);
    EXPECT_EQ(rows.state.selectedRow, 3);
    EXPECT_EQ(rows.state.hovered, 3);
    r = rows.Frame(kDown);  // wraps
    EXPECT_EQ(rows.state.selectedRow, 0);
    EXPECT_EQ(r.row, 0u);
    EXPECT_EQ(r.clearDpad, 0xC0u);
    r = rows.Frame(kUp);
    EXPECT_EQ(rows.state.selectedRow, 3);
    r = rows.Frame(kUp | kDown);  // both cancel out
    EXPECT_FALSE(r.moved);
    r = rows.Frame(kRight);
    // The left flag means that the rows were exited, not that D-pad left was pressed. Right leads
    // back to the grid at column 5, in the row that was selected.
    EXPECT_TRUE(r.left && r.moved);
    EXPECT_EQ(r.column, 5u);
    EXPECT_EQ(r.row, 3u);
    EXPECT_EQ(rows.state.selectedRow, -1);

    // The page closing or the title's cursor moving away also leaves.
    rows.EnterAt(1);
    rows.input.active = false;
    EXPECT_TRUE(rows.Frame().left);
    rows.input.active = true;
    rows.EnterAt(1);
    // Changing the input row without a reported move imitates the title moving its own cursor
    // while row 1 is selected.
    rows.input.row = 2;
    EXPECT_TRUE(rows.Frame().left);
    EXPECT_EQ(rows.state.selectedRow, -1);
}

TEST(TopScreenItemsShortcuts, AFifteenFrameHoldOpensThePickerOnlyOnAnEnabledRow) {
    for (const bool enabled : {true, false}) {
        Rows rows;
        rows.input.rowEnabled[2] = enabled;
        rows.EnterAt(2);
        // Touching the selected row presses A there; the hold starts with it.
        auto r = rows.Frame(0, kShortcutA, kShortcutA);
        EXPECT_EQ(rows.state.holdFrames, 0);
        // The press is frame 1 with holdFrames at 0, the loop covers frames 2 to 14, and the call
        // after it is frame 15.
        for (int frame = 2; frame < 15; ++frame) {
            r = rows.Frame(0, 0, kShortcutA);
            ASSERT_EQ(r.pickerAction, 0u) << frame;
        }
        r = rows.Frame(0, 0, kShortcutA);
        EXPECT_EQ(r.pickerAction, enabled ? 2u : 0u);  // velluna sits on the third unreordered row
        EXPECT_EQ(rows.state.holdFrames, -1);
        // The finished hold is used up even on a disabled row, so it does not turn into a grab.
        EXPECT_EQ(rows.state.grabbedRow, -1);
    }
}

TEST(TopScreenItemsShortcuts, AShortPressGrabsAndASecondRowSwapsInSixSteps) {
    Rows rows;
    rows.state.order = {0, 1, 2, 3};
    rows.EnterAt(0);
    rows.Frame(0, kShortcutA, kShortcutA);
    auto r = rows.Frame(0, 0, 0);  // released before the hold: grabbed
    EXPECT_EQ(r.sound, 2u);
    EXPECT_EQ(rows.state.grabbedRow, 0);
    EXPECT_EQ(rows.state.selected, 0);
    rows.Frame(kDown);
    rows.Frame(kDown);
    EXPECT_EQ(rows.state.selectedRow, 2);
    rows.Frame(0, kShortcutA, kShortcutA);
    r = rows.Frame(0, 0, 0);
    EXPECT_EQ(rows.state.swapTarget, 2);
    EXPECT_EQ(rows.state.swapStep, 0);
    int swaps = 0;
    // Frames 0 to 5 animate, and frame 6 exchanges entries 0 and 2, turning {0, 1, 2, 3} into {2,
    // 1, 0, 3}. The frames after it show that the swap happens once.
    for (int frame = 0; frame < 10; ++frame) {
        r = rows.Frame();
        if (r.swapped) {
            ++swaps;
            EXPECT_EQ(frame, 6);
            EXPECT_EQ(r.clearTrigger, 0xF03u);
        }
    }
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(rows.state.order, (std::array<std::uint8_t, 4>{2, 1, 0, 3}));
    EXPECT_TRUE(rows.state.orderChanged);
    EXPECT_EQ(rows.state.swapStep, -1);
    // Six halvings with truncation: 7, 55, 79, 91, 97, 100, 101 (it stops short of 103).
    EXPECT_EQ(rows.state.animY0, 101);
    EXPECT_EQ(ResolveTopScreenItemsShortcutAction(rows.state.order, 0), 2u);

    // B drops a grab.
    rows.Frame(0, kShortcutA, kShortcutA);
    rows.Frame();
    EXPECT_GE(rows.state.grabbedRow, 0);
    r = rows.Frame(0, kB);
    EXPECT_EQ(r.sound, 3u);
    EXPECT_EQ(rows.state.grabbedRow, -1);
}

TEST(TopScreenItemsShortcuts, AnInvalidOrderReadsAsTheIdentity) {
    // Used as given, row 1 would name entry 0. The repeated 0 makes the order invalid, so row 1
    // reads as entry 1 and gives action 1.
    EXPECT_EQ(ResolveTopScreenItemsShortcutAction({0, 0, 1, 2}, 1), 1u);
    EXPECT_EQ(ResolveTopScreenItemsShortcutAction({3, 2, 1, 0}, 0), 8u);
    EXPECT_EQ(ResolveTopScreenItemsShortcutAction({3, 2, 1, 0}, 9), 8u);
}

}  // namespace
}  // namespace TavroNativeGame
