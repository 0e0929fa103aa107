#pragma once

#include <cstdint>
#include <string>

namespace Vorn::Math {

// max(minimum, value) then min(maximum, ...); a NaN value stays NaN.
float clamp(float value, float minimum, float maximum);

std::uint64_t HashCombine(std::uint64_t seed, std::uint64_t value);

// True when the text holds exactly one T (leading and trailing white space allowed); for float and int.
template <typename T>
bool IsNumber(const std::string& text);

}  // namespace Vorn::Math
