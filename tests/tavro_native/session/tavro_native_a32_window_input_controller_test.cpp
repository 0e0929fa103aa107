/*
 * Tests the two halves of SDL controller input: ResolveSdlController, which lists the attached
 * controllers of a map and picks one, and SampleSdlController, which turns the picked one into a
 * PhysicalInputState. Buttons and axes are set on test pads and read back through SDL itself,
 * while serials, sensors and touchpads come from scripts keyed by the SDL controller pointer. A
 * pad must therefore be attached before its script is written, and the same features object must
 * go into the call under test. The state is filled in place, so several tests dirty it first to
 * show which fields a sample resets and which it leaves alone.
 */
#include "tavro_native/session/tavro_native_a32_window_input_controller.h"

#include <gtest/gtest.h>

#include "sdl_test_controllers.h"

#if defined(__SANITIZE_ADDRESS__)
// The session tests run SDL on a display, where the system D-Bus library keeps an allocation it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace Quarrow::Input {
namespace {

using tavro_native_test::ScriptedFinger;
using tavro_native_test::ScriptedSdlControllerFeatures;
using tavro_native_test::SdlControllerSubsystem;
using tavro_native_test::TestController;

// The pads are locals of each test body, so they are destroyed before the fixture's subsystem is
// and never outlive it.
class SdlControllerTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test creates a pad without a
    // running subsystem.
    void SetUp() override { ASSERT_TRUE(sdl_.Started()) << SDL_GetError(); }

    SdlControllerSubsystem sdl_;
    ScriptedSdlControllerFeatures features_;
};

TEST_F(SdlControllerTest, DescribesAttachedControllersInInstanceOrder) {
    TestController first("Pad One", 0x1111);
    TestController second("Pad Two", 0x2222);
    ASSERT_TRUE(first.Attached() && second.Attached()) << SDL_GetError();
    features_.scripts[second.Controller()].serial = "AB:CD-01";
    features_.scripts[second.Controller()].gyroscope.present = true;
    features_.scripts[second.Controller()].touchpads.resize(2);
    TestController detached("Gone", 0x3333);
    SDL_GameController* stale = detached.Controller();
    detached.Disconnect();
    // The stale handle has to be non-null yet detached; otherwise its map entry would not exercise
    // the attachment check.
    ASSERT_NE(SDL_GameControllerGetAttached(stale), SDL_TRUE);

    // An unordered map: the order the descriptors come in must not depend on it.
    const SdlControllerMap map = {{second.InstanceId(), second.Controller()},
                                  {first.InstanceId(), first.Controller()},
                                  {99, nullptr},
                                  {detached.InstanceId(), stale}};
    // After the map come the wanted guid, the wanted serial and the id in use, where -1 means
    // none. Of the four entries the null one and the detached one drop out, leaving two.
    const SdlControllerSelection selection = ResolveSdlController(map, "", "", -1, features_);
    ASSERT_EQ(selection.devices.size(), 2u);
    const DeviceDescriptor& a = selection.devices[0];
    const DeviceDescriptor& b = selection.devices[1];
    // The index of a descriptor is the SDL instance id, not its position in the list.
    EXPECT_EQ(a.index, first.InstanceId());
    EXPECT_EQ(b.index, second.InstanceId());
    // An SDL GUID has 16 bytes, written as 32 hexadecimal digits.
    EXPECT_EQ(a.guid.size(), 32u);
    EXPECT_NE(a.guid, b.guid);
    EXPECT_FALSE(a.name.empty());
    EXPECT_EQ(a.serial, "");
    // Serials are normalised to lower case without separators: "AB:CD-01" becomes "abcd01".
    EXPECT_EQ(b.serial, "abcd01");
    EXPECT_TRUE(b.has_gyroscope);
    EXPECT_FALSE(b.has_accelerometer);
    EXPECT_EQ(b.touchpad_count, 2);
    EXPECT_TRUE(a.selected);
    EXPECT_FALSE(b.selected);
    EXPECT_EQ(selection.instance_id, first.InstanceId());
    EXPECT_EQ(selection.controller, first.Controller());
}

