#pragma once

#include <array>

namespace Fast::Renderer3ds::VertexGeometry {

// The first three components of matrix × vector, the matrix column-major (row r, column c at 4c + r).
// Each component is summed in double precision in column order and rounded to float once, so CPU
// results stay reproducible whatever the compiler does with float arithmetic.
std::array<float, 3> Transform(const std::array<float, 16>& matrix, const std::array<float, 4>& vector);

// Rounds to float; values beyond the float range become the infinity of their sign.
float RoundToFloat(double value);

}  // namespace Fast::Renderer3ds::VertexGeometry
