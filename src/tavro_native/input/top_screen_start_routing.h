#pragma once

// START on the top-screen interface (opening and closing the pause pages) and the input hold while the
// version choice is revealed.

#include "tavro_native/input/native_a32_input_frame.h"
#include "tavro_native/input/native_a32_top_screen_page.h"

namespace TavroNativeGame {

struct TopScreenStartRoutingState {
    bool start_held = false;
    bool open_requested = false;  // open the pause screen at last_page
    bool open_gesture_consumed = false;
    bool close_gesture_consumed = false;
    // The page the pause screen opens at; items until a page was seen, so the first START opens a page.
    NativeA32TopScreenPage last_page = NativeA32TopScreenPage::Items;
};

// In top-screen gameplay without touch input the first START press is taken from the guest and asks
// for the pause screen; START stays removed until it is released.

void ApplyTopScreenStartRouting(NativeA32InputFrame& frame, bool top_screen_interface, bool in_gameplay,
                                bool touch_input_enabled, bool enabled, TopScreenStartRoutingState& state);
void ReleaseTopScreenStartRoutingLatch(bool start_held, TopScreenStartRoutingState& state);
void ObserveTopScreenStartRoutingPage(bool items_page_open, bool gear_page_open, bool map_page_open,
                                      TopScreenStartRoutingState& state);
void MarkTopScreenStartOpenGestureConsumed(TopScreenStartRoutingState& state);
void MarkTopScreenStartCloseGestureConsumed(TopScreenStartRoutingState& state);

struct TopScreenVersionChoiceRevealState {
    bool suppressing = false;
};

// True when the version choice must be revealed now.
bool ApplyTopScreenVersionChoiceReveal(NativeA32InputFrame& frame, bool awaiting_reveal, bool prompting,
                                       TopScreenVersionChoiceRevealState& state);

}  // namespace TavroNativeGame
