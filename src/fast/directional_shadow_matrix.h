#pragma once

#include <array>

namespace Fast::Tavro {

// 4x4 matrices as 16 floats, column-major (element 4 * column + row), transforming column vectors.
using ShadowMatrix = std::array<float, 16>;

ShadowMatrix IdentityDirectionalShadowMatrix();

// a * b: transforming by the result applies b first, then a.
ShadowMatrix MultiplyDirectionalShadowMatrices(const ShadowMatrix& a, const ShadowMatrix& b);

// Gauss-Jordan inverse in double precision. Returns false, leaving `out` untouched, when a pivot is not
// strictly between 2^-52 and infinity (NaN included).
bool InvertDirectionalShadowMatrix(const ShadowMatrix& m, ShadowMatrix& out);

}  // namespace Fast::Tavro
