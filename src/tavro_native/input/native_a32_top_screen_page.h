#pragma once

// The title's pause pages on the top-screen interface, as input routing and the interface both name
// them.

#include <cstdint>

namespace TavroNativeGame {

enum class NativeA32TopScreenPage : std::uint8_t {
    None = 0,
    Gear = 1,
    Map = 2,
    Items = 3,
};

}  // namespace TavroNativeGame
