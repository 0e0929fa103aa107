#pragma once

#include <string>
#include <string_view>

namespace TavroNativeGame {

// The text with "_previous" appended to every emulator-state identifier (the uniform block
// instance, the registers, the subroutines and the helpers), so that a second copy of a program
// can run beside the first in one shader.
std::string PreviousScopedSource(std::string_view text);

}  // namespace TavroNativeGame
