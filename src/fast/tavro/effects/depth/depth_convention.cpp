/*
 * Inverts the depth mapping of the given convention to recover view distance, after rejecting
 * unusable planes and clamping the depth.
 */
#include "fast/tavro/effects/depth/depth_convention.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fast::Tavro {

float LinearizeDepth(float d, float near, float far, DepthConvention convention) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kSmallestNormal = std::numeric_limits<float>::min();
    if (!std::isfinite(d) || !std::isfinite(near) || !std::isfinite(far) || !(near < far) || near <= 0.0f) {
        return kInfinity;
    }
    d = std::clamp(d, 0.0f, 1.0f);
    const float range = far - near;
    switch (convention) {
    case DepthConvention::Standard:
        // With near 1 and far 100, depth 0 gives 100 / 100 = 1 and depth 1 gives 100 / 1 = 100.
        // The floor matters when near is so small beside far that the divisor rounds to zero.
        return near * far / std::max(far - d * range, kSmallestNormal);
    case DepthConvention::Reversed:
        return near * far / std::max(near + d * range, kSmallestNormal);
    case DepthConvention::Linear:
        return near + d * range;
    case DepthConvention::ReversedLinear:
        return far - d * range;
    }
    return kInfinity;
}

}  // namespace Fast::Tavro
