#pragma once

// Arguments a supervisor call takes in more than one register.

#include <cstdint>

namespace TavroNativeGame {

// A signed 64-bit value in a register pair, low word first (time-outs and sleep durations).
inline std::int64_t SignedRegisterPair(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

}  // namespace TavroNativeGame