// Both pads are built alike and share a guid, so the instance id alone tells them apart.
TEST_F(SdlControllerTest, StaysWithTheControllerInUseAcrossReplugs) {
    TestController left;
    TestController right;
    ASSERT_TRUE(left.Attached() && right.Attached()) << SDL_GetError();
    ASSERT_LT(left.InstanceId(), right.InstanceId());
    // Built afresh for each call, because plugging a pad in again changes its instance id; an
    // unplugged pad is left out.
    const auto map = [&] {
        SdlControllerMap controllers;
        for (TestController* pad : {&left, &right}) {
            if (pad->Attached()) controllers[pad->InstanceId()] = pad->Controller();
        }
        return controllers;
    };

    SdlControllerSelection selection = ResolveSdlController(map(), "", "", -1, features_);
    ASSERT_EQ(selection.devices.size(), 2u);
    EXPECT_EQ(selection.devices[0].guid, selection.devices[1].guid);  // identical controllers
    EXPECT_EQ(selection.instance_id, left.InstanceId());

    // The id in use is now missing from the map, so the choice falls back to the lowest id that
    // remains.
    left.Unplug();
    selection = ResolveSdlController(map(), "", "", selection.instance_id, features_);
    EXPECT_EQ(selection.instance_id, right.InstanceId());

    left.Plug();
    // SDL gives a new instance id at each attachment. With left at 0 and right at 1, for example,
    // left returns as 2 and sorts behind right.
    ASSERT_GT(left.InstanceId(), right.InstanceId());
    selection = ResolveSdlController(map(), "", "", selection.instance_id, features_);
    EXPECT_EQ(selection.instance_id, right.InstanceId());
    EXPECT_EQ(selection.controller, right.Controller());
    // Without the previous one the lowest id wins again.
    EXPECT_EQ(ResolveSdlController(map(), "", "", -1, features_).instance_id, right.InstanceId());
}

TEST_F(SdlControllerTest, ChoosesByGuidAndSerial) {
    TestController plain("Pad", 0x1111);
    TestController serial("Pad", 0x1111);
    TestController other("Other", 0x2222);
    ASSERT_TRUE(plain.Attached() && serial.Attached() && other.Attached()) << SDL_GetError();
    features_.scripts[serial.Controller()].serial = "a1b2c3d4e5f6";
    const SdlControllerMap map = {{plain.InstanceId(), plain.Controller()},
                                  {serial.InstanceId(), serial.Controller()},
                                  {other.InstanceId(), other.Controller()}};
    // Descriptors come in ascending instance id and this pad was attached last, so it is at index
    // 2.
    const std::string other_guid = ResolveSdlController(map, "", "", -1, features_).devices[2].guid;

    // The wanted serial is normalised like the device's own, so this spelling matches
    // "a1b2c3d4e5f6". The guid could not decide here, as two pads share it.
    EXPECT_EQ(ResolveSdlController(map, "", "A1:B2:C3-D4-E5-F6", -1, features_).instance_id, serial.InstanceId());
    // A wanted guid outranks the controller in use: plain is in use but does not match, so the
    // choice moves on.
    EXPECT_EQ(ResolveSdlController(map, other_guid, "", plain.InstanceId(), features_).instance_id, other.InstanceId());
    // Guid and serial must match on the same device. Here each matches a different one, so nothing
    // is chosen, though the full list is still returned for display.
    const SdlControllerSelection none = ResolveSdlController(map, other_guid, "a1b2c3d4e5f6", -1, features_);
    EXPECT_EQ(none.instance_id, -1);
    EXPECT_EQ(none.controller, nullptr);
    EXPECT_EQ(none.devices.size(), 3u);
    for (const DeviceDescriptor& device : none.devices) EXPECT_FALSE(device.selected);
}

