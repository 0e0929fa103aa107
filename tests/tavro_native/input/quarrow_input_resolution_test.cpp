/*
 * Drives ResolveInput with hand-built device states and checks the frame it returns. A mapping
 * config, the physical readings and the held digital controls go in; circle pad, C-stick, buttons
 * and motion values come out. Two optional state objects, the stick filter and the virtual motion,
 * carry results from one poll to the next, and change only when the advance flag is true. Several
 * tests therefore call it repeatedly on the same state, and the order of those calls matters. A
 * last test covers swapping two gamepad buttons across a set of bindings.
 */
#include "tavro_native/input/quarrow_input_resolution.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/input/quarrow_hid_projection.h"

namespace Quarrow::Input {
namespace {

// Radians per degree; the expected pitch is kept in radians while the mouse sensitivity is in
// degrees per pixel.
constexpr double kDeg = std::numbers::pi / 180.0;

// One row of the stick table: setup edits fresh inputs, and the remaining fields are the expected
// frame. Pad values stay within 154 either way, while a relative C-stick may use the whole 16-bit
// range.
struct StickCase {
    std::string name;
    std::function<void(MappingConfig&, PhysicalInputState&, DigitalState&)> setup;
    std::int16_t pad_x, pad_y, c_x, c_y;
    bool relative;
};

TEST(ResolveInput, SticksDigitalControlsAndTheCamera) {
    const std::vector<StickCase> cases = {
        {"stick at full right, dead zone 18",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // The range left after the dead zone is stretched back to full scale, so full
             // deflection still gives 154 and not 18 percent less.
             c.movement_dead_zone_percent = 18;
             p.left_stick_x = 32767;
         },
         154, 0, 0, 0, false},
        {"stick inside the dead zone",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // 18 percent of 32767 is about 5898, so 5000 counts as rest.
             c.movement_dead_zone_percent = 18;
             p.left_stick_x = 5000;
         },
         0, 0, 0, 0, false},
        {"the pad is circular",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // Each axis alone would give 154, a vector about 218 long. Scaled back to length 154,
             // each axis becomes 154 / sqrt(2) = 108.9, expected as 109.
             c.movement_dead_zone_percent = 18;
             p.left_stick_x = 32767;
             p.left_stick_y = 32767;
         },
         109, 109, 0, 0, false},
        {"-32768 counts as -32767",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // The negative end of a 16-bit axis is one step longer than the positive end; without
             // the limit the two directions would not be symmetric.
             c.movement_dead_zone_percent = 0;
             p.left_stick_y = -32768;
         },
         0, -154, 0, 0, false},
        {"the right stick moves the pad when chosen",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // The left stick is pushed as well, to show that it no longer contributes to x once
             // the right stick is chosen.
             c.movement_stick = AnalogStick::Right;
             c.free_camera_source = MotionSource::Disabled;
             p.left_stick_x = 32767;
             p.right_stick_y = 32767;
         },
         0, 154, 0, 0, false},
        {"no movement stick",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             c.movement_stick = AnalogStick::Disabled;
             p.left_stick_x = 32767;
         },
         0, 0, 0, 0, false},
        {"a larger digital value beats the stick",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState& d) {
             // The stick alone would give about -94 on x. The held control gives +154, and the
             // larger magnitude wins even though the direction is opposite; the two are not added.
             c.movement_dead_zone_percent = 0;
             p.left_stick_x = -20000;
             d.SetHeld(DigitalControl::CirclePadRight, true);
         },
         154, 0, 0, 0, false},
        {"the digital value wins at equal magnitude",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState& d) {
             // Both sides have magnitude 154 with opposite signs, so the sign of the result shows
             // which one wins the tie.
             c.movement_dead_zone_percent = 0;
             p.left_stick_x = -32767;
             d.SetHeld(DigitalControl::CirclePadRight, true);
         },
         154, 0, 0, 0, false},
        {"opposite directions cancel",
         [](MappingConfig&, PhysicalInputState&, DigitalState& d) {
             // Left and right add up to 0 on x, while Down acts alone on y. Down is negative, so
             // up is the positive direction.
             d.SetHeld(DigitalControl::CirclePadLeft, true);
             d.SetHeld(DigitalControl::CirclePadRight, true);
             d.SetHeld(DigitalControl::CirclePadDown, true);
         },
         0, -154, 0, 0, false},
        {"a larger stick beats the digital value",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState& d) {
             // The two held controls cancel on x and leave nothing on y, so the stick's 154 on y
             // stands against a digital 0.
             c.movement_dead_zone_percent = 0;
             p.left_stick_y = 32767;
             d.SetHeld(DigitalControl::CirclePadLeft, true);
             d.SetHeld(DigitalControl::CirclePadRight, true);
         },
         0, 154, 0, 0, false},
        {"controller_motion as camera acts as the right stick",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // The mouse movement must have no effect here. Both axes reach 154 together, so
             // unlike the circle pad the C-stick is not limited to a circle.
             c.free_camera_source = MotionSource::ControllerMotion;
             c.look_dead_zone_percent = 20;
             p.right_stick_x = 32767;
             p.right_stick_y = -32768;
             p.mouse_dx = 50;
         },
         0, 0, 154, -154, false},
        {"right stick camera with its dead zone",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // The dead zone is applied to each axis separately: x drops to 0 although y is well
             // outside it.
             c.free_camera_source = MotionSource::RightStick;
             c.look_dead_zone_percent = 20;
             p.right_stick_x = 6000;   // inside 20 %
             p.right_stick_y = 19660;  // (19660 - 6553.4) / 26213.6 x 154 = 77.0
         },
         0, 0, 0, 77, false},
        {"mouse camera saturates as relative units",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // 10000 pixels at 4 units give 40000, beyond 16 bits, so the result stops at the end
             // of the range instead of wrapping. The y axis is negated, since mouse y grows
             // downwards and C-stick y grows upwards.
             c.free_camera_source = MotionSource::Mouse;
             c.free_camera_mouse_units_per_pixel = 4.0f;
             p.mouse_dx = 10000;
             p.mouse_dy = 10000;
         },
         0, 0, 32767, -32768, true},
        {"mouse camera rounds half away from zero",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // x is -3 x 0.5 = -1.5, which becomes -2; y is 5 x 0.5 = 2.5 after the sign change,
             // which becomes 3. Rounding to even would give 2 for y.
             c.free_camera_source = MotionSource::Mouse;
             c.free_camera_mouse_units_per_pixel = 0.5f;
             p.mouse_dx = -3;
             p.mouse_dy = -5;
         },
         0, 0, -2, 3, true},
        {"a still mouse camera is still relative",
         [](MappingConfig& c, PhysicalInputState&, DigitalState&) { c.free_camera_source = MotionSource::Mouse; },
         0, 0, 0, 0, true},
        {"look controls drive the camera",
         [](MappingConfig& c, PhysicalInputState&, DigitalState& d) {
             // Held look controls give full deflection, 154 on each axis, and are reported as an
             // absolute stick position, not as relative movement.
             c.free_camera_source = MotionSource::DigitalLook;
             d.SetHeld(DigitalControl::CStickUp, true);
             d.SetHeld(DigitalControl::CStickLeft, true);
         },
         0, 0, -154, 154, false},
        {"automatic camera follows the mouse when it moved",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // Mouse movement takes priority over a fully pushed stick. With the default scale of
             // 4 units per pixel, 2 pixels become 8.
             c.free_camera_source = MotionSource::Automatic;
             p.right_stick_x = 32767;
             p.mouse_dx = 2;
         },
         0, 0, 8, 0, true},
        {"automatic camera falls back to the right stick",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState&) {
             // With no mouse movement in the poll, the same setting yields an absolute stick
             // value, so the relative flag can change from frame to frame.
             c.free_camera_source = MotionSource::Automatic;
             p.right_stick_x = 32767;
         },
         0, 0, 154, 0, false},
        {"a disabled camera ignores everything",
         [](MappingConfig& c, PhysicalInputState& p, DigitalState& d) {
             // Stick, mouse and held control are all active, so a leak from any of them would show
             // as a non-zero C-stick.
             c.free_camera_source = MotionSource::Disabled;
             p.right_stick_x = 32767;
             p.mouse_dx = 9;
             d.SetHeld(DigitalControl::CStickUp, true);
         },
         0, 0, 0, 0, false},
    };
    for (const StickCase& c : cases) {
        SCOPED_TRACE(c.name);
        MappingConfig config;
        // Set before setup runs, so rows that are not about the camera expect a C-stick at rest
        // that is not relative.
        config.free_camera_source = MotionSource::Disabled;
        PhysicalInputState physical;
        DigitalState digital;
        c.setup(config, physical, digital);
        // The arguments after the digital state are the aim transform, the optional stick filter,
        // the advance flag and the optional virtual motion. Both state pointers may be null, as
        // here.
        const InputFrame frame = ResolveInput(config, physical, digital, {}, nullptr, true, nullptr);
        EXPECT_EQ(frame.circle_pad_x, c.pad_x);
        EXPECT_EQ(frame.circle_pad_y, c.pad_y);
        EXPECT_EQ(frame.c_stick_x, c.c_x);
        EXPECT_EQ(frame.c_stick_y, c.c_y);
        EXPECT_EQ(frame.c_stick_relative, c.relative);
        EXPECT_FALSE(frame.touch_down);
    }
}

