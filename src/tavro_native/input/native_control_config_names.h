#pragma once

// The title actions' names and the names of every enumeration the control configuration holds.

#include <array>
#include <string_view>

#include "tavro_native/input/native_control_config.h"

namespace TavroNativeGame {

struct NativeControlActionRow {
    NativeControlAction action;
    std::string_view name;  // file keys, the Controls page and messages
};

inline constexpr std::array<NativeControlActionRow, kNativeControlActionCount> kActions{{
    {NativeControlAction::MoveForward, "move_forward"},
    {NativeControlAction::MoveBackward, "move_backward"},
    {NativeControlAction::MoveLeft, "move_left"},
    {NativeControlAction::MoveRight, "move_right"},
    {NativeControlAction::A, "a"},
    {NativeControlAction::B, "b"},
    {NativeControlAction::X, "x"},
    {NativeControlAction::Y, "y"},
    {NativeControlAction::L, "l"},
    {NativeControlAction::R, "r"},
    {NativeControlAction::ZL, "zl"},
    {NativeControlAction::ZR, "zr"},
    {NativeControlAction::Select, "select"},
    {NativeControlAction::Start, "start"},
    {NativeControlAction::DpadUp, "dpad_up"},
    {NativeControlAction::DpadDown, "dpad_down"},
    {NativeControlAction::DpadLeft, "dpad_left"},
    {NativeControlAction::DpadRight, "dpad_right"},
    {NativeControlAction::Gear, "gear"},
    {NativeControlAction::Map, "map"},
    {NativeControlAction::Items, "items"},
    {NativeControlAction::LookUp, "look_up"},
    {NativeControlAction::LookDown, "look_down"},
    {NativeControlAction::LookLeft, "look_left"},
    {NativeControlAction::LookRight, "look_right"},
}};

const char* NativeControlProfileName(Quarrow::Input::ControlProfile profile);
const char* NativeKeyboardKeyName(Quarrow::Input::KeyboardKey key);
const char* NativeMouseButtonName(Quarrow::Input::MouseButton button);
const char* NativeGamepadButtonName(Quarrow::Input::GamepadButton button);
const char* NativeAnalogStickName(Quarrow::Input::AnalogStick stick);
const char* NativeMotionSourceName(Quarrow::Input::MotionSource source);
// "unknown" past the last action.
const char* NativeControlActionName(NativeControlAction action);

// Exact and case-sensitive, no trimming; a null `out` or no match gives false and writes nothing.
bool ParseNativeControlProfile(std::string_view name, Quarrow::Input::ControlProfile* out);
bool ParseNativeKeyboardKey(std::string_view name, Quarrow::Input::KeyboardKey* out);
bool ParseNativeMouseButton(std::string_view name, Quarrow::Input::MouseButton* out);
bool ParseNativeGamepadButton(std::string_view name, Quarrow::Input::GamepadButton* out);
bool ParseNativeAnalogStick(std::string_view name, Quarrow::Input::AnalogStick* out);
bool ParseNativeMotionSource(std::string_view name, Quarrow::Input::MotionSource* out);
bool ParseNativeControlAction(std::string_view name, NativeControlAction* out);

}  // namespace TavroNativeGame
