#pragma once

// The smoothed scroll velocity of a water texture whose texture-coordinate offset the guest animates.

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

struct PicaWaterFlowTrack {
    std::uint64_t frame = 0;  // of the last sample
    std::array<float, 2> offset{};
    std::array<float, 2> velocity{};  // offset change per unit of the rate argument
    std::uint32_t samples = 0;        // since the last restart; 0 = never sampled
};

// One sample of a draw identity's offset at `frame`. The offset is periodic with period 1, so a step
// is taken the shortest way round; a gap of 5 frames or more, a non-positive rate or a non-finite
// offset restarts the track.
void AdvancePicaWaterFlow(PicaWaterFlowTrack& track, std::uint64_t frame, float rate,
                          const std::array<float, 2>& offset);

}  // namespace Fast::Renderer3ds
