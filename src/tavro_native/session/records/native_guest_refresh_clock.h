#pragma once

// The guest clock's schedule, carried from refresh to refresh, with its late-deadline statistics.

#include <cstdint>

namespace TavroA32Window {

struct NativeGuestRefreshClock {
    std::uint64_t nextVblankTick = 0;       // the system tick of this refresh's VBlank
    std::uint64_t vblankTickRemainder = 0;  // 0 to 59: the carry of the tick division
    std::uint64_t lateVblankDeadlines = 0;
    std::uint64_t maxVblankOvershootTicks = 0;
};

}  // namespace TavroA32Window
