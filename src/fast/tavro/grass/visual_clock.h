#pragma once

// The process-wide clock of visual time that animated grass reads. Publishers and readers may be on
// different threads: every operation takes the clock's mutex.

#include <cstdint>
#include <mutex>

namespace Fast::Tavro {

struct VisualClockSnapshot {
    double time = 0.0;  // seconds
    float step = 0.0f;  // seconds
    std::uint64_t frameIdentity = 0;
    std::uint64_t epoch = 0;
    bool paused = false;
    bool valid = false;
};

class VisualClock {
public:
    static VisualClock& Instance();

    VisualClock(const VisualClock&) = delete;
    VisualClock& operator=(const VisualClock&) = delete;

    // A repeated identity only updates the paused flag (step 0); a smaller one restarts time in a
    // new epoch. The step is dt held within 0..0.1 s, or 0 when paused or dt is not finite.
    void Publish(double dt, bool paused, std::uint64_t frameIdentity);
    VisualClockSnapshot Snapshot() const;
    // Time, step and identity back to 0 in a new epoch; not valid until the next publication.
    void Reset();

private:
    VisualClock() = default;

    mutable std::mutex mutex_;
    double time_ = 0.0;
    float step_ = 0.0f;
    std::uint64_t frame_identity_ = 0;
    std::uint64_t epoch_ = 0;
    bool paused_ = false;
    bool valid_ = false;
    bool has_frame_ = false;
};

}  // namespace Fast::Tavro
