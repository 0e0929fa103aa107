#pragma once

// The guest input of one refresh as the session hands it to the HID and IR services: the resolved
// handheld frame plus where it came from.

#include <cstdint>

#include "tavro_native/input/quarrow_input_frame.h"

namespace TavroNativeGame {

struct NativeA32InputFrame : Quarrow::Input::InputFrame {
    bool close_requested = false;  // the session closes the window on a frame that carries it
    bool scripted = false;         // produced by the input timeline while one is loaded
    std::int32_t timeline_segment = -1;  // the timeline segment that produced it, -1 when none
};

// Which frame count the segments of an input timeline are written against.
enum class NativeA32InputTimelineFrameOrigin : std::uint8_t {
    Guest = 0,
    Run = 1,
};

constexpr const char* NativeA32InputTimelineFrameOriginName(NativeA32InputTimelineFrameOrigin origin) {
    return origin == NativeA32InputTimelineFrameOrigin::Run ? "run" : "guest";
}

}  // namespace TavroNativeGame
