#pragma once

namespace Fast {

// One key press as the window saw it go down: its set-1 scan code, and whether a Shift key was held
// then (a chord let go before the next frame keeps its Shift).
struct WindowKeyPress {
    int key = 0;
    bool shiftHeld = false;

    friend bool operator==(const WindowKeyPress&, const WindowKeyPress&) = default;
};

}  // namespace Fast
