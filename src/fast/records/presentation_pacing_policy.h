#pragma once

#include <cstdint>

#include "fast/records/pica_frame_composition_policy.h"

namespace Fast::Tavro {

// How host frames are paced, and the composition part the frame composition policy is resolved from.
struct PresentationPacingPolicy {
    std::uint32_t targetRateHz = 30;  // 0 uncapped
    bool paced = true;
    Renderer3ds::PicaFrameCompositionPolicy composition{0, 30, 30, 1, true};
};

}  // namespace Fast::Tavro