TEST_F(SdlControllerTest, SamplesButtonsSticksAndTriggers) {
    TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);  // button 14
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, 1234);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);

    struct TriggerCase {
        std::int16_t left;
        std::int16_t right;
        std::int16_t threshold;
        std::uint32_t expected;
    };
    // 31128 is 95 % of the full axis range of 32767, rounded down from 31128.65. The comparison is
    // strict, so 31129 is the first value that counts as a press.
    const TriggerCase triggers[] = {
        {31128, 31129, 31128, kRightTriggerBit},  // exactly at the threshold is not a press
        {1, 0, 0, kLeftTriggerBit},               // 0 %: any movement
        {0, 0, 0, 0},
        {32767, 32767, 31128, kLeftTriggerBit | kRightTriggerBit},
    };
    for (const TriggerCase& c : triggers) {
        pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.left);
        pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.right);
        // Confirms that SDL reports the exact raw value, since the cases at the threshold differ
        // by a single step.
        ASSERT_EQ(SDL_GameControllerGetAxis(pad.Controller(), SDL_CONTROLLER_AXIS_TRIGGERLEFT), c.left);
        ASSERT_EQ(SDL_GameControllerGetAxis(pad.Controller(), SDL_CONTROLLER_AXIS_TRIGGERRIGHT), c.right);
        PhysicalInputState state;
        // Stale values: the sample must clear the press bits but keep the mouse motion.
        state.gamepad_pressed = 0xFF;
        state.mouse_dx = 5;
        SampleSdlController(pad.Controller(), state, true, -1, c.threshold, features_);
        // Each button sets the bit of its SDL number: A is 0 and gives 0x1, D-pad right is 14 and
        // gives 0x4000. The trigger bits are added to these.
        EXPECT_EQ(state.gamepad_buttons, 0x1u | (1u << 14) | c.expected) << c.left << " " << c.right;
        EXPECT_EQ(state.gamepad_pressed, 0u);
        EXPECT_EQ(state.left_stick_x, -32768);
        // SDL's Y axis grows downwards and the state's upwards, so Y is negated. 32768 does not
        // fit in 16 bits and is clamped to 32767, whereas negating 32767 below needs no clamp.
        EXPECT_EQ(state.left_stick_y, 32767);  // negated -32768
        EXPECT_EQ(state.right_stick_x, 1234);
        EXPECT_EQ(state.right_stick_y, -32767);
        EXPECT_EQ(state.mouse_dx, 5);  // not this function's
    }
}

TEST_F(SdlControllerTest, NoControllerOrADetachedOneReadsClear) {
    TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    pad.SetButton(SDL_CONTROLLER_BUTTON_B, true);
    SDL_GameController* stale = pad.Controller();
    // This sensor would give a valid reading, so an invalid one below can only come from the null
    // or detached controller.
    features_.scripts[stale].accelerometer = {true, true, true, false, {0.0f, 9.80665f, 0.0f}, 7};
    PhysicalInputState state;
    state.gamepad_buttons = 0xFF;
    state.motion.accelerometer_valid = true;
    state.touchpad = {0.5f, 0.5f, true};
    SampleSdlController(nullptr, state, true, 0, 0, features_);
    EXPECT_EQ(state.gamepad_buttons, 0u);
    EXPECT_FALSE(state.motion.accelerometer_valid);
    EXPECT_FALSE(state.touchpad.down);

    pad.Disconnect();
    state.gamepad_buttons = 0xFF;
    // The handle is non-null here, so the sample has to ask SDL whether it is still attached.
    SampleSdlController(stale, state, true, 0, 0, features_);
    EXPECT_EQ(state.gamepad_buttons, 0u);
    EXPECT_FALSE(state.motion.accelerometer_valid);
}

