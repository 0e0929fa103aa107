/*
 * Edits the guest's input frame before it is used, with small state structs carrying what must be
 * remembered between frames. START routing detects a fresh press, removes it from the frame and
 * latches a gesture until release; the version choice reveal likewise swallows input until A,
 * START and touch are all up. Both depend on being called with the same state frame after frame.
 */
#include "tavro_native/input/top_screen_start_routing.h"

namespace TavroNativeGame {
namespace {

using Quarrow::Input::Button;

void ClearGestures(TopScreenStartRoutingState& state) {
    state.open_gesture_consumed = false;
    state.close_gesture_consumed = false;
}

void ClearInput(NativeA32InputFrame& frame) {
    frame.buttons = 0;
    frame.circle_pad_x = 0;
    frame.circle_pad_y = 0;
    frame.touch_down = false;
}

}  // namespace

void ApplyTopScreenStartRouting(NativeA32InputFrame& frame, bool top_screen_interface, bool in_gameplay,
                                bool touch_input_enabled, bool enabled, TopScreenStartRoutingState& state) {
    if (!enabled) return;
    state.open_requested = false;
    // Read before start_held is overwritten, since a press counts only when the previous frame had
    // START up.
    const bool was_held = state.start_held;
    const bool held = Quarrow::Input::IsButtonHeld(frame, Button::Start);
    state.start_held = held;
    if (!top_screen_interface) {
        ClearGestures(state);
        return;
    }
    if (!state.open_gesture_consumed && !state.close_gesture_consumed) {
        // START already held when gameplay begins is no new press, so it reaches the guest and
        // opens nothing.
        if (in_gameplay && !touch_input_enabled && held && !was_held) {
            Quarrow::Input::SetButtonHeld(frame, Button::Start, false);
            state.open_requested = true;
            state.open_gesture_consumed = true;
            state.close_gesture_consumed = false;
        }
        return;
    }
    // With START down for frames 1 to 3, frame 1 sets the request, 2 and 3 only strip the button,
    // and frame 4 drops the latch so that a later press can open again.
    if (held) {
        Quarrow::Input::SetButtonHeld(frame, Button::Start, false);
    } else {
        ClearGestures(state);
    }
}

void ReleaseTopScreenStartRoutingLatch(bool start_held, TopScreenStartRoutingState& state) {
    if (start_held) return;
    state.start_held = false;
    ClearGestures(state);
}

void ObserveTopScreenStartRoutingPage(bool items_page_open, bool gear_page_open, bool map_page_open,
                                      TopScreenStartRoutingState& state) {
    // With no page open the last one is kept, so it survives closing the pause screen.
    if (!items_page_open && !gear_page_open && !map_page_open) return;
    state.last_page = items_page_open  ? NativeA32TopScreenPage::Items
                      : gear_page_open ? NativeA32TopScreenPage::Gear
                                       : NativeA32TopScreenPage::Map;
}

void MarkTopScreenStartOpenGestureConsumed(TopScreenStartRoutingState& state) {
    state.open_gesture_consumed = true;
    state.close_gesture_consumed = false;
}

void MarkTopScreenStartCloseGestureConsumed(TopScreenStartRoutingState& state) {
    state.close_gesture_consumed = true;
    state.open_gesture_consumed = false;
}

bool ApplyTopScreenVersionChoiceReveal(NativeA32InputFrame& frame, bool awaiting_reveal, bool prompting,
                                       TopScreenVersionChoiceRevealState& state) {
    // Sampled before any clearing below, which would otherwise hide the press being looked for.
    const bool active = Quarrow::Input::IsButtonHeld(frame, Button::A) ||
                        Quarrow::Input::IsButtonHeld(frame, Button::Start) || frame.touch_down;
    if (state.suppressing) {
        if (active) {
            ClearInput(frame);
        } else {
            state.suppressing = false;
            // The release frame is still blanked while the reveal is awaited, so stick input
            // cannot slip through.
            if (awaiting_reveal) ClearInput(frame);
        }
        return false;
    }
    if (awaiting_reveal) ClearInput(frame);
    if (!awaiting_reveal && !prompting) return false;
    if (!active) return false;
    // One press returns true once; holding it takes the suppressing branch until release.
    state.suppressing = true;
    return true;
}

}  // namespace TavroNativeGame
