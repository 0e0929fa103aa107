#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_issue.h"

// The clamp forms and the issue record shared by the validation steps.
namespace Fast::Tavro::Validation {

// Inclusive clamp. A NaN compares false both ways and passes unchanged.
template <typename T>
constexpr T Clamp(T value, T low, T high) {
    if (value < low) {
        return low;
    }
    return value > high ? high : value;
}

// Inclusive clamp whose lower bound decides when the bounds cross. A NaN passes unchanged.
template <typename T>
constexpr T ClampLowerBoundWins(T value, T low, T high) {
    const T limited = value > high ? high : value;
    return limited < low ? low : limited;
}

// A NaN or infinite value becomes the fallback as it is; any other is clamped.
inline float ClampFinite(float value, float low, float high, float fallback) {
    return std::isfinite(value) ? Clamp(value, low, high) : fallback;
}

template <typename T>
constexpr T AtMost(T value, T high) {
    return value > high ? high : value;
}

// The nearest of the allowed steps (given in ascending order) by absolute difference; on a tie the
// smaller step.
template <typename T, std::size_t N>
constexpr T SnapToNearest(T value, const std::array<T, N>& steps) {
    T best = steps[0];
    for (const T step : steps) {
        const auto distance = value > step ? value - step : step - value;
        const auto bestDistance = value > best ? value - best : best - value;
        if (distance < bestDistance) {
            best = step;
        }
    }
    return best;
}

// A correction that validation reports.
inline void Correct(std::vector<GraphicsSettingsIssue>& issues, std::string path,
                    std::string message) {
    issues.push_back({std::move(path), std::move(message), true});
}

}  // namespace Fast::Tavro::Validation
