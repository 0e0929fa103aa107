/*
 * Gives input events and their sources fixed numbers that the deck, its controllers and their
 * buttons pass along. A key travels as a KbEventType with a KbScancode, a mouse press as a bool
 * with a MouseBtn. PhysicalDeviceType picks which mappings to add, clear or look for, while
 * MappingType is a mapping's own answer.
 */
#pragma once

#include <array>
#include <cstdint>

namespace Vorn {

enum class KbEventType : int32_t {
    KeyDown = 0,
    KeyUp = 1,
    AllKeysUp = 2,  // carries scan code 0
};

// A PC set-1 scan code; keys sent with the E0 prefix have 256 added (Escape 1, Up arrow 328).
enum class KbScancode : int32_t {
    // No key has code 0, so AllKeysUp can carry it without naming one.
    Unknown = 0,
    Escape = 1,
    Num1 = 2,
    Num2 = 3,
    Num3 = 4,
    Num4 = 5,
    Num5 = 6,
    Num6 = 7,
    Num7 = 8,
    Num8 = 9,
    Num9 = 10,
    Num0 = 11,
    Minus = 12,
    Equals = 13,
    Backspace = 14,
    Tab = 15,
    Q = 16,
    W = 17,
    E = 18,
    R = 19,
    T = 20,
    Y = 21,
    U = 22,
    I = 23,
    O = 24,
    P = 25,
    LeftBracket = 26,
    RightBracket = 27,
    Enter = 28,
    LeftControl = 29,
    A = 30,
    S = 31,
    D = 32,
    F = 33,
    G = 34,
    H = 35,
    J = 36,
    K = 37,
    L = 38,
    Semicolon = 39,
    Apostrophe = 40,
    Grave = 41,
    LeftShift = 42,
    Backslash = 43,
    Z = 44,
    X = 45,
    C = 46,
    V = 47,
    B = 48,
    N = 49,
    M = 50,
    Comma = 51,
    Period = 52,
    Slash = 53,
    RightShift = 54,
    KeypadMultiply = 55,
    LeftAlt = 56,
    Space = 57,
    CapsLock = 58,
    F1 = 59,
    F2 = 60,
    F3 = 61,
    F4 = 62,
    F5 = 63,
    F6 = 64,
    F7 = 65,
    F8 = 66,
    F9 = 67,
    F10 = 68,
    NumLock = 69,
    ScrollLock = 70,
    Keypad7 = 71,
    Keypad8 = 72,
    Keypad9 = 73,
    KeypadMinus = 74,
    Keypad4 = 75,
    Keypad5 = 76,
    Keypad6 = 77,
    KeypadPlus = 78,
    Keypad1 = 79,
    Keypad2 = 80,
    Keypad3 = 81,
    Keypad0 = 82,
    KeypadPeriod = 83,
    // F11 does not follow F10: 68 + 1 is NumLock, so function keys cannot be computed as an offset
    // from F1.
    F11 = 87,
    F12 = 88,
    // Keys sent with the E0 prefix.
    KeypadEnter = 256 + 28,
    RightControl = 256 + 29,
    KeypadDivide = 256 + 53,
    PrintScreen = 256 + 55,
    RightAlt = 256 + 56,
    // 327, where Keypad7 is 71: cutting a code to eight bits would merge the two.
    Home = 256 + 71,
    ArrowUp = 256 + 72,
    PageUp = 256 + 73,
    ArrowLeft = 256 + 75,
    ArrowRight = 256 + 77,
    End = 256 + 79,
    ArrowDown = 256 + 80,
    PageDown = 256 + 81,
    Insert = 256 + 82,
    Delete = 256 + 83,
};

enum class MouseBtn : int32_t {
    LEFT = 0,
    MIDDLE = 1,
    RIGHT = 2,
    BACKWARD = 3,
    FORWARD = 4,
    // Counts the five real buttons, 0 to 4; as an enumerator it still takes a slot in
    // mouseBtnNames, which keeps MOUSE_BTN_UNKNOWN at index 6.
    MOUSE_BTN_COUNT = 5,
    MOUSE_BTN_UNKNOWN = 6,
};

// Indexed by MouseBtn.
inline constexpr std::array<const char*, 7> mouseBtnNames = {
    "MouseLeft", "MouseMiddle", "MouseRight", "MouseBackward", "MouseForward", "MOUSE_BTN_COUNT", "MOUSE_BTN_UNKNOWN",
};

enum class WheelDirection : int32_t {
    NONE = 0,
    LEFT = 1,
    RIGHT = 2,
    UP = 3,
    DOWN = 4,
    UNKNOWN = 5,
};

enum class StickIndex : int32_t {
    LeftStick = 0,
    RightStick = 1,
};

enum class Direction : int32_t {
    Left = 0,
    Right = 1,
    Up = 2,
    Down = 3,
};

// The kind of device behind a mapping.
enum class PhysicalDeviceType : int32_t {
    Keyboard = 0,
    Mouse = 1,  // buttons and wheel
    SDLGamepad = 2,
};

// What a mapping answers to GetMappingType; events are routed by it.
enum class MappingType : uint8_t {
    // Numbered differently from PhysicalDeviceType: 0 is Gamepad here but Keyboard there, so
    // convert by name, not by cast.
    Gamepad = 0,
    Keyboard = 1,
    Mouse = 2,  // buttons and wheel
    Unknown = 255,
};

}  // namespace Vorn
