/*
 * Bounds floats, mixes hashes and tests whether a text is one number.
 */
#include "vorn/utils/Math.h"

#include <sstream>

namespace Vorn::Math {

float clamp(float value, float minimum, float maximum) {
    const float low = value < minimum ? minimum : value;
    // The upper bound wins when the bounds cross: clamp(5, 10, 3) gives 3.
    return maximum < low ? maximum : low;
}

std::uint64_t HashCombine(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x517CC1B727220A95ull + (seed << 6) + (seed >> 2));
}

template <typename T>
bool IsNumber(const std::string& text) {
    std::istringstream stream(text);
    T value{};
    stream >> value;
    if (stream.fail()) return false;
    // Trailing blanks pass, so "12 " is a number and "12x" is not.
    stream >> std::ws;
    return stream.eof();
}

template bool IsNumber<float>(const std::string& text);
template bool IsNumber<int>(const std::string& text);

}  // namespace Vorn::Math
