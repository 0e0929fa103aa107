/*
 * Scales touchpad and presented-screen positions to whole lower-screen pixels. Rejected input
 * returns a default result whose (0, 0) is also a real pixel, so valid must be read before x and
 * y.
 */
#include "tavro_native/input/quarrow_touch.h"

#include <algorithm>
#include <cmath>

namespace Quarrow::Input {
namespace {

bool InUnitRange(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

}  // namespace

TouchResult MapNormalizedTouch(const NormalizedTouch& touch) {
    if (!touch.down || !InUnitRange(touch.x) || !InUnitRange(touch.y)) return {};
    TouchResult result;
    // An x of 0.5 gives 160; 1.0 would give 320, one past the last column, hence the cap.
    result.x = static_cast<std::uint16_t>(std::min(touch.x * 320.0f, 319.0f));
    result.y = static_cast<std::uint16_t>(std::min(touch.y * 240.0f, 239.0f));
    result.valid = true;
    result.down = true;
    return result;
}

TouchResult MapPresentationPointToTouch(float x, float y, float width, float height, bool inside, bool down) {
    if (!inside || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !(width > 0.0f) ||
        !std::isfinite(height) || !(height > 0.0f)) {
        return {};
    }
    const float scaled_x = std::clamp(x * 320.0f / width, 0.0f, 319.0f);
    const float scaled_y = std::clamp(y * 240.0f / height, 0.0f, 239.0f);
    TouchResult result;
    result.x = static_cast<std::uint16_t>(scaled_x);
    result.y = static_cast<std::uint16_t>(scaled_y);
    result.valid = true;
    // A raised pointer inside the screen still gives a valid position here, unlike the touchpad
    // mapping, which rejects it.
    result.down = down;
    return result;
}

}  // namespace Quarrow::Input
