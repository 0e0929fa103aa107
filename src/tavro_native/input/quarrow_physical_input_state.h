#pragma once

// The raw host input of one poll: the selected game controller's buttons, sticks, motion sensors and
// touchpad, and the mouse motion gathered for the guest.

#include <array>
#include <cstdint>

namespace Quarrow::Input {

// A position on a controller touchpad, 0..1 from the top-left corner.
struct NormalizedTouch {
    float x = 0.0f;
    float y = 0.0f;
    bool down = false;
};

// One reading of a controller's motion sensors.
struct MotionObservation {
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};       // degrees per second
    std::array<float, 3> accelerometer{0.0f, -1.0f, 0.0f};  // g
    bool gyroscope_valid = false;
    bool accelerometer_valid = false;
    std::uint64_t gyroscope_timestamp = 0;
    std::uint64_t accelerometer_timestamp = 0;
};

struct PhysicalInputState {
    // Bit n = SDL button n (0..20); bit 30 left trigger past its threshold, bit 31 right trigger.
    std::uint32_t gamepad_buttons = 0;
    // Bits that went down since the last guest refresh consumed input.
    std::uint32_t gamepad_pressed = 0;
    // Up is positive on y.
    std::int16_t left_stick_x = 0;
    std::int16_t left_stick_y = 0;
    std::int16_t right_stick_x = 0;
    std::int16_t right_stick_y = 0;
    std::int32_t mouse_dx = 0;  // pixels gathered between guest refreshes
    std::int32_t mouse_dy = 0;
    double period = 1.0 / 60.0;  // seconds this input covers
    MotionObservation motion;
    NormalizedTouch touchpad;
};

inline constexpr std::uint32_t kLeftTriggerBit = 1u << 30;
inline constexpr std::uint32_t kRightTriggerBit = 1u << 31;

}  // namespace Quarrow::Input
