#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace Fast {

// The next multiple of the alignment at or above the value; an alignment of 0 or 1 leaves it as it is.
inline std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    if (alignment <= 1) return value;
    return (value + alignment - 1) / alignment * alignment;
}

// Counters the diagnostics keep in 32 bits stop at their largest value instead of wrapping.
inline std::uint32_t Clamp32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace Fast
