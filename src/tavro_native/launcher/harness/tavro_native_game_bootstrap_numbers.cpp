#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace {

[[noreturn]] void ThrowInvalid(const std::string& text, const char* label) {
    throw std::runtime_error(std::string("invalid ") + label + ": " + text);
}

bool HasLeadingMinus(const std::string& text) {
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        return c == '-';
    }
    return false;
}

}  // namespace

std::uint32_t ParseU32(const std::string& text, const char* label) {
    std::size_t consumed = 0;
    const unsigned long value = std::stoul(text, &consumed, 10);
    // The conversion is 64 bits wide here; the options keep the 32-bit range: the magnitude must fit,
    // and a minus sign negates modulo 2^32.
    const bool negative = HasLeadingMinus(text);
    const unsigned long magnitude = negative ? 0UL - value : value;
    if (magnitude > 0xFFFFFFFFUL) throw std::out_of_range("stoul");
    if (consumed != text.size()) ThrowInvalid(text, label);
    const auto low = static_cast<std::uint32_t>(magnitude);
    return negative ? 0U - low : low;
}

double ParseDouble(const std::string& text, const char* label) {
    std::size_t consumed = 0;
    const double value = std::stod(text, &consumed);
    if (consumed != text.size() || !std::isfinite(value)) ThrowInvalid(text, label);
    return value;
}
