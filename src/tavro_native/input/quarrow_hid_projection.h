#pragma once

// The standard HID sample the guest's HID service receives from a resolved frame.

#include "tavro_native/input/quarrow_hid_state.h"
#include "tavro_native/input/quarrow_input_frame.h"

namespace Quarrow::Input {

inline constexpr std::uint32_t kStandardHidButtonMask = 0x3FFF;

// The frame's first eleven fields; ZL and ZR are dropped (they travel in the extra-HID sample).
HidState ProjectStandardHid(const InputFrame& frame);

}  // namespace Quarrow::Input
