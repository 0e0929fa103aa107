#pragma once

// The one blend rule of frame interpolation: previous value a towards current value b by t, in
// float; a side that is not finite keeps the current value.

#include <cmath>

namespace TavroNativeGame {

inline float BlendVisualValue(float a, float b, float t) {
    return std::isfinite(a) && std::isfinite(b) ? a + (b - a) * t : b;
}

// t clamped to [0, 1]; a NaN fraction stands for the current frame.
inline float ClampVisualFraction(float t) {
    if (std::isnan(t)) return 1.0f;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

}  // namespace TavroNativeGame
