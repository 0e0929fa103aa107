#pragma once

// The standard HID sample of one guest refresh: the handheld's buttons, circle pad, touch screen and
// motion sensors as the HID service writes them into the guest's input shared memory. ZL, ZR and the
// C-stick travel separately (the extra-HID sample).

#include <array>
#include <cstdint>

namespace Quarrow::Input {

struct HidState {
    std::uint32_t buttons = 0;  // HID button bits, at most 0x3FFF
    std::int16_t circle_pad_x = 0;  // native units, -154..154, right positive
    std::int16_t circle_pad_y = 0;  // up positive
    std::uint16_t touch_x = 0;  // lower screen, 0..319
    std::uint16_t touch_y = 0;  // 0..239
    bool touch_down = false;
    std::array<float, 3> accelerometer{0.0f, -1.0f, 0.0f};  // g
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};       // degrees per second
    bool accelerometer_valid = false;
    bool gyroscope_valid = false;
};

}  // namespace Quarrow::Input
