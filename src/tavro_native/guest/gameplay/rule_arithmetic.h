#pragma once

// Small arithmetic shared by the gameplay rules (not part of their public surface).

#include <cmath>
#include <cstdint>

namespace tavro::gameplay::detail {

inline bool Finite(float v) { return std::isfinite(v); }
inline bool PositiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }
inline bool NonNegativeFinite(float v) { return std::isfinite(v) && v >= 0.0f; }

// Truncation toward zero into a signed 32-bit integer. The callers have already bounded |x| by
// 2^31; the one value that still does not fit (exactly 2^31) saturates as the guest's conversion does.
inline std::int32_t TruncToS32(double x) {
    const double t = std::trunc(x);
    if (t >= 2147483647.0) {
        return INT32_MAX;
    }
    if (t <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(t);
}

// A scaled step magnitude the title's 32-bit conversion can hold.
inline bool StepInRange(float x) { return std::fabs(x) <= 2147483648.0f; }

// Wrapping 32-bit addition, as the guest's registers add.
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The low 16 bits as a signed value (the guest's halfword store and reload).
inline std::int16_t Low16(std::int64_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}

}  // namespace tavro::gameplay::detail
