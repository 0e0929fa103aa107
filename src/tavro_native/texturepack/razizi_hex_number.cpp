/*
 * Reads hexadecimal text in one left-to-right pass over white space, sign, prefix and digits, and
 * reports the outcome as a value instead of throwing. The whole-text form is built on that scan
 * and adds the demand that nothing follows the digits.
 */
#include "tavro_native/texturepack/razizi_hex_number.h"

namespace Tavro::Renderer {
namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

HexNumberScan ScanHexNumber(std::string_view text, std::size_t start) {
    HexNumberScan scan;
    std::size_t i = start;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a digit follows; otherwise the 0 is the number.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    // Leading zeros are not counted, so twenty zeros and a 1 read as 1. Sixteen counted digits of
    // 4 bits fill the 64 bits exactly, so the shift below never drops a set bit.
    std::size_t significant = 0;
    std::uint64_t value = 0;
    const std::size_t first = i;
    for (; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) break;
        if (significant > 0 || digit != 0) ++significant;
        if (significant > 16) {
            scan.outcome = HexNumberScan::Outcome::TooLarge;
            return scan;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    // A lone "+" ends here as NoDigits, while "0xg" has read its 0 and gives the number 0 with end
    // 1.
    if (i == first) return scan;
    if (negative && value != 0) {
        scan.outcome = HexNumberScan::Outcome::Negative;
        return scan;
    }
    scan.outcome = HexNumberScan::Outcome::Number;
    scan.value = value;
    scan.end = i;
    return scan;
}

bool ParseWholeHexNumber(std::string_view text, std::uint64_t& value) {
    const HexNumberScan scan = ScanHexNumber(text);
    // Trailing white space fails too, and `value` keeps its old content on failure.
    if (scan.outcome != HexNumberScan::Outcome::Number || scan.end != text.size()) return false;
    value = scan.value;
    return true;
}

}  // namespace Tavro::Renderer
