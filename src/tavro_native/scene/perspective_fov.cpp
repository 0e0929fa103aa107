/*
 * Widens a frustum by scaling its side planes about their midpoints, while the near and far planes
 * pass through unchanged. Enlarging the vertical half angle gives one factor that applies to both
 * axes, and each axis then gets its own extra stretch. Disabled input returns the copied planes
 * with factors of 1.
 */
#include "tavro_native/scene/perspective_fov.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

constexpr float kMaximumHalfAngle = 1.553343f;  // 89 degrees: the tangent stays finite
constexpr float kEpsilon = 0.000001f;

float Stretch(float scale) { return std::isfinite(scale) && scale >= 1.0f ? scale : 1.0f; }

// Working from the midpoint keeps an off-centre frustum's centre: -1 and 3 with factor 2 become -3
// and 5, still centred on 1.
void ScaleAboutCentre(float& low, float& high, float factor) {
    if (!std::isfinite(low) || !std::isfinite(high) || low == high) return;
    const float m = (low + high) * 0.5f;
    low = (low - m) * factor + m;
    high = (high - m) * factor + m;
}

}  // namespace

PerspectiveFovResult ResolvePerspectiveFov(const PerspectiveFovInput& input) {
    PerspectiveFovResult out;
    out.left = input.left;
    out.right = input.right;
    out.bottom = input.bottom;
    out.top = input.top;
    out.nearPlane = input.nearPlane;
    out.farPlane = input.farPlane;
    if (!input.enabled) return out;

    const float gx = Stretch(input.horizontalScale);
    const float gy = Stretch(input.verticalScale);
    bool widened = false;
    if (std::isfinite(input.bottom) && std::isfinite(input.top) && std::isfinite(input.nearPlane)) {
        const float h = std::fabs(input.top - input.bottom) * 0.5f;
        const float nearDistance = std::fabs(input.nearPlane);
        if (h > kEpsilon && nearDistance > kEpsilon) {
            // A NaN scale widens nothing.
            const float s = std::isnan(input.verticalFovScale) ? 1.0f : std::clamp(input.verticalFovScale, 1.0f, 1.5f);
            if (s > 1.0f) {
                // The scale multiplies the angle, not the tangent: h 1 at distance 1 is 45
                // degrees, 1.5 makes it 67.5, and the planes grow by about 2.414.
                const float theta = std::atan(h / nearDistance);
                out.tangentScale = std::tan(std::min(kMaximumHalfAngle, s * theta)) / std::tan(theta);
                widened = true;
            }
        }
    }
    out.horizontalFactor = out.tangentScale * gx;
    out.verticalFactor = out.tangentScale * gy;
    ScaleAboutCentre(out.left, out.right, out.horizontalFactor);
    ScaleAboutCentre(out.bottom, out.top, out.verticalFactor);
    out.changed = out.horizontalFactor != 1.0f || widened || out.verticalFactor != 1.0f;
    return out;
}

}  // namespace Fast::Tavro
