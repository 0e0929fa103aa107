/*
 * Builds complete control configurations from one table of bindings shared by the profiles and one
 * row of device switches and motion sources per profile. NativeControlPreset starts from the
 * record's initial values, copies the profile's row over them, then fills the bindings by action
 * index. NativeControlDefaults takes the keyboard and mouse preset and opens it up to the
 * controller as well. Both return a new value and keep no state, so a caller must carry over
 * anything of its own, such as a chosen controller.
 */
#include <array>

#include "tavro_native/input/native_control_config.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;
using In::GamepadButton;
using In::KeyboardKey;
using In::MouseButton;

constexpr KeyboardKey Key(std::uint32_t code) { return KeyboardKey{code}; }
constexpr KeyboardKey kNoKey = KeyboardKey::None;

// The bindings every profile shares, in action order. Select takes the gamepad's start button and
// start its back button; zl takes key "2" and zr key "1".
struct PresetBinding {
    // Either key field may be kNoKey; only two rows of the table use the secondary one.
    KeyboardKey primary;
    KeyboardKey secondary;
    MouseButton mouse;  // keyboard_mouse only
    GamepadButton gamepad;
};

// The row number is the action number, so rows must keep the order of the action list: row 4 is
// "a", with keys 57 and 44, the left mouse button and gamepad A. A row put in the wrong place
// still compiles and shifts the bindings after it, and a row left out leaves a value-initialised
// entry at the end. The move and look rows name no gamepad button; sticks are chosen through
// ProfileRow instead.
constexpr std::array<PresetBinding, kNativeControlActionCount> kPresetBindings{{
    {Key(17), kNoKey, MouseButton::None, GamepadButton::None},                   // move_forward: w
    {Key(31), kNoKey, MouseButton::None, GamepadButton::None},                   // move_backward: s
    {Key(30), kNoKey, MouseButton::None, GamepadButton::None},                   // move_left: a
    {Key(32), kNoKey, MouseButton::None, GamepadButton::None},                   // move_right: d
    {Key(57), Key(44), MouseButton::Left, GamepadButton::A},                     // a: space, z
    {Key(45), kNoKey, MouseButton::Back, GamepadButton::B},                      // b: x
    {Key(46), kNoKey, MouseButton::Forward, GamepadButton::X},                   // x: c
    {Key(47), kNoKey, MouseButton::None, GamepadButton::Y},                      // y: v
    {Key(16), kNoKey, MouseButton::None, GamepadButton::LeftShoulder},           // l: q
    {Key(18), kNoKey, MouseButton::Right, GamepadButton::RightShoulder},         // r: e
    {Key(3), kNoKey, MouseButton::None, GamepadButton::LeftTrigger},             // zl: 2
    {Key(2), kNoKey, MouseButton::None, GamepadButton::RightTrigger},            // zr: 1
    {Key(28), kNoKey, MouseButton::None, GamepadButton::Start},                  // select: enter
    {Key(15), Key(14), MouseButton::None, GamepadButton::Back},                  // start: tab, backspace
    {Key(328), kNoKey, MouseButton::None, GamepadButton::DpadUp},                // dpad_up: arrow_up
    {Key(336), kNoKey, MouseButton::None, GamepadButton::DpadDown},              // dpad_down: arrow_down
    {Key(331), kNoKey, MouseButton::None, GamepadButton::DpadLeft},              // dpad_left: arrow_left
    {Key(333), kNoKey, MouseButton::None, GamepadButton::DpadRight},             // dpad_right: arrow_right
    {Key(34), kNoKey, MouseButton::None, GamepadButton::None},                   // gear: g
    {Key(50), kNoKey, MouseButton::None, GamepadButton::None},                   // map: m
    {Key(23), kNoKey, MouseButton::None, GamepadButton::None},                   // items: i
    {Key(72), kNoKey, MouseButton::None, GamepadButton::None},                   // look_up: numpad_8
    {Key(80), kNoKey, MouseButton::None, GamepadButton::None},                   // look_down: numpad_2
    {Key(75), kNoKey, MouseButton::None, GamepadButton::None},                   // look_left: numpad_4
    {Key(77), kNoKey, MouseButton::None, GamepadButton::None},                   // look_right: numpad_6
}};

