/*
 * Covers the step from digital controls to the console's input samples. Hardware profiles decide
 * which buttons and sticks exist, routes map a control to a button mask or to an axis with a
 * direction, and the projection cuts a resolved frame down to what the extra sample can hold.
 * Out-of-range profiles and controls are tried throughout, because these functions must give a
 * defined answer for them.
 */
#include "tavro_native/input/quarrow_input_routes.h"

#include <gtest/gtest.h>

#include "tavro_native/input/quarrow_hid_projection.h"

namespace Quarrow::Input {
namespace {

TEST(CapabilitiesFor, OnlyTheOriginalModelLacksTheExtraControls) {
    const HardwareCapabilities old_model = CapabilitiesFor(HardwareProfile::Old3ds);
    // The mask leaves out bits 14 and 15, 0x4000 and 0x8000, which are the routes of ZL and ZR.
    EXPECT_EQ(old_model.hid_button_mask, 0x3FFFu);
    EXPECT_FALSE(old_model.extra_controls);
    for (const HardwareProfile profile : {HardwareProfile::Old3dsCirclePadPro, HardwareProfile::New3ds}) {
        const HardwareCapabilities c = CapabilitiesFor(profile);
        EXPECT_EQ(c.hid_button_mask, 0xFFFFu);
        EXPECT_TRUE(c.extra_controls);
        EXPECT_TRUE(c.circle_pad && c.touch_screen && c.accelerometer && c.gyroscope);
    }
    // An unknown profile gets the most limited set, compared as a whole structure.
    EXPECT_EQ(CapabilitiesFor(HardwareProfile{9}), old_model);
}

TEST(NativeRouteFor, ButtonsAndAxesAndPastTheTable) {
    EXPECT_EQ(NativeRouteFor(DigitalControl::DpadRight), (DigitalControlRoute{DigitalRouteKind::StandardButton, 0x10, 0}));
    EXPECT_EQ(NativeRouteFor(DigitalControl::ZR), (DigitalControlRoute{DigitalRouteKind::ExtraButton, 0x8000, 0}));
    // Axis routes carry a placeholder mask of 1; the last field is the sign, -1 for left and +1
    // for up. Button routes have sign 0.
    EXPECT_EQ(NativeRouteFor(DigitalControl::CirclePadLeft), (DigitalControlRoute{DigitalRouteKind::CirclePadX, 1, -1}));
    EXPECT_EQ(NativeRouteFor(DigitalControl::CStickUp), (DigitalControlRoute{DigitalRouteKind::CStickY, 1, +1}));
    // 22 is the first value past the table. Its kind is None, so the mask of 1 must not be read as
    // a button.
    EXPECT_EQ(NativeRouteFor(DigitalControl{22}), (DigitalControlRoute{DigitalRouteKind::None, 1, 0}));
    // Every button route's mask is the HID button of the same name.
    EXPECT_EQ(NativeRouteFor(DigitalControl::X).mask, static_cast<std::uint32_t>(Button::X));
    EXPECT_EQ(NativeRouteFor(DigitalControl::Start).mask, static_cast<std::uint32_t>(Button::Start));
    EXPECT_EQ(NativeRouteFor(DigitalControl::DpadLeft).mask, static_cast<std::uint32_t>(Button::Left));
}

TEST(IsDigitalControlSupported, PerProfile) {
    struct Case {
        DigitalControl control;
        bool old_model, circle_pad_pro, new_model;
    };
    const Case cases[] = {
        {DigitalControl::ZL, false, true, true},
        {DigitalControl::ZR, false, true, true},
        {DigitalControl::CirclePadUp, true, true, true},
        {DigitalControl::CStickUp, false, true, true},
        {DigitalControl::CStickRight, false, true, true},
        {DigitalControl::A, true, true, true},
        {DigitalControl{22}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DigitalControlName(c.control));
        EXPECT_EQ(IsDigitalControlSupported(HardwareProfile::Old3ds, c.control), c.old_model);
        EXPECT_EQ(IsDigitalControlSupported(HardwareProfile::Old3dsCirclePadPro, c.control), c.circle_pad_pro);
        EXPECT_EQ(IsDigitalControlSupported(HardwareProfile::New3ds, c.control), c.new_model);
        // Profile 7 does not exist and must answer like the original model, matching the
        // capability fallback.
        EXPECT_EQ(IsDigitalControlSupported(HardwareProfile{7}, c.control), c.old_model);
    }
}

TEST(DigitalState, IgnoresControlsPastTheTable) {
    DigitalState state;
    state.SetHeld(DigitalControl::Start, true);
    // Setting a control outside the table is ignored and leaves the held Start untouched.
    state.SetHeld(DigitalControl{22}, true);
    EXPECT_TRUE(state.IsHeld(DigitalControl::Start));
    EXPECT_FALSE(state.IsHeld(DigitalControl::Select));
    EXPECT_FALSE(state.IsHeld(DigitalControl{22}));
}

TEST(ConvertHostAxisToNative, DeadZoneAndRescale) {
    struct Case {
        std::int16_t value;
        std::int32_t dead_zone;
        std::int16_t expected;
    };
    // At 18 percent the edge is about 5898. (6072 - 5898) / 26869 x 154 = 0.997 is cut to 0, while
    // 6073 gives 1.003 and so 1. A dead zone of -5 acts as 0: 213 / 32767 x 154 is just over 1. A
    // dead zone of 150 is limited to below 100, so full deflection still reaches 154 instead of
    // dividing by zero.
    const Case cases[] = {
        {32767, 0, 154},   {-32768, 0, -154}, {16384, 0, 77},   {5898, 18, 0},   {6072, 18, 0},
        {6073, 18, 1},     {-6073, 18, -1},   {32767, 18, 154}, {0, 0, 0},       {1, 0, 0},
        {32767, 150, 154}, {32766, 99, 153},   {100, -5, 0},     {213, -5, 1},    {-32767, 50, -154},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertHostAxisToNative(c.value, c.dead_zone), c.expected) << c.value << " at " << c.dead_zone;
    }
}

TEST(ProjectExtraHid, CarriesOnlyZlZrAndAClampedCStick) {
    InputFrame frame;
    // With every button bit set, the expected 0xC000 shows that just ZL and ZR pass into this
    // sample.
    frame.buttons = 0xFFFF;
    frame.c_stick_x = -400;
    frame.c_stick_y = 300;
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile::New3ds), (ExtraHidState{0xC000, -154, 154}));
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile::Old3dsCirclePadPro), (ExtraHidState{0xC000, -154, 154}));
    // The original model has no extra controls, so the result is the default state although the
    // frame holds input.
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile::Old3ds), ExtraHidState{});
    frame.c_stick_x = 32767;  // a relative camera value is clamped like any other
    frame.c_stick_relative = true;
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile::New3ds).c_stick_x, 154);
}

}  // namespace
}  // namespace Quarrow::Input