TEST_F(SdlControllerTest, ReadsSensorsEvenWithoutButtons) {
    TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 500);
    auto& script = features_.scripts[pad.Controller()];
    // The four flags are, in order: present, already enabled, can be enabled, read fails. The
    // values and the timestamp follow.
    script.accelerometer = {true, false, true, false, {0.0f, 9.80665f, 0.0f}, 1000};  // enabled on demand
    script.gyroscope = {true, true, true, false, {1.0f, 0.0f, 0.0f}, 2000};
    script.touchpads = {{{true, 0.5f, 0.5f}}};

    PhysicalInputState state;
    // With false for the buttons, the sticks and the touchpad stay clear too, even though a valid
    // touchpad index is passed.
    SampleSdlController(pad.Controller(), state, false, 0, 0, features_);
    EXPECT_EQ(state.gamepad_buttons, 0u);
    EXPECT_EQ(state.left_stick_x, 0);
    EXPECT_FALSE(state.touchpad.down);  // the touchpad is read with the buttons only
    EXPECT_TRUE(script.accelerometer.enabled);
    EXPECT_TRUE(state.motion.accelerometer_valid);
    // SDL reports acceleration in m/s²; the state holds it in g with the sign flipped, so 9.80665
    // becomes -1.
    EXPECT_FLOAT_EQ(state.motion.accelerometer[1], -1.0f);
    EXPECT_EQ(state.motion.accelerometer_timestamp, 1000u);
    EXPECT_TRUE(state.motion.gyroscope_valid);
    // SDL reports rad/s; the state holds degrees per second with the sign flipped, so 1 becomes
    // -180/π, about -57.29578.
    EXPECT_FLOAT_EQ(state.motion.gyroscope[0], -57.29578f);
    EXPECT_EQ(state.motion.gyroscope_timestamp, 2000u);
}

TEST_F(SdlControllerTest, SensorsThatCannotBeReadStayInvalid) {
    TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    auto& script = features_.scripts[pad.Controller()];
    script.accelerometer = {true, false, false, false, {0.0f, 9.80665f, 0.0f}, 1000};  // cannot be enabled
    script.gyroscope = {true, true, true, true, {1.0f, 0.0f, 0.0f}, 2000};             // read fails
    PhysicalInputState state;
    SampleSdlController(pad.Controller(), state, true, -1, 0, features_);
    EXPECT_FALSE(state.motion.accelerometer_valid);
    EXPECT_FALSE(state.motion.gyroscope_valid);
    // Without a valid sample this axis still holds -1 g, as for a pad at rest, so readers must go
    // by the valid flag and not by the value.
    EXPECT_FLOAT_EQ(state.motion.accelerometer[1], -1.0f);
    EXPECT_EQ(state.motion.accelerometer_timestamp, 0u);
    EXPECT_EQ(state.motion.gyroscope_timestamp, 0u);
}

TEST_F(SdlControllerTest, TouchpadTakesTheFirstFingerOnTheLowerScreen) {
    TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    auto& script = features_.scripts[pad.Controller()];
    // The outer list is touchpads, the inner one fingers: touching, x, y and, optionally, a
    // failing query. On the second touchpad the last two fingers both qualify, so the result shows
    // that the earlier one wins.
    script.touchpads = {
        {{true, 0.1f, 0.1f}},
        {{true, 0.2f, 0.2f, true}, {false, 0.3f, 0.3f}, {true, 1.5f, 0.5f}, {true, 0.75f, 0.25f}, {true, 0.9f, 0.9f}},
    };
    struct Case {
        std::int32_t touchpad;
        bool down;
        float x;
        float y;
    };
    const Case cases[] = {
        {1, true, 0.75f, 0.25f},  // skips a failed query, a lifted finger and one off the screen
        {0, true, 0.1f, 0.1f},
        {-1, false, 0.0f, 0.0f},
        {2, false, 0.0f, 0.0f},  // past the touchpad count
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so a finger found earlier cannot pass for a result of an
        // invalid touchpad index.
        PhysicalInputState state;
        SampleSdlController(pad.Controller(), state, true, c.touchpad, 0, features_);
        EXPECT_EQ(state.touchpad.down, c.down) << c.touchpad;
        EXPECT_FLOAT_EQ(state.touchpad.x, c.x) << c.touchpad;
        EXPECT_FLOAT_EQ(state.touchpad.y, c.y) << c.touchpad;
    }
}

}  // namespace
}  // namespace Quarrow::Input
