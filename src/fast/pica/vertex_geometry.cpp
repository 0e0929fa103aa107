#include "fast/pica/vertex_geometry.h"

#include <limits>

namespace Fast::Renderer3ds::VertexGeometry {

float RoundToFloat(double value) {
    // A plain conversion of an out-of-range double is undefined behaviour in C++.
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (value > kLargest) return std::numeric_limits<float>::infinity();
    if (value < -kLargest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

std::array<float, 3> Transform(const std::array<float, 16>& matrix, const std::array<float, 4>& vector) {
    std::array<float, 3> out{};
    for (int row = 0; row < 3; ++row) {
        double sum = 0.0;
        for (int column = 0; column < 4; ++column) {
            sum += static_cast<double>(matrix[4 * column + row]) * static_cast<double>(vector[column]);
        }
        out[row] = RoundToFloat(sum);
    }
    return out;
}

}  // namespace Fast::Renderer3ds::VertexGeometry
