#pragma once

// The frame-number text of the trace's draw window variables, read the way strtoull reads a decimal:
// leading white space, one sign ("-" wraps modulo 2^64), overflow to 2^64 - 1. Nullopt when no digit
// was read or anything follows the number, so the caller keeps its default.

#include <cstdint>
#include <optional>

namespace TavroNativeGame {

std::optional<std::uint64_t> ParseTavroPicaTraceFrameText(const char* text);

}  // namespace TavroNativeGame