TEST(ResolveInput, ButtonRoutesIncludingZlAndZr) {
    DigitalState digital;
    for (const DigitalControl control : {DigitalControl::A, DigitalControl::Start, DigitalControl::DpadRight,
                                         DigitalControl::ZL, DigitalControl::ZR}) {
        digital.SetHeld(control, true);
    }
    const InputFrame frame = ResolveInput({}, {}, digital, {}, nullptr, false, nullptr);
    // A, Start, right on the D-pad, ZL and ZR, in that order. The frame carries all five even
    // though advance is false.
    EXPECT_EQ(frame.buttons, 0x1u | 0x8u | 0x10u | 0x4000u | 0x8000u);
    // The standard sample drops the two high bits: 0xC019 becomes 0x19.
    EXPECT_EQ(ProjectStandardHid(frame).buttons, 0x19u);
}

TEST(ResolveInput, MouseCameraIsClampedOnlyByTheExtraHidSample) {
    MappingConfig config;
    config.free_camera_source = MotionSource::Mouse;
    PhysicalInputState physical;
    physical.mouse_dx = 10000;
    const InputFrame frame = ResolveInput(config, physical, {}, {}, nullptr, true, nullptr);
    // 10000 pixels at the default scale saturate at 32767 in the frame; the limit of 154 is
    // applied later, in the projection.
    EXPECT_EQ(frame.c_stick_x, 32767);
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile::New3ds).c_stick_x, 154);
}

