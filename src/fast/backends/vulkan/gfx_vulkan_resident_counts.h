#pragma once

#include <cstdint>

namespace Fast {

// The frame number "CORVANE_RESIDENT_COUNTS" names: plain decimal digits from 1 to 4,294,967,295 (the
// renderer's frame counter is 32 bits); anything else, or no value, is 0 (no report).
std::uint64_t ResidentCountsFrame(const char* value);

}  // namespace Fast
