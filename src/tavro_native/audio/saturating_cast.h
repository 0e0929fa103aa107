#pragma once

// Guest floats reach integer arithmetic only through this conversion: truncation toward zero,
// saturated to the target's range, with NaN giving 0. A plain cast of an out-of-range float is
// undefined behaviour, and the guest may write any bit pattern.

#include <cmath>
#include <concepts>
#include <limits>

namespace AudioCore {

template <std::integral To, std::floating_point From>
constexpr To SaturatingCast(From value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Both bounds are powers of two (or zero), so they are exact in any floating type.
    constexpr From kLow = static_cast<From>(std::numeric_limits<To>::min());
    constexpr From kHighExclusive = static_cast<From>(std::numeric_limits<To>::max() / 2 + 1) * From(2);
    if (value <= kLow) {
        return std::numeric_limits<To>::min();
    }
    if (value >= kHighExclusive) {
        return std::numeric_limits<To>::max();
    }
    return static_cast<To>(value);
}

}  // namespace AudioCore
