#pragma once

#include <limits>
#include <numbers>

// The constants the GI tests write their cases with, named once for every test file.
namespace gi_test {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace gi_test
