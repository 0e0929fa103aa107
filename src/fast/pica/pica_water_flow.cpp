/*
 * Turns successive texture offsets into a smoothed velocity held in the caller's track; a first or
 * discontinued sample restarts it.
 */
#include "fast/pica/pica_water_flow.h"

#include <cmath>

namespace Fast::Renderer3ds {

void AdvancePicaWaterFlow(PicaWaterFlowTrack& track, std::uint64_t frame, float rate,
                          const std::array<float, 2>& offset) {
    if (track.samples != 0 && frame == track.frame) return;
    const bool continues = track.samples != 0 && frame >= track.frame && frame - track.frame < 5 && rate > 0.0f &&
                           std::isfinite(offset[0]) && std::isfinite(offset[1]);
    if (!continues) {
        track = {frame, offset, {0.0f, 0.0f}, 1};
        return;
    }
    const auto frames = static_cast<float>(frame - track.frame);
    for (std::size_t i = 0; i < 2; ++i) {
        const float delta = offset[i] - track.offset[i];
        // An offset going from 0.9 to 0.1 has a delta of -0.8, which rounds to -1, so the step
        // becomes +0.2.
        const float wrapped = delta - std::round(delta);
        const float v = wrapped * rate / frames;
        // The second sample sets the velocity outright, as blending with the zero left by a
        // restart would make it too small.
        track.velocity[i] = track.samples == 1 ? v : 0.3f * v + 0.7f * track.velocity[i];
    }
    track.offset = offset;
    track.frame = frame;
    ++track.samples;
}

}  // namespace Fast::Renderer3ds