// Builds a config with just the aim source chosen. The camera is switched off so that mouse and
// stick input in the aim tests does not also drive the C-stick.
MappingConfig AimFrom(MotionSource source) {
    MappingConfig config;
    config.aim_source = source;
    config.free_camera_source = MotionSource::Disabled;
    return config;
}

TEST(ResolveInput, MouseAimIntegratesPitchOnlyWhenAdvancing) {
    const MappingConfig config = AimFrom(MotionSource::Mouse);
    PhysicalInputState physical;
    physical.mouse_dy = 100;  // 35 degrees of pitch at 0.35 degrees per pixel
    physical.period = 0.02;
    VirtualMotionState motion;
    motion.pitch_radians = 0.5;

    // Without advance the stored pitch stays at 0.5 and gravity is computed from it as (0, -cos,
    // sin). The turn rate is still reported: 35 degrees in 0.02 seconds is 1750 degrees per
    // second.
    InputFrame frame = ResolveInput(config, physical, {}, {}, nullptr, false, &motion);
    EXPECT_DOUBLE_EQ(motion.pitch_radians, 0.5);
    EXPECT_FLOAT_EQ(frame.accelerometer[1], static_cast<float>(-std::cos(0.5)));
    EXPECT_FLOAT_EQ(frame.accelerometer[2], static_cast<float>(std::sin(0.5)));
    EXPECT_NEAR(frame.gyroscope[0], 1750.0, 1e-3);
    EXPECT_TRUE(frame.accelerometer_valid && frame.gyroscope_valid);

    frame = ResolveInput(config, physical, {}, {}, nullptr, true, &motion);
    // 100 pixels x 0.35 degrees is 35 degrees, or 0.611 radians, so the new pitch is about 1.111.
    // The accelerometer of the same frame already uses it.
    const double pitch = 0.5 + 100 * 0.35 * kDeg;
    EXPECT_NEAR(motion.pitch_radians, pitch, 1e-6);
    EXPECT_TRUE(motion.virtual_pose);
    EXPECT_NEAR(frame.accelerometer[1], -std::cos(pitch), 1e-6);
    EXPECT_NEAR(frame.accelerometer[2], std::sin(pitch), 1e-6);
    // The composition is re-based on the new gravity.
    EXPECT_TRUE(motion.composition.has_reference);
    EXPECT_NEAR(motion.composition.reference_gravity[2], std::sin(pitch), 1e-6);
}

