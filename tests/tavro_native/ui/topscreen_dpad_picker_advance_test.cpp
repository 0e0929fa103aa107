/*
 * Steps the D-pad picker one frame per call and checks its phases, assignments and sounds. Phase 1
 * runs by itself into phase 2, which waits for a button; an assignment passes through phase 3 to
 * phase 4, while closing or removing goes to 4 directly, and phase 4 ends in a full reset to 0.
 * The tests therefore start a picker in phase 1 and let it run idle into phase 2 before they press
 * anything.
 */
#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_dpad_picker.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kPickerA = 0x1, kRight = 0x10, kUp = 0x40, kDown = 0x80, kX = 0x400, kY = 0x800;

TopScreenDpadPickerState Opened(std::uint8_t source, std::array<std::uint8_t, 4> working, std::uint8_t age = 0) {
    TopScreenDpadPickerState picker;
    picker.phase = 1;
    picker.source = source;
    picker.working = working;
    picker.age = age;
    return picker;
}

// Advances with nothing pressed until the phase changes; returns the frames it took.
int FramesInPhase(TopScreenDpadPickerState& picker) {
    // The starting phase is saved because the call changes it in place. The limit of 100 frames
    // turns a phase that never ends by itself into -1 instead of a hang.
    const std::int32_t phase = picker.phase;
    for (int frame = 1; frame <= 100; ++frame) {
        // Passing the picker's own age back keeps an age change from closing it during the count.
        AdvanceTopScreenDpadPicker(picker, true, picker.age, 0);
        if (picker.phase != phase) return frame;
    }
    return -1;
}

TEST(TopScreenDpadPickerAdvance, PhasesLastEightTwelveAndSixFrames) {
    TopScreenDpadPickerState picker = Opened(9, {1, 2, 3, 4});
    EXPECT_EQ(FramesInPhase(picker), 8);
    ASSERT_EQ(picker.phase, 2);
    EXPECT_EQ(picker.frames, 0u);
    // Right is index 3, so chosen becomes 3 and the action being placed is the source, 9.
    auto result = AdvanceTopScreenDpadPicker(picker, true, 0, kRight);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.sound, 0x100048Du);
    ASSERT_EQ(picker.phase, 3);
    EXPECT_EQ(picker.chosen, 3);
    EXPECT_EQ(FramesInPhase(picker), 12);
    ASSERT_EQ(picker.phase, 4);
    EXPECT_EQ(FramesInPhase(picker), 6);
    EXPECT_EQ(picker.phase, 0);
    // Direction 0 is a real choice, Up, so "none chosen" has to be -1.
    EXPECT_EQ(picker.chosen, -1);
    EXPECT_EQ(picker.holdX, -1);
    EXPECT_EQ(picker.working, (std::array<std::uint8_t, 4>{}));  // closing resets it whole

    // A or B in the open phase closes without a change; Y asks for the view.
    picker = Opened(9, {1, 2, 3, 4});
    FramesInPhase(picker);
    result = AdvanceTopScreenDpadPicker(picker, true, 0, kY);
    EXPECT_TRUE(result.view);
    EXPECT_EQ(picker.phase, 2);
    // Nothing was assigned, so phase 3 is skipped.
    result = AdvanceTopScreenDpadPicker(picker, true, 0, kPickerA);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.sound, 0x1000496u);
    EXPECT_EQ(picker.phase, 4);
}

TEST(TopScreenDpadPickerAdvance, AssigningSwapsWithTheHolderAndAgainRemoves) {
    const struct {
        std::array<std::uint8_t, 4> working;
        std::uint32_t press;
        std::array<std::uint8_t, 4> expected;
        std::int32_t phase;
        std::uint32_t sound;
    } cases[] = {
        {{1, 2, 3, 4}, kUp, {9, 2, 3, 4}, 3, 0x100048D},    // free direction
        {{1, 9, 3, 4}, kUp, {9, 1, 3, 4}, 3, 0x100048D},    // Down held it: Down gets Up's old action
        {{9, 2, 3, 4}, kUp, {0, 2, 3, 4}, 4, 0x100048F},    // already there: removed
        {{1, 2, 3, 4}, kUp | kDown, {9, 2, 3, 4}, 3, 0x100048D},  // Up wins over Down
    };
    for (const auto& c : cases) {
        TopScreenDpadPickerState picker = Opened(9, c.working);
        FramesInPhase(picker);
        const auto result = AdvanceTopScreenDpadPicker(picker, true, 0, c.press);
        EXPECT_TRUE(result.changed);
        EXPECT_EQ(picker.working, c.expected);
        EXPECT_EQ(picker.phase, c.phase);
        EXPECT_EQ(result.sound, c.sound);
    }
}

TEST(TopScreenDpadPickerAdvance, HoldingXFortyFiveFramesClearsOnce) {
    TopScreenDpadPickerState picker = Opened(9, {1, 2, 3, 4});
    FramesInPhase(picker);
    int clears = 0;
    // 120 frames leave room for a second span of 45, which would end at frame 90, so a count that
    // restarted while X stayed down would show as two clears.
    for (int frame = 1; frame <= 120; ++frame) {
        const auto result = AdvanceTopScreenDpadPicker(picker, true, 0, kX);
        if (result.changed) {
            ++clears;
            EXPECT_EQ(frame, 45);
            EXPECT_EQ(result.sound, 0x1000496u);
        }
    }
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(picker.working, (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(picker.phase, 2);
    // Released and held again: the count starts over.
    picker.working = {1, 1, 1, 1};
    // One frame without X is what rearms the hold. After it 44 frames change nothing and the 45th
    // clears.
    AdvanceTopScreenDpadPicker(picker, true, 0, 0);
    for (int frame = 1; frame < 45; ++frame) EXPECT_FALSE(AdvanceTopScreenDpadPicker(picker, true, 0, kX).changed);
    EXPECT_TRUE(AdvanceTopScreenDpadPicker(picker, true, 0, kX).changed);
}

TEST(TopScreenDpadPickerAdvance, ClosesWhenThePageLeavesOrTheAgeChanges) {
    for (const bool pageGone : {true, false}) {
        TopScreenDpadPickerState picker = Opened(2, {1, 2, 3, 4}, 1);
        picker.fromGear = true;
        FramesInPhase(picker);
        // Each pass has one cause only: either the page is gone and the age still matches 1, or
        // the page stays and the age is 0. Both reach phase 0 in this single call, without the six
        // frames of phase 4.
        AdvanceTopScreenDpadPicker(picker, !pageGone, pageGone ? 1 : 0, 0);
        EXPECT_EQ(picker.phase, 0);
        EXPECT_FALSE(picker.fromGear);
        EXPECT_EQ(picker.age, 0);
    }
}

}  // namespace
}  // namespace TavroNativeGame
