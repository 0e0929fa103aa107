#pragma once

// Text built from requests for event names and standard-error reports.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace TavroNativeGame {

// Guest bytes as event-name text: every byte below 0x20 or above 0x7E becomes \xNN (lower-case hex),
// so one event always stays one line.
std::string EscapeGuestBytes(std::span<const std::uint8_t> bytes);
std::string EscapeGuestBytes(std::string_view bytes);

// Text in double quotes for a report line: a quote or backslash is preceded by a backslash and any
// byte outside 0x20..0x7E becomes \xNN.
std::string QuoteReportText(std::string_view text);

// Lower-case hexadecimal without padding, and as exactly eight digits.
std::string LowerHex(std::uint64_t value);
std::string LowerHex8(std::uint32_t value);

}  // namespace TavroNativeGame
