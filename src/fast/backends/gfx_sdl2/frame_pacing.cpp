/*
 * Holds a frame back until its due time with a coarse sleep followed by a busy spin. PaceFrame
 * reads the time and sleeps only through the clock it is given, so both of that clock's functions
 * must count in the same 100-ns unit, and the caller feeds each returned anchor into the next
 * call.
 */
#include "fast/backends/gfx_sdl2/frame_pacing.h"

#include <chrono>

#include <SDL_timer.h>

#include "platform/steady_sleep.h"

namespace Fast {
namespace {

constexpr uint64_t kUnitsPerSecond = 10'000'000;
// The sleep ends this long before the deadline; the spin covers the rest.
constexpr int64_t kSpinWindow = 15'000;
constexpr uint64_t kMaxGridOvershoot = 10'000;

uint64_t PerformanceCounterTime() {
    const uint64_t counter = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    // Split so that counter * 10^7 cannot overflow.
    return (counter / frequency) * kUnitsPerSecond + (counter % frequency) * kUnitsPerSecond / frequency;
}

void MonotonicSleepFor(uint64_t duration) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(duration * 100);
    // A refused sleep leaves the whole wait to the spin.
    (void)tavro_platform::SleepUntilSteadyTime(deadline);
}

void PauseHint() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

FramePacingClock SystemFramePacingClock() { return {PerformanceCounterTime, MonotonicSleepFor}; }

uint64_t PaceFrame(uint64_t anchor, int32_t targetFps, const FramePacingClock& clock) {
    uint64_t now = clock.Now();
    // The division drops the fraction: 60 fps gives 166,666 units, of which at most 151,666 are
    // slept and the last 15,000 spun.
    const uint64_t target = anchor + kUnitsPerSecond / static_cast<uint64_t>(targetFps);
    // Past the deadline the unsigned difference wraps, and the cast makes it negative, so a late
    // frame neither sleeps nor spins.
    const int64_t left = static_cast<int64_t>(target - now);
    const bool slept = left > kSpinWindow;
    if (slept) {
        clock.SleepFor(static_cast<uint64_t>(left - kSpinWindow));
        now = clock.Now();
    }
    while (now < target) {
        PauseHint();
        now = clock.Now();
    }
    return slept && now - target < kMaxGridOvershoot ? target : now;
}

}  // namespace Fast
