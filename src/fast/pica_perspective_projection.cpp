/*
 * Recognises a projection row in which only the z term is present, whatever its sign or size.
 */
#include "fast/pica_perspective_projection.h"

#include <array>
#include <cmath>
#include <cstring>

namespace Fast::Tavro {

bool UsesPicaPerspectiveProjection(std::span<const std::uint8_t> vertex_uniform_bytes) {
    constexpr std::size_t kRow = 128;
    constexpr float kEpsilon = 1e-5f;
    if (vertex_uniform_bytes.size() < kRow + 16) return false;
    std::array<float, 4> row;
    // Copying the bytes avoids reading floats through a pointer that may not be aligned for them.
    std::memcpy(row.data(), vertex_uniform_bytes.data() + kRow, sizeof(row));
    // An infinite z term would otherwise pass the magnitude test below.
    for (const float value : row) {
        if (!std::isfinite(value)) return false;
    }
    return std::fabs(row[0]) <= kEpsilon && std::fabs(row[1]) <= kEpsilon && std::fabs(row[3]) <= kEpsilon &&
           std::fabs(row[2]) > kEpsilon;
}

}  // namespace Fast::Tavro
