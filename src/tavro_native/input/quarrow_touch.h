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

// A point on a presented screen of `width` x `height` units, scaled onto the lower screen and limited
// to it; a point that is not inside, or any non-finite or empty size, gives all zero and false.
TouchResult MapPresentationPointToTouch(float x, float y, float width, float height, bool inside, bool down);

}  // namespace Quarrow::Input
