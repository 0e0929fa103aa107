#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace {

[[noreturn]] void ThrowInvalid(const std::string& text, const char* label) {
    throw std::runtime_error(std::string("invalid ") + label + ": " + text);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, at most one point among them, and an optional exponent: no white space, no plus sign, no
// hexadecimal or named values, so a user learns at once which argument was wrong.
bool IsPlainDecimal(const std::string& text) {
    std::size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        if (IsDigit(text[at])) {
            ++digits;
        } else if (text[at] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (at == text.size()) return true;
    if (text[at] != 'e' && text[at] != 'E') return false;
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size()) return false;
    for (; at < text.size(); ++at) {
        if (!IsDigit(text[at])) return false;
    }
    return true;
}

}  // namespace

std::uint32_t ParseU32(const std::string& text, const char* label) {
    // Only digits: the standard conversion would take a sign (negating modulo its width), white space
    // and, on 64-bit platforms, values beyond the 32 bits of the options.
    if (text.empty()) ThrowInvalid(text, label);
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) ThrowInvalid(text, label);
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) ThrowInvalid(text, label);
    }
    return static_cast<std::uint32_t>(value);
}

double ParseDouble(const std::string& text, const char* label) {
    if (!IsPlainDecimal(text)) ThrowInvalid(text, label);
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(value)) ThrowInvalid(text, label);
    return value;
}
