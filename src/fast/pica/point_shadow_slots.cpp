/*
 * Turns lights into shadow slots and assigns the best of them to atlas rows. Usable lights become
 * candidates, are ranked, and the leading ones that fit are placed in two passes: first those that
 * already had a row, then the newcomers in the gaps. The caller supplies the previous rows, since
 * nothing is remembered here. Keeping rows steady matters because a light that moves to another
 * row changes that row's content.
 */
#include "fast/pica/point_shadow_slots.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Fast::Renderer3ds {

namespace {

// Reached in input order, before ranking: usable lights after the 64th are not considered, however
// close.
constexpr std::size_t kMaxCandidates = 64;

struct Candidate {
    PointShadowSlot slot;
    float beyond = 0.0f;  // distance from the viewer beyond the far plane, 0 inside it
    float intensity = 0.0f;
    bool placed = false;
};

bool Finite(const std::array<float, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The slot rule without the identity and range checks both callers make their own way.
PointShadowSlot SlotOf(const PointShadowLight& light, float range) {
    PointShadowSlot slot;
    if (light.identity == 0 || !Finite(light.position) || !std::isfinite(light.reach) || !(light.reach > 0.0f)) {
        return slot;
    }
    const float far = range * light.reach;
    const float near = far * kPointShadowNearFraction;
    // Catches products that left the float range: an infinite far gives an infinite near, and a
    // tiny far can round near to 0. For range 2 and reach 320, far is 640 and near 10.
    if (!(far > near && near > 0.0f)) return slot;
    slot.identity = light.identity;
    slot.position = light.position;
    slot.reach = light.reach;
    slot.far = far;
    slot.near = near;
    return slot;
}

bool RangeUsable(float range) { return std::isfinite(range) && range > 0.0f; }

}  // namespace

PointShadowSlot BuildPointShadowSlot(const PointShadowLight& light, float range) {
    if (!RangeUsable(range)) return {};
    return SlotOf(light, range);
}

std::array<PointShadowSlot, kPointShadowMaxSlots> SelectPointShadowSlots(
    std::span<const PointShadowLight> lights, const std::array<float, 3>& viewer, float range, std::uint32_t slotCount,
    const std::array<PointShadowSlot, kPointShadowMaxSlots>& previous) {
    std::array<PointShadowSlot, kPointShadowMaxSlots> rows{};
    if (!RangeUsable(range)) return rows;

    std::vector<Candidate> candidates;
    candidates.reserve(kMaxCandidates);
    for (const PointShadowLight& light : lights) {
        if (candidates.size() == kMaxCandidates) break;
        const PointShadowSlot slot = SlotOf(light, range);
        if (slot.identity == 0) continue;
        const bool taken = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const Candidate& c) { return c.slot.identity == slot.identity; });
        // The first light with an identity wins; unique identities also let the sort's last
        // comparison settle every tie.
        if (taken) continue;
        const float dx = slot.position[0] - viewer[0];
        const float dy = slot.position[1] - viewer[1];
        const float dz = slot.position[2] - viewer[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A NaN brightness ranks last, so the order stays a strict one.
        const float intensity = std::isnan(light.intensity) ? -INFINITY : light.intensity;
        // A viewer 100 away from a light with far 80 is 20 beyond it; inside the range all lights
        // score 0 and intensity decides. With 0 as its first argument, std::max also turns a NaN
        // distance into 0.
        candidates.push_back({slot, std::max(0.0f, distance - slot.far), intensity, false});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.beyond != b.beyond) return a.beyond < b.beyond;
        if (a.intensity != b.intensity) return a.intensity > b.intensity;
        return a.slot.identity < b.slot.identity;
    });
    const std::size_t rowCount = std::min<std::size_t>(slotCount, kPointShadowMaxSlots);
    // Only candidates before this index may be placed, so a former light that ranks lower loses
    // its row.
    const std::size_t taking = std::min(rowCount, candidates.size());

    // A light chosen again keeps its row.
    for (std::size_t row = 0; row < rowCount; ++row) {
        if (previous[row].identity == 0) continue;
        for (std::size_t i = 0; i < taking; ++i) {
            if (!candidates[i].placed && candidates[i].slot.identity == previous[row].identity) {
                rows[row] = candidates[i].slot;
                // Stops the second pass, or a repeated identity in previous, from placing the
                // light twice.
                candidates[i].placed = true;
                break;
            }
        }
    }
    // This index only moves forward, as filled rows stay filled. If A, B, C held rows 0 to 2 and
    // A, C, D are chosen now, D takes row 1.
    std::size_t row = 0;
    for (std::size_t i = 0; i < taking; ++i) {
        if (candidates[i].placed) continue;
        while (row < rowCount && rows[row].identity != 0) ++row;
        if (row == rowCount) break;
        rows[row] = candidates[i].slot;
        candidates[i].placed = true;
    }
    return rows;
}

}  // namespace Fast::Renderer3ds
