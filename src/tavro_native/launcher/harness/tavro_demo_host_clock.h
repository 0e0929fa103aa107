#pragma once

// The time sources of the host context and the host frame timing: the steady clock, the sleep and
// the launch marker's lifetime. The program keeps the defaults; tests install their own so they need
// no wall time.

#include <chrono>
#include <cstdint>
#include <functional>

struct DemoHostClock {
    std::function<std::int64_t()> steadyNanoseconds;              // steady-clock reading
    std::function<void(std::chrono::nanoseconds)> sleep;           // blocks the calling thread
    std::chrono::nanoseconds launchMarkerLifetime = std::chrono::seconds(60);
};

// The steady clock, the thread sleep and 60 seconds.
DemoHostClock DefaultDemoHostClock();

// The clock in use. Main thread only; the marker thread takes its own copy of what it needs.
const DemoHostClock& ActiveDemoHostClock();

// Installs a clock and returns the one it replaces. Empty members keep the defaults' behaviour.
DemoHostClock InstallDemoHostClock(DemoHostClock clock);
