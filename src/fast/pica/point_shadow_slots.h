#pragma once

// Which lights cast point shadows this frame, and in which atlas row: the closest and brightest, each
// kept in the row it had the frame before.

#include <array>
#include <cstdint>
#include <span>

#include "fast/pica/point_shadow_atlas.h"

namespace Fast::Renderer3ds {

// All zero unless the identity is non-zero, the position finite, and reach and range finite and
// above 0; then far = range x reach and near = far / 64.
PointShadowSlot BuildPointShadowSlot(const PointShadowLight& light, float range);

// At most min(slotCount, 8) lights, ranked by distance beyond their far plane from the viewer, then
// brightness, then identity; a light in `previous` keeps its row, the others take the lowest free rows.
std::array<PointShadowSlot, kPointShadowMaxSlots> SelectPointShadowSlots(
    std::span<const PointShadowLight> lights, const std::array<float, 3>& viewer, float range, std::uint32_t slotCount,
    const std::array<PointShadowSlot, kPointShadowMaxSlots>& previous);

}  // namespace Fast::Renderer3ds
