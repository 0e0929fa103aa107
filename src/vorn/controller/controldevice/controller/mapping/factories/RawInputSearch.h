#pragma once

#include <cstdint>
#include <optional>

#include "vorn/controller/ControllerVocabulary.h"

// What the factories bind from raw input, shared by the button and stick factories.
namespace Vorn::RawInputSearch {

struct SDLInput {
    bool isButton = false;
    int32_t index = 0;          // SDL button or axis
    int32_t axisDirection = 0;  // 1 or -1 for an axis
};

// The first pressed button (0 to 20) or axis beyond 70 % (0 to 5) of the port's controllers, visited
// in the device manager's order. A button ends the search at once; an axis keeps it going for a
// button on a later controller, which then wins.
std::optional<SDLInput> FindSDLInput(uint8_t portIndex);

// This frame's horizontal wheel direction when it is not none, else the vertical one.
std::optional<WheelDirection> FindWheelDirection();

}  // namespace Vorn::RawInputSearch
