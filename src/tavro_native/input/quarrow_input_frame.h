#pragma once

// One resolved frame of handheld input: buttons (ZL and ZR included), circle pad, touch screen,
// motion sensors and the C-stick, as input resolution, the title mapping and the scripted input
// timeline produce it once per guest refresh.

#include <array>
#include <cstdint>

namespace Quarrow::Input {

// The handheld's HID button bits; the standard HID sample carries bits 0-13, ZL and ZR travel in the
// extra-HID sample.
enum class Button : std::uint32_t {
    A = 0x1,
    B = 0x2,
    Select = 0x4,
    Start = 0x8,
    Right = 0x10,
    Left = 0x20,
    Up = 0x40,
    Down = 0x80,
    R = 0x100,
    L = 0x200,
    X = 0x400,
    Y = 0x800,
    Debug = 0x1000,
    Gpio14 = 0x2000,
    ZL = 0x4000,
    ZR = 0x8000,
};

struct InputFrame {
    std::uint32_t buttons = 0;      // held Button bits
    std::int16_t circle_pad_x = 0;  // native units, -154..154, right positive
    std::int16_t circle_pad_y = 0;  // up positive
    std::uint16_t touch_x = 0;      // lower screen, 0..319
    std::uint16_t touch_y = 0;      // 0..239
    bool touch_down = false;
    std::array<float, 3> accelerometer{0.0f, -1.0f, 0.0f};  // g
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};       // degrees per second
    bool accelerometer_valid = false;
    bool gyroscope_valid = false;
    std::int16_t c_stick_x = 0;  // -154..154, or relative camera units when c_stick_relative
    std::int16_t c_stick_y = 0;
    bool c_stick_relative = false;
};

constexpr bool IsButtonHeld(const InputFrame& frame, Button button) {
    return (frame.buttons & static_cast<std::uint32_t>(button)) != 0;
}

constexpr void SetButtonHeld(InputFrame& frame, Button button, bool held) {
    const auto mask = static_cast<std::uint32_t>(button);
    frame.buttons = held ? frame.buttons | mask : frame.buttons & ~mask;
}

}  // namespace Quarrow::Input
