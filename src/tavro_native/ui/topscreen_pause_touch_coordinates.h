#pragma once

// Clears the title's touch coordinates while the pause is routed to the main screen.

#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

bool ApplyTopScreenTouchCoordinateSuppression(NativeA32Memory& memory, std::string* error);

}  // namespace TavroNativeGame
