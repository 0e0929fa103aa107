/*
 * Converts numbers to text and back with to_chars and from_chars, using stack buffers that hold
 * the longest result.
 */
#include "tavro_native/scene/scene_environment_number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace TavroNativeGame {

std::string FormatGeneralNumber(double value) {
    char buffer[64];
    // to_chars with a precision follows printf's %g rules but never consults the locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// Six digits hide the float's widening to double: 0.1f and 8 give "0.1..8".
std::string NumberRangeText(float min, float max) {
    return "a number within " + FormatGeneralNumber(min) + ".." + FormatGeneralNumber(max);
}

double ShortestFloatAsDouble(float value) {
    // Infinities and NaN have no decimal digits to shorten, so they skip the text round trip.
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double out = 0.0;
    const auto read = std::from_chars(buffer, written.ptr, out);
    if (read.ec != std::errc{}) return static_cast<double>(value);
    return out;
}

}  // namespace TavroNativeGame
