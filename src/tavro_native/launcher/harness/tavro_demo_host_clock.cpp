/*
 * Keeps one clock for the whole process in a function-local static, built from the defaults on
 * first use; installing replaces its content in place, so a reference from ActiveDemoHostClock
 * shows the new clock afterwards.
 */
#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"

#include <thread>
#include <utility>

namespace {

DemoHostClock& ClockSlot() {
    static DemoHostClock clock = DefaultDemoHostClock();
    return clock;
}

}  // namespace

DemoHostClock DefaultDemoHostClock() {
    DemoHostClock clock;
    clock.steadyNanoseconds = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    clock.sleep = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); };
    return clock;
}

const DemoHostClock& ActiveDemoHostClock() { return ClockSlot(); }

DemoHostClock InstallDemoHostClock(DemoHostClock clock) {
    const DemoHostClock defaults = DefaultDemoHostClock();
    // Calling an empty std::function throws, so gaps are filled before the swap: a clock with only
    // sleep set still reads the real steady clock.
    if (!clock.steadyNanoseconds) clock.steadyNanoseconds = defaults.steadyNanoseconds;
    if (!clock.sleep) clock.sleep = defaults.sleep;
    return std::exchange(ClockSlot(), std::move(clock));
}
