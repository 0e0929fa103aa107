/*
 * Accumulates clamped frame steps into one shared time, which readers copy out as a consistent
 * snapshot under the same mutex.
 */
#include "fast/tavro/grass/visual_clock.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {

VisualClock& VisualClock::Instance() {
    static VisualClock clock;
    return clock;
}

void VisualClock::Publish(double dt, bool paused, std::uint64_t frameIdentity) {
    const std::lock_guard lock(mutex_);
    if (has_frame_ && frameIdentity == frame_identity_) {
        paused_ = paused;
        step_ = 0.0f;
        return;
    }
    // The current step is still added after the restart, so a dt of 0.016 leaves time at 0.016.
    if (has_frame_ && frameIdentity < frame_identity_) {
        time_ = 0.0;
        ++epoch_;
    }
    step_ = paused || !std::isfinite(dt) ? 0.0f : static_cast<float>(std::min(std::max(dt, 0.0), 0.1));
    time_ += step_;
    frame_identity_ = frameIdentity;
    paused_ = paused;
    valid_ = true;
    has_frame_ = true;
}

VisualClockSnapshot VisualClock::Snapshot() const {
    const std::lock_guard lock(mutex_);
    return {time_, step_, frame_identity_, epoch_, paused_, valid_};
}

void VisualClock::Reset() {
    const std::lock_guard lock(mutex_);
    time_ = 0.0;
    step_ = 0.0f;
    frame_identity_ = 0;
    // The epoch is advanced, not cleared, so readers can tell the restart from continued time.
    ++epoch_;
    paused_ = false;
    valid_ = false;
    has_frame_ = false;
}

}  // namespace Fast::Tavro
