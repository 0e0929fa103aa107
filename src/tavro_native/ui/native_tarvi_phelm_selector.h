#pragma once

// The first-quest / second-quest selector state, read beside every interface capture.

#include <array>
#include <cstdint>

namespace TavroNativeGame {

class NativeA32Memory;

struct NativeTarviPhelmSelectorState {
    bool active = false;
    std::uint32_t owner = 0;  // guest address of the selector object; 0 when there is none
    std::array<std::uint8_t, 3> ownerBytes{};
    std::uint32_t value = 0;
};

// False when `out` is null or a required read fails (`out` is then unchanged). Address sums past
// 0xFFFFFFFF are unreadable, never wrapped.
bool ReadNativeTarviPhelmSelectorState(NativeA32Memory& memory, NativeTarviPhelmSelectorState* out);

}  // namespace TavroNativeGame
