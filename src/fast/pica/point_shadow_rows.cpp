/*
 * Decides row by row whether last frame's shadow tiles can be kept. A row's slot and the stamps of
 * the casters reaching it are folded into one hash, which is compared with the hash of the
 * previous rendering.
 */
#include "fast/pica/point_shadow_rows.h"

#include <cstring>

namespace Fast::Renderer3ds {

namespace {

constexpr std::uint64_t kBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;

std::uint64_t Fold(std::uint64_t x, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Xor, then multiply, as in FNV-1a. The result depends on byte order, so the same casters
    // listed in another order give a new hash and redraw the row.
    for (std::size_t i = 0; i < size; ++i) x = (x ^ bytes[i]) * kPrime;
    return x;
}

}  // namespace

PointShadowRowPlan PlanPointShadowRows(const std::array<PointShadowSlot, kPointShadowMaxSlots>& slots,
                                       const PointShadowLayout& layout, std::span<const PointShadowRowCaster> casters,
                                       const std::array<std::uint64_t, kPointShadowMaxSlots>& previousHashes,
                                       bool hasContent) {
    PointShadowRowPlan plan;
    if (!PointShadowLayoutValid(layout)) return plan;
    for (std::uint32_t s = 0; s < layout.slotCount; ++s) {
        const PointShadowSlot& slot = slots[s];
        // A skipped row keeps hash 0 and is not drawn.
        if (!PointShadowSlotValid(slot)) continue;
        ++plan.validSlots;
        // The slot's 32 bytes: the record has no padding.
        std::uint64_t hash = Fold(kBasis, &slot, sizeof(slot));
        bool dynamic = false;
        for (const PointShadowRowCaster& caster : casters) {
            if (!PointShadowBoxReachesSlot(slot, layout, caster.bounds)) continue;
            dynamic = dynamic || caster.dynamic || caster.contentStamp == 0;
            hash = Fold(hash, &caster.contentStamp, sizeof(caster.contentStamp));
        }
        // Storing 0 makes the row differ from its next ordinary hash, so it is drawn once more
        // after the dynamic caster leaves and the old shadow disappears.
        plan.hashes[s] = dynamic ? 0 : hash;
        plan.draw[s] = !hasContent || dynamic || hash != previousHashes[s];
    }
    return plan;
}

}  // namespace Fast::Renderer3ds
