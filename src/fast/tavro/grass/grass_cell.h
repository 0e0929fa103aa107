#pragma once

// Grid cells of anchor positions. Positions come from guest vertices and matrices, so a cell that
// does not fit 32 bits is bad input and fails the build.

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Fast::Tavro {

inline std::int32_t GrassCellCoordinate(float scaled) {
    const float cell = std::floor(scaled);
    // Both bounds are exact floats; NaN fails the test too.
    if (!(cell >= -2147483648.0f && cell < 2147483648.0f)) {
        throw std::runtime_error("grass anchor position exceeds the cell range");
    }
    return static_cast<std::int32_t>(cell);
}

}  // namespace Fast::Tavro
