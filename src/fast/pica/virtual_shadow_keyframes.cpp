/*
 * Schedules three direction slots: one displayed, one being blended out and one under
 * construction. Each frame Begin measures the light's turn, then either cuts to slot 0 or advances
 * the blend and sets the page budget of a construction. EndConstruction follows with the number of
 * pages still pending and swaps the finished slot in once no blend is running. Both report through
 * the shared state.
 */
#include "fast/pica/virtual_shadow_keyframes.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer3ds {

double VirtualShadowKeyframes::AngleDegrees(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const double ax = a[0], ay = a[1], az = a[2];
    const double bx = b[0], by = b[1], bz = b[2];
    const double cx = ay * bz - az * by;
    const double cy = az * bx - ax * bz;
    const double cz = ax * by - ay * bx;
    const double cross = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double dot = ax * bx + ay * by + az * bz;
    // The arc tangent of cross and dot stays accurate for tiny angles, where an arc cosine loses
    // its digits, and needs no unit vectors. The thresholds go down to 0.002 degrees.
    return std::atan2(cross, dot) * 180.0 / M_PI;
}

void VirtualShadowKeyframes::ReportSlots() {
    state.displayed = displayedSlot;
    state.older = olderSlot;
    state.constructing = constructingSlot;
    state.weight = olderSlot >= 0 ? static_cast<float>(blendFrame) / static_cast<float>(blendFrames) : 1.0f;
}

const VirtualShadowKeyframeState& VirtualShadowKeyframes::Begin(const std::array<float, 3>& direction,
                                                                std::uint64_t scene, std::uint64_t settings,
                                                                std::uint32_t pageCount) {
    state.cut = false;
    state.rotated = false;
    state.started = false;
    state.constructionBudget = 0;
    state.constructionFrames = 0;
    state.unboundedConstruction = false;

    double turn = 0.0;
    if (hasPrevious) {
        turn = AngleDegrees(previousDirection, direction);
        // An exponential average, seeded by the first turn: 0.1 followed by a turn of 0.3 gives
        // 0.15 degrees per frame.
        smoothedDegrees = hasSmoothed ? 0.75 * smoothedDegrees + 0.25 * turn : turn;
        hasSmoothed = true;
    }
    previousDirection = direction;
    hasPrevious = true;

    // The turn is measured against the previous frame's direction, not the displayed slot's, so a
    // slow drift does not cut here however far it adds up.
    bool cut = displayedSlot < 0 || scene != sceneKey || settings != settingsKey || turn > maximumStepDegrees;
    sceneKey = scene;
    settingsKey = settings;
    // Without keyframes the displayed direction is replaced by a cut once it is off by cutDegrees.
    // Testing cut first also keeps a displayedSlot of -1 from being used as an index.
    if (!cut && !keyframed) cut = AngleDegrees(slotDirections[displayedSlot], direction) >= cutDegrees;
    if (cut) {
        displayedSlot = 0;
        olderSlot = -1;
        constructingSlot = -1;
        slotDirections[0] = direction;
        smoothedDegrees = 0.0;
        hasSmoothed = false;
        state.cut = true;
        state.displayed = 0;
        state.older = -1;
        state.constructing = -1;
        state.weight = 1.0f;
        return state;
    }

    if (olderSlot >= 0) {
        ++blendFrame;
        // With blendFrames 4 the displayed weight runs 0 at the switch, then 0.25, 0.5 and 0.75;
        // the fourth frame retires the older slot and reports 1.
        if (blendFrame >= blendFrames) olderSlot = -1;
    }

    if (keyframed && constructingSlot < 0 &&
        AngleDegrees(slotDirections[displayedSlot], direction) >= keyframeDegrees) {
        // At most two of the three slots are taken here, so the search ends at 2 or earlier:
        // displayed 0 and older 1 give slot 2.
        std::int32_t slot = 0;
        while (slot == displayedSlot || slot == olderSlot) ++slot;
        constructingSlot = slot;
        slotDirections[slot] = direction;
        constructionFrames = 0;
        recordedConstructionFrames = 0;
        state.started = true;
    }

    if (constructingSlot >= 0) {
        ++constructionFrames;
        const double pages = std::max<std::uint32_t>(pageCount, 1);
        // The budget grows with the light's speed. At 0.125 degrees per frame and 200 pages it is
        // ceil(0.125 * 200 * 1.25 / 0.5) = 63, before the clamp to 16..64.
        const double budget = std::ceil(smoothedDegrees * pages * budgetScale / budgetReferenceDegrees);
        state.constructionBudget = static_cast<std::uint32_t>(
            std::clamp(budget, static_cast<double>(minimumPagesPerFrame), static_cast<double>(maximumPagesPerFrame)));
        state.constructionFrames = constructionFrames;
        const double nominal =
            std::ceil(pages / static_cast<double>(std::max<std::uint32_t>(minimumPagesPerFrame, 1))) * unboundedFactor;
        unboundedAfter = static_cast<std::uint32_t>(std::clamp(nominal, 0.0, 1e9)) + 1;
        // With 200 pages and a minimum of 16, nominal is 13 * 2 = 26, so frame 27 lifts the limit.
        // During a blend it stays in place, because EndConstruction could not switch yet anyway.
        if (olderSlot < 0 && constructionFrames > nominal) {
            state.constructionBudget = kUnboundedBudget;
            state.unboundedConstruction = true;
        }
    }

    ReportSlots();
    return state;
}

const VirtualShadowKeyframeState& VirtualShadowKeyframes::EndConstruction(std::uint32_t pendingPages) {
    if (constructingSlot < 0) return state;
    if (pendingPages != 0) {
        ReportSlots();
        return state;
    }
    // Recorded only at the first completion, so that frames spent waiting for a running blend do
    // not lengthen the next one.
    if (recordedConstructionFrames == 0) {
        recordedConstructionFrames =
            unboundedAfter != 0 && unboundedAfter < constructionFrames ? unboundedAfter : constructionFrames;
    }
    if (olderSlot >= 0) {
        ReportSlots();
        return state;
    }
    const bool hadDisplayed = displayedSlot >= 0;
    olderSlot = displayedSlot;
    displayedSlot = constructingSlot;
    constructingSlot = -1;
    blendFrame = 0;
    // A construction of 13 frames is blended over ceil(13 * 1.25) = 17 frames.
    blendFrames = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::ceil(static_cast<double>(recordedConstructionFrames) * budgetScale)));
    state.rotated = true;
    state.displayed = displayedSlot;
    state.older = olderSlot;
    state.constructing = -1;
    // Weight 0 still shows the older slot in full, so the switch itself causes no jump.
    state.weight = hadDisplayed ? 0.0f : 1.0f;
    return state;
}

}  // namespace Fast::Renderer3ds
