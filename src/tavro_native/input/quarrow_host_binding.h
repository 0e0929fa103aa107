#pragma once

// The host inputs bound to one title action: two keyboard keys, a mouse button and a gamepad button.
// A default binding binds nothing.

#include <cstdint>

namespace Quarrow::Input {

// PC set-1 scan code, 0x100 added for extended keys; 0 is no key.
enum class KeyboardKey : std::uint32_t {
    None = 0,
};

enum class MouseButton : std::uint8_t {
    Left = 0,
    Middle = 1,
    Right = 2,
    Back = 3,
    Forward = 4,
    None = 255,
};

// 0 to 14 are SDL's game-controller buttons; the triggers are axes read against a threshold.
enum class GamepadButton : std::uint8_t {
    A = 0,
    B = 1,
    X = 2,
    Y = 3,
    Back = 4,
    Guide = 5,
    Start = 6,
    LeftStick = 7,
    RightStick = 8,
    LeftShoulder = 9,
    RightShoulder = 10,
    DpadUp = 11,
    DpadDown = 12,
    DpadLeft = 13,
    DpadRight = 14,
    LeftTrigger = 15,
    RightTrigger = 16,
    None = 255,
};

struct HostBinding {
    KeyboardKey keyboard_primary = KeyboardKey::None;
    KeyboardKey keyboard_secondary = KeyboardKey::None;
    MouseButton mouse = MouseButton::None;
    GamepadButton gamepad = GamepadButton::None;

    friend bool operator==(const HostBinding&, const HostBinding&) = default;
};

}  // namespace Quarrow::Input