TEST(ResolveInput, ControllerGyroscopeIsBiasedScaledAndInvertedAndResynchronisesTheVirtualPose) {
    MappingConfig config = AimFrom(MotionSource::ControllerGyroscope);
    config.gyroscope_bias_dps = {1.0f, 2.0f, 3.0f};
    config.gyroscope_sensitivity = 2.0f;
    config.invert_y = true;
    PhysicalInputState physical;
    physical.motion.gyroscope = {10.0f, 20.0f, 30.0f};
    physical.motion.gyroscope_valid = true;
    physical.motion.accelerometer = {0.1f, -0.9f, 0.2f};
    physical.motion.accelerometer_valid = true;
    VirtualMotionState motion;
    // Starts as if the mouse had been in control, so the test can see a real accelerometer reading
    // end the virtual pose.
    motion.virtual_pose = true;
    const InputFrame frame = ResolveInput(config, physical, {}, {}, nullptr, true, &motion);
    // The bias comes off before scaling: (10 - 1) x 2 = 18, (20 - 2) x 2 = 36, (30 - 3) x 2 = 54.
    // Inverting y negates the x rate, which is pitch.
    EXPECT_EQ(frame.gyroscope, (std::array<float, 3>{-18.0f, 36.0f, 54.0f}));
    // The inversion also negates gravity's z, so tilt and turn rate keep agreeing about the
    // direction.
    EXPECT_EQ(frame.accelerometer, (std::array<float, 3>{0.1f, -0.9f, -0.2f}));
    EXPECT_TRUE(frame.gyroscope_valid && frame.accelerometer_valid);
    EXPECT_FALSE(motion.virtual_pose);
    // The stored pitch follows the inverted reading, atan2(z, -y), about -0.219 radians. A later
    // virtual pose then continues from where the controller was held.
    EXPECT_NEAR(motion.pitch_radians, std::atan2(-0.2, 0.9), 1e-6);
}

TEST(ResolveInput, StickAimUsesTheSmoothedStick) {
    const MappingConfig config = AimFrom(MotionSource::RightStick);
    PhysicalInputState physical;
    physical.right_stick_x = 32767;  // raw 154
    CStickFilterState filter;
    AimTransform aim;
    aim.c_stick_smoothing = 0.5f;
    aim.invert_x = true;
    // The filter starts at 0 and moves half of the way to 154, which gives 77.
    InputFrame frame = ResolveInput(config, physical, {}, aim, &filter, true, nullptr);
    EXPECT_FLOAT_EQ(filter.x, 77.0f);
    // yaw = (77 / -154) x 180, negated by the transform: 90; at pitch 0 it lands on gyroscope y.
    EXPECT_FLOAT_EQ(frame.gyroscope[1], 90.0f);
    frame = ResolveInput(config, physical, {}, aim, &filter, false, nullptr);
    EXPECT_FLOAT_EQ(filter.x, 77.0f);  // held without advance
    physical.right_stick_x = 0;
    // Half of 0.9 is 0.45, under the half-unit limit. Without the snap the value would only keep
    // halving and the aim would creep on after release.
    filter.x = 0.9f;
    ResolveInput(config, physical, {}, aim, &filter, true, nullptr);
    EXPECT_EQ(filter.x, 0.0f);  // below half a unit snaps to rest
}

