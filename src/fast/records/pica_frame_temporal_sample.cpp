/*
 * Checks a temporal sample cheapest first, refusing at the first field that fails: identity, blend
 * position, interval, then subframes against the composition mode.
 */
#include "fast/records/pica_frame_temporal_sample.h"

#include <bit>
#include <cmath>

namespace Fast::Renderer3ds {

bool PicaFrameTemporalSample::Available() const {
    if (version != 1 || simulationRateHz == 0 || historyEpoch == 0 || currentSequence == 0) return false;
    if (!std::isfinite(alpha) || alpha < 0.0f || alpha > 1.0f) return false;
    // Positive and finite, denormals included.
    const std::uint32_t interval = std::bit_cast<std::uint32_t>(frameSeconds);
    // Zero has bits 0, infinity starts at 0x7F800000 and negatives set the top bit, so one
    // unsigned range refuses them and NaN.
    if (interval < 1 || interval > 0x7F7FFFFFu) return false;
    switch (compositionMode) {
    case 0:
    case 1:
    case 2:
        if (subframes != compositionMode + 1) return false;
        break;
    default:
        // Uncapped presentation has no subframes to index.
        if (subframes == 0) return true;
        break;
    }
    return subframeIndex < subframes;
}

}  // namespace Fast::Renderer3ds
