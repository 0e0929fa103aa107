/*
 * Fills an input frame, projects it to the standard HID state and checks that the fields arrive
 * unchanged, except for the buttons, which are masked.
 */
#include "tavro_native/input/quarrow_hid_projection.h"

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

TEST(ProjectStandardHid, CopiesTheFirstElevenFieldsAndDropsZlZr) {
    InputFrame frame;
    frame.buttons = 0xFFFF'FFFF;
    // The two axes differ in value and sign, so swapped or unsigned copies would fail.
    frame.circle_pad_x = -154;
    frame.circle_pad_y = 77;
    frame.touch_x = 319;
    frame.touch_y = 239;
    frame.touch_down = true;
    frame.accelerometer = {0.5f, -0.25f, 0.125f};
    frame.gyroscope = {10.0f, -20.0f, 30.0f};
    frame.accelerometer_valid = true;
    frame.gyroscope_valid = true;
    frame.c_stick_x = 100;

    const HidState hid = ProjectStandardHid(frame);
    // All 32 bits go in and only the low 14, bits 0 to 13, come out.
    EXPECT_EQ(hid.buttons, 0x3FFFu);  // Debug and Gpio14 kept, ZL and ZR gone
    EXPECT_EQ(hid.circle_pad_x, -154);
    EXPECT_EQ(hid.circle_pad_y, 77);
    EXPECT_EQ(hid.touch_x, 319);
    EXPECT_EQ(hid.touch_y, 239);
    EXPECT_TRUE(hid.touch_down);
    EXPECT_EQ(hid.accelerometer, frame.accelerometer);
    EXPECT_EQ(hid.gyroscope, frame.gyroscope);
    EXPECT_TRUE(hid.accelerometer_valid);
    EXPECT_TRUE(hid.gyroscope_valid);
}

}  // namespace
}  // namespace Quarrow::Input
