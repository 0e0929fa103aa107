#pragma once

// Number texts of the profile messages and documents, independent of the process locale.

#include <string>

namespace TavroNativeGame {

// The C "%g" form (six significant digits).
std::string FormatGeneralNumber(double value);

// "a number within <min>..<max>" with both bounds in the "%g" form.
std::string NumberRangeText(float min, float max);

// The shortest decimal text that reads back as the same float, read as a double, so that 0.2f
// is stored as 0.2 rather than 0.20000000298023224.
double ShortestFloatAsDouble(float value);

}  // namespace TavroNativeGame