// Filled by position in ProfileRowFor. The four switches in front have the same type, so swapping
// two members here compiles and silently changes the profiles.
struct ProfileRow {
    bool keyboard;
    bool mouse;
    bool controller;
    bool capture_mouse;
    In::AnalogStick movement_stick;
    In::MotionSource aim_source;
    In::MotionSource free_camera_source;
};

// Device switches, movement stick and the two motion sources of a profile. Only the keyboard and
// mouse profile captures the mouse.
ProfileRow ProfileRowFor(In::ControlProfile profile) {
    using In::AnalogStick;
    using In::MotionSource;
    switch (profile) {
        case In::ControlProfile::Keyboard:
            return {true, false, false, false, AnalogStick::Disabled, MotionSource::DigitalLook,
                    MotionSource::DigitalLook};
        case In::ControlProfile::KeyboardMouse:
            return {true, true, false, true, AnalogStick::Disabled, MotionSource::Mouse, MotionSource::Mouse};
        // The one row whose two sources differ: aiming is left on Automatic while the free camera
        // is tied to the right stick.
        case In::ControlProfile::Controller:
            return {false, false, true, false, AnalogStick::Left, MotionSource::Automatic, MotionSource::RightStick};
        // Custom lands here, as does a value outside the enumeration, so the function has a row
        // for whatever it is given.
        default:
            return {true, true, true, false, AnalogStick::Left, MotionSource::Mouse, MotionSource::Mouse};
    }
}

}  // namespace

NativeControlConfig NativeControlPreset(In::ControlProfile profile) {
    NativeControlConfig config;  // the record's initial values are the presets' starting point
    const ProfileRow row = ProfileRowFor(profile);
    config.profile = profile;
    config.keyboard = row.keyboard;
    config.mouse = row.mouse;
    config.controller = row.controller;
    config.capture_mouse = row.capture_mouse;
    config.movement_stick = row.movement_stick;
    config.aim_source = row.aim_source;
    config.free_camera_source = row.free_camera_source;
    // Keys and gamepad buttons are filled even for a device the profile switches off: the
    // controller profile still binds key 17 to action 0 but has keyboard set to false. Switching
    // the device on later then finds its bindings in place.
    for (std::size_t i = 0; i < kNativeControlActionCount; ++i) {
        In::HostBinding& binding = config.bindings[i];
        binding.keyboard_primary = kPresetBindings[i].primary;
        binding.keyboard_secondary = kPresetBindings[i].secondary;
        binding.gamepad = kPresetBindings[i].gamepad;
        // In the other profiles the mouse field keeps the initial value of HostBinding, although
        // the Custom row switches the mouse on.
        if (profile == In::ControlProfile::KeyboardMouse) binding.mouse = kPresetBindings[i].mouse;
    }
    if (profile == In::ControlProfile::Custom) {
        config.keyboard = true;
        config.mouse = true;
        config.controller = true;
        config.movement_stick = In::AnalogStick::Left;
    }
    return config;
}

// Built from the keyboard and mouse preset because that is the one preset with mouse buttons in
// its bindings. Keyboard and mouse stay on from it, and the lines below add the controller and its
// left stick.
NativeControlConfig NativeControlDefaults() {
    NativeControlConfig config = NativeControlPreset(In::ControlProfile::KeyboardMouse);
    // Set after the preset is built: asking for the Custom preset directly would leave the mouse
    // buttons out.
    config.profile = In::ControlProfile::Custom;
    config.controller = true;
    config.capture_mouse = false;
    config.movement_stick = In::AnalogStick::Left;
    config.aim_source = In::MotionSource::Automatic;
    config.free_camera_source = In::MotionSource::Automatic;
    return config;
}

}  // namespace TavroNativeGame
