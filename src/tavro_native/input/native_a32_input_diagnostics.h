#pragma once

// What the guest received, counted per guest refresh for the run summary.

#include <cstdint>

#include "tavro_native/input/native_a32_input_frame.h"

namespace TavroNativeGame {

struct NativeA32InputDiagnostics {
    std::uint32_t sampled_frames = 0;
    std::uint32_t scripted_frames = 0;
    std::uint32_t active_segment_frames = 0;
    std::uint32_t button_frames = 0;
    std::uint32_t circle_pad_frames = 0;
    std::uint32_t touch_frames = 0;
    NativeA32InputFrame last_frame;

    void Observe(const NativeA32InputFrame& frame);
};

}  // namespace TavroNativeGame
