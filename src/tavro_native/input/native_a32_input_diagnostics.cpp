/*
 * Counts frames by what they carry, so one frame can raise several counters at once; segment 0
 * counts as active and -1 does not.
 */
#include "tavro_native/input/native_a32_input_diagnostics.h"

namespace TavroNativeGame {

void NativeA32InputDiagnostics::Observe(const NativeA32InputFrame& frame) {
    ++sampled_frames;
    scripted_frames += frame.scripted ? 1 : 0;
    active_segment_frames += frame.timeline_segment >= 0 ? 1 : 0;
    button_frames += frame.buttons != 0 ? 1 : 0;
    circle_pad_frames += (frame.circle_pad_x != 0 || frame.circle_pad_y != 0) ? 1 : 0;
    touch_frames += frame.touch_down ? 1 : 0;
    last_frame = frame;
}

}  // namespace TavroNativeGame
