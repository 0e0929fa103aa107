#pragma once

// Per-gameplay-step time record. The title's logic was authored for 30 steps a second; the rules
// below use this record to keep its pace at the session's gameplay rate.

#include <cstdint>

namespace tavro::gameplay {

struct TimeContext {
    std::uint64_t stepIndex = 0;
    double stepSeconds = 0.0;        // 1/rate
    float updateRate = 0.0f;         // 60/rate: 2.0 at 30 steps a second, 1.0 at 60
    double nativeFrameBefore = 0.0;  // position on the title's 30 Hz frame axis
    double nativeFrameAfter = 0.0;
    std::uint64_t nativeFrameIndex = 0;
    bool nativeFrameCrossed = false;  // this step completed a title frame
};

// position - floor(position); 0 when the position is not finite.
double NativeFrameFraction(double position);

}  // namespace tavro::gameplay