TEST(ResolveInput, AutomaticAimFollowsTheDeviceLastUsed) {
    const MappingConfig config = AimFrom(MotionSource::Automatic);
    VirtualMotionState motion;
    // Restoring gravity sets up a virtual pose, which decides the starting mode while no device
    // has been used.
    motion.RestoreGravity({0.0f, -1.0f, 0.0f});
    PhysicalInputState physical;

    ResolveInput(config, physical, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_mode, kAutomaticModeMouse);  // nothing used yet, a virtual pose: mouse

    // A press counts as new when its bit is absent from the buttons remembered from the previous
    // poll.
    physical.gamepad_buttons = 1u << 0;  // a new press
    ResolveInput(config, physical, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_mode, kAutomaticModeController);
    EXPECT_EQ(motion.previous_gamepad_buttons, 1u);

    ResolveInput(config, physical, {}, {}, nullptr, true, &motion);  // still held: no new activity
    EXPECT_EQ(motion.automatic_mode, kAutomaticModeController);

    // The button is still down, but holding it is not activity, so the mouse movement alone
    // decides the mode.
    physical.mouse_dx = 3;
    const InputFrame frame = ResolveInput(config, physical, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_mode, kAutomaticModeMouse);
    // No physical sensor is valid in this test; mouse mode supplies both readings from the virtual
    // pose.
    EXPECT_TRUE(frame.accelerometer_valid && frame.gyroscope_valid);
    EXPECT_TRUE(motion.virtual_pose);

    // Mouse and button are cleared first, so the stick is the only activity in this poll.
    physical.mouse_dx = 0;
    physical.gamepad_buttons = 0;
    physical.left_stick_x = 32767;  // stick movement is activity too
    ResolveInput(config, physical, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_mode, kAutomaticModeController);

    // Without advance the choice does not move.
    physical.left_stick_x = 0;
    // Mouse movement would select mouse mode if this poll advanced the state.
    physical.mouse_dy = 4;
    ResolveInput(config, physical, {}, {}, nullptr, false, &motion);
    EXPECT_EQ(motion.automatic_mode, kAutomaticModeController);
}

TEST(ResolveInput, AutomaticAimWithPhysicalSensorsPassesTheControllerThrough) {
    const MappingConfig config = AimFrom(MotionSource::Automatic);
    VirtualMotionState motion;  // no virtual pose: the controller mode
    PhysicalInputState physical;
    physical.motion.accelerometer = {0.0f, -0.8f, 0.6f};
    physical.motion.accelerometer_valid = true;
    const InputFrame frame = ResolveInput(config, physical, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_mode, kAutomaticModeController);
    EXPECT_FALSE(motion.virtual_pose);
    // Without a reference the first re-base is the identity: the measured gravity comes through.
    EXPECT_NEAR(frame.accelerometer[1], -0.8, 1e-6);
    EXPECT_NEAR(frame.accelerometer[2], 0.6, 1e-6);
    // Pitch is taken from the measured gravity as atan2(0.6, 0.8), about 0.644 radians, so
    // switching to the mouse later does not start from zero.
    EXPECT_NEAR(motion.pitch_radians, std::atan2(0.6, 0.8), 1e-6);
}

// One spoiled input: spoil edits an otherwise default device state, and source chooses the aim
// path that reads it.
struct NonFiniteCase {
    std::string name;
    MotionSource source;
    std::function<void(PhysicalInputState&)> spoil;
};

