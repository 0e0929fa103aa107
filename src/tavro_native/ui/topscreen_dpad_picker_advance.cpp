// The D-pad picker's frame step: opening, choosing a direction, the assignment and closing phases.

#include "tavro_native/ui/topscreen_dpad_picker.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kA = 0x1, kB = 0x2, kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80, kX = 0x400,
                        kY = 0x800;
constexpr std::uint32_t kCloseSound = 0x1000496;
constexpr std::uint32_t kAssignSound = 0x100048D;
constexpr std::uint32_t kRemoveSound = 0x100048F;
// X held this long clears every direction.
constexpr std::int32_t kClearHold = 44;

}  // namespace

// Phases 1, 3 and 4 run on frame counts alone; buttons act in phase 2. The caller should take
// working when changed is set, because closing wipes the whole picker.
TopScreenDpadPickerResult AdvanceTopScreenDpadPicker(TopScreenDpadPickerState& picker, bool pageShown,
                                                     std::uint8_t age, std::uint32_t held) {
    TopScreenDpadPickerResult result;
    if (!pageShown || age != picker.age) {
        picker = {};
        return result;
    }
    if (picker.phase == 0) return result;
    const std::uint32_t previous = picker.lastButtons;
    // Stored in the timed phases too, so a button held down since the opening is not seen as newly
    // pressed once phase 2 begins.
    picker.lastButtons = held;
    ++picker.frames;
    ++picker.frameCounter;
    switch (picker.phase) {
    case 1:
        if (picker.frames >= 8) {
            picker.phase = 2;
            picker.frames = 0;
        }
        return result;
    case 3:
        if (picker.frames >= 12) {
            picker.phase = 4;
            picker.frames = 0;
        }
        return result;
    case 4:
        if (picker.frames >= 6) picker = {};
        return result;
    case 2: break;
    default: return result;
    }

    const std::uint32_t pressed = held & ~previous;
    if ((held & kX) != 0) {
        // Counting starts at 0 on a fresh press and fires on the 44th frame after it. An X already
        // held when phase 2 begins does not count, and -2 blocks a second clear until X is
        // released.
        if (picker.holdX >= 0) {
            if (++picker.holdX >= kClearHold) {
                picker.working = {};
                picker.holdX = -2;
                result.changed = true;
                result.sound = kCloseSound;
            }
        } else if (picker.holdX == -1 && (previous & kX) == 0) {
            picker.holdX = 0;
        }
    } else {
        picker.holdX = -1;
    }
    // Hides the negative markers of holdX from the drawing code, which reads an unsigned count.
    picker.holdFrames = picker.holdX > 0 ? static_cast<std::uint32_t>(picker.holdX) : 0;

    // Same order as working. If several directions are pressed at once, the first in this order
    // wins, since handling one returns.
    constexpr std::uint32_t kDirections[4] = {kUp, kDown, kLeft, kRight};
    for (std::int32_t d = 0; d < 4; ++d) {
        if ((pressed & kDirections[d]) == 0) continue;
        const auto slot = static_cast<std::size_t>(d);
        picker.chosen = d;
        picker.frames = 0;
        result.changed = true;
        if (picker.working[slot] == picker.source) {
            picker.working[slot] = 0;
            // Pressing the direction that already has the action removes it. With no direction
            // chosen, the window closes without the fly-out.
            picker.chosen = -1;
            picker.phase = 4;
            result.sound = kRemoveSound;
            return result;
        }
        // Taking the action from another direction hands that one this direction's old action.
        for (std::size_t k = 0; k < 4; ++k) {
            // With action 7 on left and 4 on up, pressing up leaves 7 on up and 4 on left, so the
            // action does not end up on two directions.
            if (k != slot && picker.working[k] == picker.source) {
                picker.working[k] = picker.working[slot];
                break;
            }
        }
        picker.working[slot] = picker.source;
        picker.phase = 3;
        result.sound = kAssignSound;
        return result;
    }
    // Closing takes precedence over Y when both are pressed on the same frame.
    if ((pressed & (kA | kB)) != 0) {
        picker.phase = 4;
        picker.frames = 0;
        result.sound = kCloseSound;
    } else if ((pressed & kY) != 0) {
        result.view = true;
    }
    return result;
}

}  // namespace TavroNativeGame
