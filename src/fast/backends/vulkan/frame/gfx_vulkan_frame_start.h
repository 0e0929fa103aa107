#pragma once

#include <cstdint>

namespace Fast {

// "CORVANE_FRAME_START_TIMING" (null: unset) turns the phase report on only for exactly "1".
bool FrameStartTimingRequested(const char* value);

}  // namespace Fast
