/*
 * Pairs each enum with a constexpr table of value and name rows, which the functions declared at
 * the end read in both directions. For enums numbered from zero without gaps, the row position
 * equals the value and naming depends on that order; parsing searches by name and does not. The
 * button tables start with a "none" row, which shifts positions by one, and key codes are searched
 * because they have gaps. Binding capture also walks the key and button tables, so they decide
 * what can be captured and which of several held inputs wins.
 */
#pragma once

// The input vocabulary's enumerations and their stored names: hardware and control profiles, sticks,
// motion sources, the 22 digital controls and the host keys and buttons. Names are the words the
// control configuration file and the Controls page use.

#include <array>
#include <cstdint>
#include <string_view>

#include "tavro_native/input/quarrow_host_binding.h"
#include "tavro_native/input/quarrow_motion_source.h"

namespace Quarrow::Input {

// Decides whether the extra-HID sample carries anything: ProjectExtraHid fills it for
// Old3dsCirclePadPro and New3ds and returns zeros for other values. The numbers are also row
// positions in the name table, so a new profile goes at the end of both.
enum class HardwareProfile : std::uint8_t {
    Old3ds = 0,
    Old3dsCirclePadPro = 1,
    New3ds = 2,
};

enum class ControlProfile : std::uint8_t {
    Keyboard = 0,
    KeyboardMouse = 1,
    Controller = 2,
    Custom = 3,
};

// Disabled is zero, so a value-initialised AnalogStick selects no stick.
enum class AnalogStick : std::uint8_t {
    Disabled = 0,
    Left = 1,
    Right = 2,
};

// These are consecutive positions, not HID button bits: A is 4 here but 0x1 in Button, so a
// control must be mapped before it can be used as a mask. The circle pad and C-stick directions
// have entries here although Button has no bits for them.
enum class DigitalControl : std::uint8_t {
    CirclePadUp = 0,
    CirclePadDown = 1,
    CirclePadLeft = 2,
    CirclePadRight = 3,
    A = 4,
    B = 5,
    X = 6,
    Y = 7,
    L = 8,
    R = 9,
    ZL = 10,
    ZR = 11,
    Select = 12,
    Start = 13,
    DpadUp = 14,
    DpadDown = 15,
    DpadLeft = 16,
    DpadRight = 17,
    CStickUp = 18,
    CStickDown = 19,
    CStickLeft = 20,
    CStickRight = 21,
};

// One more than the highest value, CStickRight at 21. It also sizes the name table: a surplus row
// fails to compile, but a count raised without a new row leaves an empty last row whose name
// pointer is null.
inline constexpr std::size_t kDigitalControlCount = 22;

template <typename Value>
struct NameRow {
    // Two rows may share a value, as "none" and "unbound" do for key 0; both names then parse,
    // while naming settles on one of them.
    Value value;
    // Must view a complete string literal. The name functions return only the data pointer and
    // lose the length, so a view of part of a text would read on past its end.
    std::string_view name;
};

// Rows must follow the enum's order. Naming goes by position alone, so two swapped rows would
// still compile and parse correctly but give each other's names.
inline constexpr std::array<NameRow<HardwareProfile>, 3> kHardwareProfiles{{
    {HardwareProfile::Old3ds, "old_3ds"},
    {HardwareProfile::Old3dsCirclePadPro, "old_3ds_circle_pad_pro"},
    {HardwareProfile::New3ds, "new_3ds"},
}};

// Parsing is an exact match on these words, so changing one makes text stored with the old word
// fail to parse.
inline constexpr std::array<NameRow<ControlProfile>, 4> kControlProfiles{{
    {ControlProfile::Keyboard, "keyboard"},
    {ControlProfile::KeyboardMouse, "keyboard_mouse"},
    {ControlProfile::Controller, "controller"},
    {ControlProfile::Custom, "custom"},
}};

// "left" and "right" are mouse button names as well; each parser searches only its own table, so
// they do not clash.
inline constexpr std::array<NameRow<AnalogStick>, 3> kAnalogSticks{{
    {AnalogStick::Disabled, "disabled"},
    {AnalogStick::Left, "left"},
    {AnalogStick::Right, "right"},
}};

// MotionSourceName indexes this table by value, so the rows must keep to the numbering of
// MotionSource, which is defined in its own header. A value of 8 or more names as "unknown".
inline constexpr std::array<NameRow<MotionSource>, 8> kMotionSources{{
    {MotionSource::Disabled, "disabled"},
    {MotionSource::DigitalLook, "digital_look"},
    {MotionSource::Mouse, "mouse"},
    {MotionSource::RightStick, "right_stick"},
    {MotionSource::ControllerGyroscope, "controller_gyroscope"},
    {MotionSource::ControllerAccelerometer, "controller_accelerometer"},
    {MotionSource::ControllerMotion, "controller_motion"},
    {MotionSource::Automatic, "automatic"},
}};

inline constexpr std::array<NameRow<DigitalControl>, kDigitalControlCount> kDigitalControls{{
    {DigitalControl::CirclePadUp, "circle_pad_up"},
    {DigitalControl::CirclePadDown, "circle_pad_down"},
    {DigitalControl::CirclePadLeft, "circle_pad_left"},
    {DigitalControl::CirclePadRight, "circle_pad_right"},
    {DigitalControl::A, "a"},
    {DigitalControl::B, "b"},
    {DigitalControl::X, "x"},
    {DigitalControl::Y, "y"},
    {DigitalControl::L, "l"},
    {DigitalControl::R, "r"},
    {DigitalControl::ZL, "zl"},
    {DigitalControl::ZR, "zr"},
    {DigitalControl::Select, "select"},
    {DigitalControl::Start, "start"},
    {DigitalControl::DpadUp, "dpad_up"},
    {DigitalControl::DpadDown, "dpad_down"},
    {DigitalControl::DpadLeft, "dpad_left"},
    {DigitalControl::DpadRight, "dpad_right"},
    {DigitalControl::CStickUp, "c_stick_up"},
    {DigitalControl::CStickDown, "c_stick_down"},
    {DigitalControl::CStickLeft, "c_stick_left"},
    {DigitalControl::CStickRight, "c_stick_right"},
}};

// "unbound" parses as key 0 but never names: 0 names as "none".
inline constexpr std::array<NameRow<KeyboardKey>, 60> kKeyboardKeys{{
    {KeyboardKey{0}, "none"},
    {KeyboardKey{1}, "escape"},
    {KeyboardKey{2}, "1"},
    {KeyboardKey{3}, "2"},
    {KeyboardKey{4}, "3"},
    {KeyboardKey{5}, "4"},
    {KeyboardKey{6}, "5"},
    {KeyboardKey{7}, "6"},
    {KeyboardKey{8}, "7"},
    {KeyboardKey{9}, "8"},
    {KeyboardKey{10}, "9"},
    {KeyboardKey{11}, "0"},
    {KeyboardKey{12}, "minus"},
    {KeyboardKey{13}, "plus"},
    {KeyboardKey{14}, "backspace"},
    {KeyboardKey{15}, "tab"},
    {KeyboardKey{16}, "q"},
    {KeyboardKey{17}, "w"},
    {KeyboardKey{18}, "e"},
    {KeyboardKey{19}, "r"},
    {KeyboardKey{20}, "t"},
    {KeyboardKey{21}, "y"},
    {KeyboardKey{22}, "u"},
    {KeyboardKey{23}, "i"},
    {KeyboardKey{24}, "o"},
    {KeyboardKey{25}, "p"},
    {KeyboardKey{28}, "enter"},
    {KeyboardKey{29}, "control"},
    {KeyboardKey{30}, "a"},
    {KeyboardKey{31}, "s"},
    {KeyboardKey{32}, "d"},
    {KeyboardKey{33}, "f"},
    {KeyboardKey{34}, "g"},
    {KeyboardKey{35}, "h"},
    {KeyboardKey{36}, "j"},
    {KeyboardKey{37}, "k"},
    {KeyboardKey{38}, "l"},
    {KeyboardKey{42}, "shift"},
    {KeyboardKey{44}, "z"},
    {KeyboardKey{45}, "x"},
    {KeyboardKey{46}, "c"},
    {KeyboardKey{47}, "v"},
    {KeyboardKey{48}, "b"},
    {KeyboardKey{49}, "n"},
    {KeyboardKey{50}, "m"},
    {KeyboardKey{51}, "comma"},
    {KeyboardKey{52}, "period"},
    {KeyboardKey{53}, "slash"},
    {KeyboardKey{54}, "right_shift"},
    {KeyboardKey{56}, "alt"},
    {KeyboardKey{57}, "space"},
    {KeyboardKey{72}, "numpad_8"},
    {KeyboardKey{75}, "numpad_4"},
    {KeyboardKey{77}, "numpad_6"},
    {KeyboardKey{80}, "numpad_2"},
    {KeyboardKey{328}, "arrow_up"},
    {KeyboardKey{331}, "arrow_left"},
    {KeyboardKey{333}, "arrow_right"},
    {KeyboardKey{336}, "arrow_down"},
    {KeyboardKey{0}, "unbound"},
}};

// None stands first although its value is 255: read as a signed byte it is -1, and adding one
// gives row 0, while Left (0) gives row 1. A new button takes the value after Forward and a row at
// the end, and the limit of 6 in MouseButtonName has to grow with it.
inline constexpr std::array<NameRow<MouseButton>, 6> kMouseButtons{{
    {MouseButton::None, "none"},
    {MouseButton::Left, "left"},
    {MouseButton::Middle, "middle"},
    {MouseButton::Right, "right"},
    {MouseButton::Back, "back"},
    {MouseButton::Forward, "forward"},
}};

// Row n + 1 holds button n, so naming indexes by value; "unbound" parses as none but never names.
inline constexpr std::array<NameRow<GamepadButton>, 19> kGamepadButtons{{
    {GamepadButton::None, "none"},
    {GamepadButton::A, "a"},
    {GamepadButton::B, "b"},
    {GamepadButton::X, "x"},
    {GamepadButton::Y, "y"},
    {GamepadButton::Back, "back"},
    {GamepadButton::Guide, "guide"},
    {GamepadButton::Start, "start"},
    {GamepadButton::LeftStick, "left_stick"},
    {GamepadButton::RightStick, "right_stick"},
    {GamepadButton::LeftShoulder, "left_shoulder"},
    {GamepadButton::RightShoulder, "right_shoulder"},
    {GamepadButton::DpadUp, "dpad_up"},
    {GamepadButton::DpadDown, "dpad_down"},
    {GamepadButton::DpadLeft, "dpad_left"},
    {GamepadButton::DpadRight, "dpad_right"},
    {GamepadButton::LeftTrigger, "left_trigger"},
    {GamepadButton::RightTrigger, "right_trigger"},
    {GamepadButton::None, "unbound"},
}};

// Names are NUL-terminated static texts; a value without a row names as "unknown".
const char* HardwareProfileName(HardwareProfile profile);
const char* ControlProfileName(ControlProfile profile);
const char* AnalogStickName(AnalogStick stick);
const char* MotionSourceName(MotionSource source);
const char* DigitalControlName(DigitalControl control);
// A key without a row, such as code 26, can still be held in a binding but names as "unknown",
// which does not parse back.
const char* KeyboardKeyName(KeyboardKey key);
const char* MouseButtonName(MouseButton button);
const char* GamepadButtonName(GamepadButton button);

// Exact, case-sensitive; on no match or a null `out` false, writing nothing.
bool ParseHardwareProfile(std::string_view name, HardwareProfile* out);
bool ParseControlProfile(std::string_view name, ControlProfile* out);
bool ParseAnalogStick(std::string_view name, AnalogStick* out);
bool ParseMotionSource(std::string_view name, MotionSource* out);
// The whole name has to match: "dpad_up" gives 14, but "up" alone fails.
bool ParseDigitalControl(std::string_view name, DigitalControl* out);
// Gives the scan code, with extended keys kept apart from the numpad: "numpad_8" is 72 and
// "arrow_up" is 72 + 0x100 = 328.
bool ParseKeyboardKey(std::string_view name, KeyboardKey* out);
// True means the word is known, not that a button is bound: "none" succeeds and writes
// MouseButton::None.
bool ParseMouseButton(std::string_view name, MouseButton* out);
bool ParseGamepadButton(std::string_view name, GamepadButton* out);

}  // namespace Quarrow::Input
