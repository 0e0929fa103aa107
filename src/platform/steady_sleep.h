#pragma once

#include <chrono>

namespace tavro_platform {

// True when the monotonic clock behind std::chrono::steady_clock times sleeps to a microsecond or
// better (high-resolution kernel timers).
bool HighResolutionSleepAvailable();

// Sleeps until the steady clock reaches `deadline`. The deadline is absolute, so an interrupted sleep
// resumes without drifting. False when the system refuses the sleep.
bool SleepUntilSteadyTime(std::chrono::steady_clock::time_point deadline);

}  // namespace tavro_platform
