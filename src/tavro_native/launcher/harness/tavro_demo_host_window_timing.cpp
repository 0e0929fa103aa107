/*
 * Paces the window session on the clock that ActiveDemoHostClock supplies. A true result lets the
 * caller run one frame with the filled timing; on false the timing is left untouched. The state
 * passed in carries the time from one frame to the next.
 */
#include "tavro_native/launcher/harness/tavro_demo_host_window_timing.h"

#include <algorithm>
#include <chrono>

#include "fast/window/fast3d_window.h"
#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace {

// A real-time frame after a stall stands for at most this much time.
constexpr double kMaximumRealTimeDeltaSeconds = 0.05;

}  // namespace

std::int64_t WindowDemoSteadyNanoseconds() { return ActiveDemoHostClock().steadyNanoseconds(); }

bool PrepareNextWindowDemoFrame(const Args& args, Fast::Fast3dWindow& window, WindowDemoTimingState& state,
                                WindowDemoFrameTiming& timing) {
    const DemoHostClock& clock = ActiveDemoHostClock();
    window.HandleEvents();

    const std::int64_t now = clock.steadyNanoseconds();
    // Measured on the steady clock even when frames advance by a fixed delta.
    if (args.maxSeconds > 0.0 &&
        static_cast<double>(now - state.startNanoseconds) / 1e9 >= args.maxSeconds) {
        window.Close();
        return false;
    }
    if (!window.IsFrameReady()) {
        clock.sleep(std::chrono::milliseconds(1));
        return false;
    }

    if (args.fixedDeltaSeconds > 0.0) {
        // Summed as seconds and converted afresh each time, so rounding to whole nanoseconds does
        // not add up.
        state.accumulatedFixedSeconds += args.fixedDeltaSeconds;
        timing.frameNanoseconds =
            state.startNanoseconds + static_cast<std::int64_t>(state.accumulatedFixedSeconds * 1e9);
        timing.frameDeltaSeconds = args.fixedDeltaSeconds;
    } else {
        timing.frameNanoseconds = now;
        // A 200 ms stall yields 0.05 s.
        timing.frameDeltaSeconds = std::clamp(static_cast<double>(now - state.lastFrameNanoseconds) / 1e9, 0.0,
                                              kMaximumRealTimeDeltaSeconds);
    }
    state.lastFrameNanoseconds = timing.frameNanoseconds;
    return true;
}

void ApplyWindowDemoFrameLimit(const Args& args, Fast::Fast3dWindow& window, unsigned frameCount) {
    // With a limit of 3, the window closes once frameCount is 3.
    if (args.frames >= 1 && frameCount >= args.frames) window.Close();
}
