/*
 * Pins down the control configuration record itself: action names, the contents of each preset,
 * the defaults, equality and the validation rules. Expected values are written out as tables of
 * names and literals, so a changed default shows up as a failure on a named row.
 * ExpectCommonMembers and ExpectBindings hold what several records share, and the preset and
 * defaults tests call both after checking the members that differ. Validation is checked both on
 * the finished presets, which must pass, and on defaults with one or two members altered.
 */
#include "tavro_native/input/native_control_config.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/input/native_control_config_names.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;
using In::AnalogStick;
using In::ControlProfile;
using In::MotionSource;

TEST(NativeControlActions, NamesAndParsing) {
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        // The position in kActions must equal the enumerator's value, so a new action has to be
        // inserted at the matching place in both.
        EXPECT_EQ(static_cast<std::size_t>(kActions[i].action), i);
        NativeControlAction parsed{};
        ASSERT_TRUE(ParseNativeControlAction(kActions[i].name, &parsed)) << kActions[i].name;
        EXPECT_EQ(parsed, kActions[i].action);
        EXPECT_EQ(NativeControlActionName(kActions[i].action), kActions[i].name);
    }
    // Value 24 is the last action, as there are 25 of them counted from 0. The first value past
    // the end must give "unknown" instead of reading beyond the table.
    EXPECT_STREQ(NativeControlActionName(NativeControlAction{24}), "look_right");
    EXPECT_STREQ(NativeControlActionName(NativeControlAction{25}), "unknown");
    // Starts from a value other than the expected one, so the check for 14 proves that the parser
    // wrote its output.
    NativeControlAction action = NativeControlAction::A;
    ASSERT_TRUE(ParseNativeControlAction("dpad_up", &action));
    EXPECT_EQ(action, NativeControlAction{14});
    // Matching is exact: other letter case, a trailing space, an empty string and a mere prefix
    // are all refused. The output is set again on each round to show that a refusal leaves it
    // untouched.
    for (const char* refused : {"DPAD_UP", "dpad_up ", "", "dpad"}) {
        action = NativeControlAction::A;
        EXPECT_FALSE(ParseNativeControlAction(refused, &action)) << refused;
        EXPECT_EQ(action, NativeControlAction::A);
    }
    // "a" is a valid action name, so the refusal here is due to the null output alone.
    EXPECT_FALSE(ParseNativeControlAction("a", nullptr));
}

TEST(NativeControlNames, ForwardToTheInputModel) {
    EXPECT_STREQ(NativeControlProfileName(ControlProfile::KeyboardMouse), "keyboard_mouse");
    EXPECT_STREQ(NativeKeyboardKeyName(In::KeyboardKey{333}), "arrow_right");
    EXPECT_STREQ(NativeMouseButtonName(In::MouseButton::None), "none");
    EXPECT_STREQ(NativeGamepadButtonName(In::GamepadButton{17}), "unknown");
    EXPECT_STREQ(NativeAnalogStickName(AnalogStick::Right), "right");
    EXPECT_STREQ(NativeMotionSourceName(MotionSource::Automatic), "automatic");
    In::MotionSource source{};
    EXPECT_TRUE(ParseNativeMotionSource("digital_look", &source));
    EXPECT_EQ(source, MotionSource::DigitalLook);
    In::GamepadButton button{};
    // "unbound" is accepted as another word for None on gamepad buttons but refused for mouse
    // buttons just below, so the parsers do not share one set of spellings.
    EXPECT_TRUE(ParseNativeGamepadButton("unbound", &button));
    EXPECT_EQ(button, In::GamepadButton::None);
    In::MouseButton mouse{};
    EXPECT_FALSE(ParseNativeMouseButton("unbound", &mouse));
    In::KeyboardKey key{};
    EXPECT_FALSE(ParseNativeKeyboardKey("Escape", &key));
    In::ControlProfile profile{};
    EXPECT_TRUE(ParseNativeControlProfile("custom", &profile));
    In::AnalogStick stick{};
    EXPECT_FALSE(ParseNativeAnalogStick("Left", &stick));
}

