#pragma once

// Positions onto the handheld's 320 x 240 lower screen.

#include <cstdint>

#include "tavro_native/input/quarrow_physical_input_state.h"

namespace Quarrow::Input {

struct TouchResult {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool valid = false;
    bool down = false;

    friend bool operator==(const TouchResult&, const TouchResult&) = default;
};

// A finite point within 0..1 that is down, as lower-screen pixels (at most 319 and 239); otherwise
// all zero and false.
TouchResult MapNormalizedTouch(const NormalizedTouch& touch);

}  // namespace Quarrow::Input
