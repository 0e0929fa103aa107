#pragma once

#include <cstdint>

namespace Fast {

// The clock and the sleep the pacing runs on; times and durations in 100-nanosecond units.
struct FramePacingClock {
    uint64_t (*Now)();
    void (*SleepFor)(uint64_t duration);
};

// SDL's performance counter, and an absolute sleep on the monotonic clock.
FramePacingClock SystemFramePacingClock();

// Waits until the frame after `anchor` is due at `targetFps` (> 0): sleeps until 1.5 ms before the
// deadline when more than that is left, then spins. Returns the next anchor: the deadline while
// the sleep woke in time (overshoot under 1 ms), so the cadence stays on a fixed grid; otherwise
// (a late frame, a short wait, an overshoot) the current time, which restarts the grid.
uint64_t PaceFrame(uint64_t anchor, int32_t targetFps, const FramePacingClock& clock);

}  // namespace Fast
