/*
 * Decides whether a frame may reuse the history of the last committed one, and stores what the
 * next decision compares against. Prepare changes nothing, so it must run before Commit for the
 * same frame; afterwards the frame would be compared with itself.
 */
#include "fast/tavro/gi/diffuse_gi_temporal_history.h"

#include <cmath>

namespace Fast::Renderer::DiffuseGi {

TemporalHistoryState::Plan TemporalHistoryState::Prepare(const TemporalFrameState& frame,
                                                         const TemporalSettings& settings) const {
    std::uint32_t flags = 0;
    double ratio = 1.0;
    if (valid == 0) {
        flags = NoHistory;
    } else {
        if (frame.width != width || frame.height != height) flags |= ExtentChanged;
        if (frame.viewId != viewId) flags |= ViewChanged;
        if (frame.transportKey != transportKey) flags |= TransportChanged;
        // From a stored 2 to a new 3 the ratio is 1.5. A zero or NaN on either side gives a ratio
        // that fails the test below and resets.
        ratio = frame.preExposure / preExposure;
        const bool usable = std::isfinite(ratio) && ratio > 0.0;
        if (!usable || (ratio != 1.0 && settings.exposurePolicy == 1)) flags |= ExposureChanged;
    }
    if (frame.reset != 0) flags |= ResetRequested;
    // A pending Invalidate stays set through repeated Prepare calls until Commit clears it.
    if (invalidated != 0 || frame.invalidateHistory != 0) flags |= HistoryInvalidated;
    if (settings.enabled == 0) flags |= TemporalDisabled;

    Plan plan;
    plan.resetFlags = flags;
    plan.reset = flags != 0 ? 1 : 0;
    // A reset plan carries neutral values: ratio 1 and the frame's own camera map.
    plan.exposureRatio = plan.reset != 0 ? 1.0 : ratio;
    plan.previousUvToRay = plan.reset != 0 ? frame.uvToRay : uvToRay;
    plan.previousJitter = jitter;
    return plan;
}

void TemporalHistoryState::Commit(const TemporalFrameState& frame) {
    valid = 1;
    invalidated = 0;
    width = frame.width;
    height = frame.height;
    viewId = frame.viewId;
    transportKey = frame.transportKey;
    preExposure = frame.preExposure;
    uvToRay = frame.uvToRay;
    jitter = frame.jitter;
}

}  // namespace Fast::Renderer::DiffuseGi
