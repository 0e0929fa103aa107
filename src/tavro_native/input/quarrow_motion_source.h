#pragma once

// What moves the aim or the free camera.

#include <cstdint>

namespace Quarrow::Input {

enum class MotionSource : std::uint8_t {
    Disabled = 0,
    DigitalLook = 1,  // the four C-stick digital controls
    Mouse = 2,        // relative mouse motion
    RightStick = 3,
    ControllerGyroscope = 4,
    ControllerAccelerometer = 5,
    ControllerMotion = 6,  // gyroscope and accelerometer
    Automatic = 7,         // chosen each frame from the device last used
};

// The free camera never takes a motion-sensor source: the three controller sources become the right
// stick.
constexpr MotionSource NormalizeCameraSource(MotionSource source) {
    switch (source) {
        case MotionSource::ControllerGyroscope:
        case MotionSource::ControllerAccelerometer:
        case MotionSource::ControllerMotion:
            return MotionSource::RightStick;
        default:
            return source;
    }
}

}  // namespace Quarrow::Input
