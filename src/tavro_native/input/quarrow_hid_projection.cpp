/*
 * Copies one resolved frame into two samples whose button masks share no bit, so no button is
 * reported in both.
 */
#include "tavro_native/input/quarrow_hid_projection.h"

#include <algorithm>

namespace Quarrow::Input {

HidState ProjectStandardHid(const InputFrame& frame) {
    HidState state;
    state.buttons = frame.buttons & kStandardHidButtonMask;
    state.circle_pad_x = frame.circle_pad_x;
    state.circle_pad_y = frame.circle_pad_y;
    state.touch_x = frame.touch_x;
    state.touch_y = frame.touch_y;
    state.touch_down = frame.touch_down;
    state.accelerometer = frame.accelerometer;
    state.gyroscope = frame.gyroscope;
    state.accelerometer_valid = frame.accelerometer_valid;
    state.gyroscope_valid = frame.gyroscope_valid;
    return state;
}

ExtraHidState ProjectExtraHid(const InputFrame& frame, HardwareProfile profile) {
    if (profile != HardwareProfile::Old3dsCirclePadPro && profile != HardwareProfile::New3ds) return {};
    ExtraHidState state;
    // Keeps ZL (0x4000) and ZR (0x8000): A with ZR held, 0x8001, leaves 0x8000.
    state.buttons = frame.buttons & 0xC000u;
    // The type is spelled out because the int limits would otherwise conflict with the 16-bit
    // value in template deduction.
    state.c_stick_x = std::clamp<std::int16_t>(frame.c_stick_x, -154, 154);
    state.c_stick_y = std::clamp<std::int16_t>(frame.c_stick_y, -154, 154);
    return state;
}

}  // namespace Quarrow::Input
