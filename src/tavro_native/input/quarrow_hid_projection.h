#pragma once

// The samples the guest's HID and IR services receive from a resolved frame.

#include <cstdint>

#include "tavro_native/input/quarrow_hid_state.h"
#include "tavro_native/input/quarrow_input_frame.h"
#include "tavro_native/input/quarrow_input_names.h"

namespace Quarrow::Input {

inline constexpr std::uint32_t kStandardHidButtonMask = 0x3FFF;

// The frame's first eleven fields; ZL and ZR are dropped (they travel in the extra-HID sample).
HidState ProjectStandardHid(const InputFrame& frame);

// ZL, ZR and the C-stick, packed into 64 bits low bits first as the IR service carries them.
struct ExtraHidState {
    std::uint32_t buttons = 0;  // only ZL 0x4000 and ZR 0x8000
    std::int16_t c_stick_x = 0;  // -154..154
    std::int16_t c_stick_y = 0;

    friend bool operator==(const ExtraHidState&, const ExtraHidState&) = default;
};
static_assert(sizeof(ExtraHidState) == 8);

// All zero on the original model; a relative camera value is clamped like any other.
ExtraHidState ProjectExtraHid(const InputFrame& frame, HardwareProfile profile);

}  // namespace Quarrow::Input
