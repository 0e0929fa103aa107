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
    result.x = static_cast<std::uint16_t>(std::min(touch.x * 320.0f, 319.0f));
    result.y = static_cast<std::uint16_t>(std::min(touch.y * 240.0f, 239.0f));
    result.valid = true;
    result.down = true;
    return result;
}

}  // namespace Quarrow::Input
