#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// How visual frames are presented: resolved from the frame-rate setting, the run's frame-rate contract
// and the pacing policy, and replaced whenever the pacing policy changes.
struct PicaFrameCompositionPolicy {
    std::uint8_t mode = 0;  // 0 native rate (also when the contract forbids interpolation), 1 and 2
                            // interpolated at 2 and 3 presentations per frame, 3 uncapped
    std::uint32_t simulationRateHz = 0;
    std::uint32_t presentationRateHz = 0;  // 0 uncapped
    std::uint8_t subframes = 0;            // presentations per visual frame; 0 uncapped
    bool paced = false;
};

}  // namespace Fast::Renderer3ds