// The binding table by names, one row per action: primary, secondary, mouse (keyboard_mouse only),
// gamepad.
struct BindingRow {
    const char* action;
    const char* primary;
    const char* secondary;
    const char* mouse;
    const char* gamepad;
};
// Rows must stand in the order of the action values, because ExpectBindings uses the row number as
// the action and as the index into config.bindings. For example, dpad_up is the fifteenth row and
// so stands for action 14. The select action expects the gamepad's start button and the start
// action its back button.
constexpr BindingRow kBindingTable[] = {
    {"move_forward", "w", "none", "none", "none"},
    {"move_backward", "s", "none", "none", "none"},
    {"move_left", "a", "none", "none", "none"},
    {"move_right", "d", "none", "none", "none"},
    {"a", "space", "z", "left", "a"},
    {"b", "x", "none", "back", "b"},
    {"x", "c", "none", "forward", "x"},
    {"y", "v", "none", "none", "y"},
    {"l", "q", "none", "none", "left_shoulder"},
    {"r", "e", "none", "right", "right_shoulder"},
    {"zl", "2", "none", "none", "left_trigger"},
    {"zr", "1", "none", "none", "right_trigger"},
    {"select", "enter", "none", "none", "start"},
    {"start", "tab", "backspace", "none", "back"},
    {"dpad_up", "arrow_up", "none", "none", "dpad_up"},
    {"dpad_down", "arrow_down", "none", "none", "dpad_down"},
    {"dpad_left", "arrow_left", "none", "none", "dpad_left"},
    {"dpad_right", "arrow_right", "none", "none", "dpad_right"},
    {"gear", "g", "none", "none", "none"},
    {"map", "m", "none", "none", "none"},
    {"items", "i", "none", "none", "none"},
    {"look_up", "numpad_8", "none", "none", "none"},
    {"look_down", "numpad_2", "none", "none", "none"},
    {"look_left", "numpad_4", "none", "none", "none"},
    {"look_right", "numpad_6", "none", "none", "none"},
};

// Gamepad and keyboard columns are checked whatever devices the record enables, so a keyboard-only
// preset must still carry its gamepad buttons. Only the mouse column depends on the flag: action
// "a" expects "left" with it and "none" without.
void ExpectBindings(const NativeControlConfig& config, bool with_mouse) {
    // Guards the loop below from running past the table when an action is added without a row. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(std::size(kBindingTable), kNativeControlActionCount);
    for (std::size_t i = 0; i < kNativeControlActionCount; ++i) {
        const BindingRow& row = kBindingTable[i];
        SCOPED_TRACE(row.action);
        EXPECT_STREQ(NativeControlActionName(NativeControlAction(i)), row.action);
        const In::HostBinding& binding = config.bindings[i];
        EXPECT_STREQ(NativeKeyboardKeyName(binding.keyboard_primary), row.primary);
        EXPECT_STREQ(NativeKeyboardKeyName(binding.keyboard_secondary), row.secondary);
        EXPECT_STREQ(NativeMouseButtonName(binding.mouse), with_mouse ? row.mouse : "none");
        EXPECT_STREQ(NativeGamepadButtonName(binding.gamepad), row.gamepad);
    }
}

