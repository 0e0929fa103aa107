#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tavro::Renderer {

// A checked reading of an unsigned hexadecimal number as the C library's conversions read it:
// leading white space, an optional '+', an optional "0x", then the digits. A '-' before a non-zero
// value (which the C conversions silently wrap) is refused, as are more than 16 significant digits.
struct HexNumberScan {
    enum class Outcome : std::uint8_t { Number, NoDigits, Negative, TooLarge };
    Outcome outcome = Outcome::NoDigits;
    std::uint64_t value = 0;
    std::size_t end = 0;  // index just past the last digit read (valid with Number)
};
HexNumberScan ScanHexNumber(std::string_view text, std::size_t start = 0);

// The value when `text` is one such number and nothing else; how the title ID is read.
bool ParseWholeHexNumber(std::string_view text, std::uint64_t& value);

}  // namespace Tavro::Renderer
