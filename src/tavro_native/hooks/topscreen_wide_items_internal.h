#pragma once

// Pieces the wide Items page's sources share: the guest word of the first pause tab and the throw
// that stops a hook on guest data it cannot use.

#include <cstdint>
#include <stdexcept>

namespace TavroNativeGame::wide_items {

inline constexpr std::uint32_t kFirstTabPage = 0x50672C;

[[noreturn]] inline void Throw(const char* message) { throw std::runtime_error(message); }

}  // namespace TavroNativeGame::wide_items