// The members every preset shares with the default-constructed record.
void ExpectCommonMembers(const NativeControlConfig& c) {
    EXPECT_EQ(c.movement_dead_zone_percent, 18u);
    EXPECT_EQ(c.look_dead_zone_percent, 20u);
    EXPECT_EQ(c.trigger_dead_zone_percent, 20u);
    // Plain equality works for 0.35 although it has no exact binary form, because the literal is
    // rounded to the same float on both sides. A value reached by arithmetic might differ in the
    // last bit.
    EXPECT_EQ(c.mouse_degrees_per_pixel, 0.35f);
    EXPECT_EQ(c.free_camera_mouse_units_per_pixel, 4.0f);
    EXPECT_EQ(c.right_stick_max_degrees_per_second, 180.0f);
    EXPECT_EQ(c.gyroscope_sensitivity, 1.0f);
    EXPECT_EQ(c.accelerometer_sensitivity, 1.0f);
    EXPECT_FALSE(c.invert_x);
    EXPECT_FALSE(c.invert_y);
    EXPECT_TRUE(c.controller_guid.empty() && c.controller_serial.empty());
    EXPECT_TRUE(c.calibration_controller_guid.empty() && c.calibration_controller_serial.empty());
    EXPECT_TRUE(c.controller_touchpad_enabled);
    EXPECT_EQ(c.controller_touchpad_index, 0u);
    EXPECT_EQ(c.gyroscope_bias_dps, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    // The neutral direction is not all zeros. The runtime tests expect this same vector when a
    // calibration does not belong to the selected controller.
    EXPECT_EQ(c.accelerometer_neutral, (std::array<float, 3>{0.0f, -1.0f, 0.0f}));
}

TEST(NativeControlPreset, EachProfileFollowsItsTable) {
    // mouse_bindings is kept apart from mouse because the two differ: Custom enables the mouse as
    // a device but has no mouse buttons bound.
    struct Row {
        ControlProfile profile;
        bool keyboard, mouse, controller, capture_mouse;
        AnalogStick movement_stick;
        MotionSource aim, free_camera;
        bool mouse_bindings;
    };
    const Row rows[] = {
        {ControlProfile::Keyboard, true, false, false, false, AnalogStick::Disabled, MotionSource::DigitalLook,
         MotionSource::DigitalLook, false},
        {ControlProfile::KeyboardMouse, true, true, false, true, AnalogStick::Disabled, MotionSource::Mouse,
         MotionSource::Mouse, true},
        {ControlProfile::Controller, false, false, true, false, AnalogStick::Left, MotionSource::Automatic,
         MotionSource::RightStick, false},
        {ControlProfile::Custom, true, true, true, false, AnalogStick::Left, MotionSource::Mouse, MotionSource::Mouse,
         false},
    };
    for (const Row& row : rows) {
        // Names the profile in a failure message, since the checks in the shared helpers are
        // otherwise the same for all four rows.
        SCOPED_TRACE(NativeControlProfileName(row.profile));
        const NativeControlConfig c = NativeControlPreset(row.profile);
        EXPECT_EQ(c.profile, row.profile);
        EXPECT_EQ(c.keyboard, row.keyboard);
        EXPECT_EQ(c.mouse, row.mouse);
        EXPECT_EQ(c.controller, row.controller);
        EXPECT_EQ(c.capture_mouse, row.capture_mouse);
        EXPECT_EQ(c.movement_stick, row.movement_stick);
        EXPECT_EQ(c.aim_source, row.aim);
        EXPECT_EQ(c.free_camera_source, row.free_camera);
        ExpectCommonMembers(c);
        ExpectBindings(c, row.mouse_bindings);
        // Seeded with text to show that a successful validation does not clear or rewrite the
        // caller's error string.
        std::string error = "untouched";
        EXPECT_TRUE(ValidateNativeControlConfig(c, &error));
        EXPECT_EQ(error, "untouched");
    }
}

// The defaults carry the Custom profile but are not the Custom preset. Aim and free camera are
// Automatic here where the preset has Mouse, and the mouse buttons are bound where the preset
// leaves them empty.
TEST(NativeControlDefaults, AFreshInstallationPlaysFromEveryDevice) {
    const NativeControlConfig c = NativeControlDefaults();
    EXPECT_EQ(c.profile, ControlProfile::Custom);
    EXPECT_TRUE(c.keyboard && c.mouse && c.controller);
    EXPECT_FALSE(c.capture_mouse);
    EXPECT_EQ(c.movement_stick, AnalogStick::Left);
    EXPECT_EQ(c.aim_source, MotionSource::Automatic);
    EXPECT_EQ(c.free_camera_source, MotionSource::Automatic);
    ExpectCommonMembers(c);
    ExpectBindings(c, true);
    EXPECT_TRUE(ValidateNativeControlConfig(c, nullptr));
}

// A default-constructed record is not a ready preset. It says KeyboardMouse, yet has the
// controller enabled, the left stick for movement and Automatic aim, where that preset has no
// controller, a disabled stick and Mouse. Its bindings are all empty, so code that needs playable
// controls must start from a preset or the defaults.
TEST(NativeControlConfig, DefaultConstructedRecordAndEquality) {
    const NativeControlConfig c;
    EXPECT_EQ(c.profile, ControlProfile::KeyboardMouse);
    EXPECT_TRUE(c.keyboard && c.mouse && c.controller && c.capture_mouse);
    EXPECT_EQ(c.movement_stick, AnalogStick::Left);
    EXPECT_EQ(c.aim_source, MotionSource::Automatic);
    EXPECT_EQ(c.free_camera_source, MotionSource::Mouse);
    ExpectCommonMembers(c);
    for (const In::HostBinding& binding : c.bindings) EXPECT_EQ(binding, In::HostBinding{});

    NativeControlConfig other = c;
    EXPECT_EQ(other, c);
    // A difference in this one string must be enough to make two records unequal, so a calibration
    // for another controller is not taken for the same configuration.
    other.calibration_controller_serial = "abc";
    EXPECT_NE(other, c);
    NativeControlConfig nan_a = c;
    nan_a.gyroscope_sensitivity = std::numeric_limits<float>::quiet_NaN();
    const NativeControlConfig nan_b = nan_a;
    // Equality follows floating-point rules, under which NaN differs from itself. A record holding
    // NaN is therefore unequal even to its own copy, which a bytewise comparison would get wrong.
    EXPECT_NE(nan_a, nan_b);
}

TEST(ValidateNativeControlConfig, RulesInOrder) {
    // Being constexpr, these two can be used inside the lambdas below without a capture.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr const char* kTouchpad = "controller touchpad index must be in [0, 15]";
    constexpr const char* kDeadZones = "native control dead zones must be in [0, 95]";
    constexpr const char* kSensitivity = "native control sensitivity is outside its valid range";
    constexpr const char* kGyroscope = "native control gyroscope calibration is invalid";
    constexpr const char* kAccelerometer = "native control accelerometer calibration is invalid";
    struct Case {
        const char* name;
        // A plain function pointer, so each lambda in the table must stay free of captures to
        // convert to it.
        void (*change)(NativeControlConfig&);
        const char* message;  // null: passes
    };
    // Limits are tested from both sides, for example 95 passes and 96 fails. Rows with two bad
    // members fix which message wins: touchpad before dead zones, sensitivity before calibration,
    // gyroscope before accelerometer. NaN rows matter because NaN compares false with both limits,
    // so a test for "too small or too large" would let it through. The row with mouse 0.01 needs a
    // limit held as float: 0.01f lies slightly below the double 0.01 and would be refused against
    // that.
    const Case cases[] = {
        {"dead zones of 95", [](NativeControlConfig& c) { c.movement_dead_zone_percent = c.look_dead_zone_percent = c.trigger_dead_zone_percent = 95; }, nullptr},
        {"movement dead zone 96", [](NativeControlConfig& c) { c.movement_dead_zone_percent = 96; }, kDeadZones},
        {"look dead zone 96", [](NativeControlConfig& c) { c.look_dead_zone_percent = 96; }, kDeadZones},
        {"trigger dead zone huge", [](NativeControlConfig& c) { c.trigger_dead_zone_percent = 0xFFFFFFFFu; }, kDeadZones},
        {"touchpad 15", [](NativeControlConfig& c) { c.controller_touchpad_index = 15; }, nullptr},
        {"touchpad 16", [](NativeControlConfig& c) { c.controller_touchpad_index = 16; }, kTouchpad},
        {"touchpad 16 and dead zone 96", [](NativeControlConfig& c) { c.controller_touchpad_index = 16; c.movement_dead_zone_percent = 96; }, kTouchpad},
        {"mouse 0.01", [](NativeControlConfig& c) { c.mouse_degrees_per_pixel = 0.01f; }, nullptr},
        {"mouse 20", [](NativeControlConfig& c) { c.mouse_degrees_per_pixel = 20.0f; }, nullptr},
        {"mouse 0.0099", [](NativeControlConfig& c) { c.mouse_degrees_per_pixel = 0.0099f; }, kSensitivity},
        {"mouse NaN", [](NativeControlConfig& c) { c.mouse_degrees_per_pixel = kNaN; }, kSensitivity},
        {"mouse infinity", [](NativeControlConfig& c) { c.mouse_degrees_per_pixel = kInf; }, kSensitivity},
        {"camera 0.1", [](NativeControlConfig& c) { c.free_camera_mouse_units_per_pixel = 0.1f; }, nullptr},
        {"camera 40.5", [](NativeControlConfig& c) { c.free_camera_mouse_units_per_pixel = 40.5f; }, kSensitivity},
        {"stick 1080", [](NativeControlConfig& c) { c.right_stick_max_degrees_per_second = 1080.0f; }, nullptr},
        {"stick 1080.5", [](NativeControlConfig& c) { c.right_stick_max_degrees_per_second = 1080.5f; }, kSensitivity},
        {"stick 9.9", [](NativeControlConfig& c) { c.right_stick_max_degrees_per_second = 9.9f; }, kSensitivity},
        {"gyroscope sensitivity 10.01", [](NativeControlConfig& c) { c.gyroscope_sensitivity = 10.01f; }, kSensitivity},
        {"accelerometer sensitivity -inf", [](NativeControlConfig& c) { c.accelerometer_sensitivity = -kInf; }, kSensitivity},
        {"sensitivity before calibration", [](NativeControlConfig& c) { c.gyroscope_sensitivity = kNaN; c.gyroscope_bias_dps[0] = kNaN; }, kSensitivity},
        {"bias -10000", [](NativeControlConfig& c) { c.gyroscope_bias_dps = {-10000.0f, 10000.0f, 0.0f}; }, nullptr},
        {"bias 10001", [](NativeControlConfig& c) { c.gyroscope_bias_dps[2] = 10001.0f; }, kGyroscope},
        {"bias NaN", [](NativeControlConfig& c) { c.gyroscope_bias_dps[1] = kNaN; }, kGyroscope},
        {"neutral (0, -100, 0)", [](NativeControlConfig& c) { c.accelerometer_neutral = {0.0f, -100.0f, 0.0f}; }, nullptr},
        {"neutral (0, -100.5, 0)", [](NativeControlConfig& c) { c.accelerometer_neutral = {0.0f, -100.5f, 0.0f}; }, kAccelerometer},
        {"neutral infinity", [](NativeControlConfig& c) { c.accelerometer_neutral[0] = kInf; }, kAccelerometer},
        {"gyroscope before accelerometer", [](NativeControlConfig& c) { c.accelerometer_neutral[0] = kInf; c.gyroscope_bias_dps[0] = kInf; }, kGyroscope},
        {"enumerations and strings are not looked at", [](NativeControlConfig& c) { c.profile = ControlProfile{9}; c.aim_source = MotionSource{200}; c.controller_guid = "?"; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the defaults, which pass by themselves, so a failure can come only from
        // this row's change and nothing carries over from the row before.
        NativeControlConfig config = NativeControlDefaults();
        c.change(config);
        // The old text must survive a pass and be replaced completely on a failure, so both
        // outcomes can be told from this one string.
        std::string error = "previous";
        EXPECT_EQ(ValidateNativeControlConfig(config, &error), c.message == nullptr);
        EXPECT_EQ(error, c.message == nullptr ? "previous" : c.message);
        // The verdict must be the same when the caller passes no place for a message.
        EXPECT_EQ(ValidateNativeControlConfig(config, nullptr), c.message == nullptr);
    }
}

}  // namespace
}  // namespace TavroNativeGame
