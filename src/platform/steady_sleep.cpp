/*
 * Sleeps on the monotonic clock until an absolute time, so a signal that cuts a sleep short only
 * sends the loop back to wait for the same target.
 */
#include "platform/steady_sleep.h"

#include <cerrno>
#include <time.h>

namespace tavro_platform {

// libstdc++'s steady_clock reads CLOCK_MONOTONIC, so its time points are that clock's absolute times.

bool HighResolutionSleepAvailable() {
    timespec resolution {};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
    return resolution.tv_sec == 0 && resolution.tv_nsec <= 1000;
}

bool SleepUntilSteadyTime(std::chrono::steady_clock::time_point deadline) {
    const std::chrono::nanoseconds since_epoch = deadline.time_since_epoch();
    // The epoch or anything before it has passed already, and clock_nanosleep refuses a negative
    // tv_sec.
    if (since_epoch.count() <= 0) return true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    timespec target {};
    target.tv_sec = static_cast<time_t>(seconds.count());
    target.tv_nsec = static_cast<long>((since_epoch - seconds).count());
    for (;;) {
        const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr);
        if (result == 0) return true;
        // The error number is the return value itself; errno is not set.
        if (result != EINTR) return false;
    }
}

}  // namespace tavro_platform