// A reading that is not a number must not reach the pitch that later polls build on.
TEST(ResolveInput, NonFiniteDeviceReadingsAreDroppedForThatPoll) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<NonFiniteCase> cases = {
        {"automatic aim, NaN accelerometer", MotionSource::Automatic,
         [&](PhysicalInputState& p) {
             p.motion.accelerometer = {0.0f, nan, 0.0f};
             p.motion.accelerometer_valid = true;
         }},
        {"automatic aim, NaN gyroscope", MotionSource::Automatic,
         [&](PhysicalInputState& p) {
             p.motion.gyroscope = {nan, 0.0f, 0.0f};
             p.motion.gyroscope_valid = true;
         }},
        {"automatic aim, scaled accelerometer overflows", MotionSource::Automatic,
         [&](PhysicalInputState& p) {
             // Both components are finite floats, but doubling them gives 6e38, above the float
             // maximum of about 3.4e38. Checking the raw reading alone would miss this.
             p.motion.accelerometer = {0.0f, -3.0e38f, 3.0e38f};
             p.motion.accelerometer_valid = true;
         }},
        {"controller motion, infinite accelerometer", MotionSource::ControllerMotion,
         [&](PhysicalInputState& p) {
             p.motion.accelerometer = {0.0f, -1.0f, inf};
             p.motion.accelerometer_valid = true;
         }},
        {"mouse aim, NaN period", MotionSource::Mouse,
         [&](PhysicalInputState& p) {
             p.mouse_dy = 10;
             // The turn rate divides the mouse angle by the period, so a NaN here could spread
             // through the gyroscope.
             p.period = std::numeric_limits<double>::quiet_NaN();
         }},
    };
    for (const NonFiniteCase& c : cases) {
        SCOPED_TRACE(c.name);
        MappingConfig config = AimFrom(c.source);
        // The overflow row depends on this factor of 2; at 1 its reading would stay finite.
        config.accelerometer_sensitivity = 2.0f;
        VirtualMotionState motion;  // no virtual pose: the automatic source reads the controller
        PhysicalInputState spoiled;
        c.spoil(spoiled);
        const InputFrame bad = ResolveInput(config, spoiled, {}, {}, nullptr, true, &motion);
        EXPECT_TRUE(std::isfinite(motion.pitch_radians));
        for (const float v : bad.accelerometer) EXPECT_TRUE(std::isfinite(v));
        for (const float v : bad.gyroscope) EXPECT_TRUE(std::isfinite(v));
        // The dropped sensor reads as absent: no valid controller tilt this poll.
        if (c.source == MotionSource::ControllerMotion) {
            EXPECT_FALSE(bad.accelerometer_valid);
        }
        if (c.source == MotionSource::Automatic) {
            // A dropped reading is not mouse activity, and there is no virtual pose, so the
            // automatic source stays with the controller.
            EXPECT_EQ(motion.automatic_mode, kAutomaticModeController);
        }

        // The next mouse-aim poll integrates from a finite pose.
        PhysicalInputState mouse;
        mouse.mouse_dy = 10;
        mouse.period = 0.02;
        // Reuses the motion state from the spoiled poll. A NaN pitch would survive here, because
        // adding to NaN gives NaN again.
        const InputFrame next = ResolveInput(AimFrom(MotionSource::Mouse), mouse, {}, {}, nullptr, true, &motion);
        EXPECT_TRUE(std::isfinite(motion.pitch_radians));
        EXPECT_TRUE(std::isfinite(next.accelerometer[1]) && std::isfinite(next.accelerometer[2]));
    }
}

TEST(SwapGamepadSources, ExchangesBothWaysAndIgnoresNone) {
    std::array<HostBinding, 3> bindings{};
    bindings[0].gamepad = GamepadButton::Start;
    bindings[1].gamepad = GamepadButton::Back;
    bindings[2].gamepad = GamepadButton::A;
    // Each binding is exchanged from its original value. Two plain replacements in sequence would
    // turn Start into Back and then back into Start.
    SwapGamepadSources(bindings, GamepadButton::Start, GamepadButton::Back);
    EXPECT_EQ(bindings[0].gamepad, GamepadButton::Back);
    EXPECT_EQ(bindings[1].gamepad, GamepadButton::Start);
    EXPECT_EQ(bindings[2].gamepad, GamepadButton::A);
    // Naming None as one side makes the call do nothing; otherwise this binding would lose its
    // button.
    SwapGamepadSources(bindings, GamepadButton::A, GamepadButton::None);
    EXPECT_EQ(bindings[2].gamepad, GamepadButton::A);
}

}  // namespace
}  // namespace Quarrow::Input
