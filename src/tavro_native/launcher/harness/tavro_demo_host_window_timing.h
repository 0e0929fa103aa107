#pragma once

// Host frame timing of the window session: when the next host frame runs, its time and delta, and
// the run limits (maximum seconds, frame limit) that close the window.

#include <cstdint>

struct Args;

namespace Fast {
class Fast3dWindow;
}

// One run's timing, owned by the session. Before the first frame the session sets start and last to
// the same steady-clock reading and the accumulated time to 0.
struct WindowDemoTimingState {
    std::int64_t startNanoseconds = 0;      // steady clock
    std::int64_t lastFrameNanoseconds = 0;  // steady clock, or synthetic with a fixed delta
    double accumulatedFixedSeconds = 0.0;
};

// One host frame's timing.
struct WindowDemoFrameTiming {
    std::int64_t frameNanoseconds = 0;
    double frameDeltaSeconds = 0.0;
};

// The steady-clock reading the host frame timing uses (the session's start value comes from it).
std::int64_t WindowDemoSteadyNanoseconds();

// Handles the window's events, then: false after closing the window once the maximum seconds have
// passed; false after a 1 ms sleep while the window is not ready; otherwise true with the frame's
// timing (a fixed delta, or real time with the delta clamped to 0 .. 0.05 s).
bool PrepareNextWindowDemoFrame(const Args& args, Fast::Fast3dWindow& window, WindowDemoTimingState& state,
                                WindowDemoFrameTiming& timing);

// Closes the window once frameCount completed frames reach the frame limit (0: no limit).
void ApplyWindowDemoFrameLimit(const Args& args, Fast::Fast3dWindow& window, unsigned frameCount);
