#pragma once

// Which rows of a point-shadow atlas must be drawn this frame: each valid row hashes its slot and the
// content stamps of the casters that reach any of its faces; a dynamic caster (or stamp 0) forces the
// row every frame.

#include <array>
#include <cstdint>
#include <span>

#include "fast/pica/point_shadow_atlas.h"

namespace Fast::Renderer3ds {

struct PointShadowRowCaster {
    ShadowBounds bounds;
    std::uint64_t contentStamp = 0;
    bool dynamic = false;
};

struct PointShadowRowPlan {
    std::array<std::uint64_t, kPointShadowMaxSlots> hashes{};  // 0 for empty rows and rows with a dynamic caster
    std::array<bool, kPointShadowMaxSlots> draw{};
    std::uint32_t validSlots = 0;
};

// `previousHashes` are the target's hashes of its last rendering; without content every valid row draws.
PointShadowRowPlan PlanPointShadowRows(const std::array<PointShadowSlot, kPointShadowMaxSlots>& slots,
                                       const PointShadowLayout& layout, std::span<const PointShadowRowCaster> casters,
                                       const std::array<std::uint64_t, kPointShadowMaxSlots>& previousHashes,
                                       bool hasContent);

}  // namespace Fast::Renderer3ds
