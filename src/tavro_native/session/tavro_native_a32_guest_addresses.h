#pragma once

// Title addresses that more than one source of the session reads or hooks.

#include <cstdint>

namespace TavroA32Window::guest_addresses {

inline constexpr std::uint32_t kViewportCall = 0x2FEABC;
inline constexpr std::uint32_t kPauseDrawPass = 0x41EC50;
inline constexpr std::uint32_t kGameplayGateWord = 0x588E3C;

}  // namespace TavroA32Window::guest_addresses
