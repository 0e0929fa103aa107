#pragma once

#include <cstdint>
#include <vector>

#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// The clamped-cosine coefficient of SH band l: pi, 2pi/3, 0 for odd l > 1, and the closed form for even l.
double ClampedCosineCoefficient(std::uint32_t band);
// The (order + 1)^2 real orthonormal SH values of `direction` (used unnormalised), without the
// Condon-Shortley phase, coefficient k = l^2 + l + m.
void ShBasis(const Vec3& direction, std::uint32_t order, double* out);
// Adds one source texel's cosine lobe about `normal` to 4 (order + 1)^2 accumulators (R, G, B, weight
// per coefficient); never clears them.
void ProjectSourceTexel(const Rgb& radiance, const Vec3& normal, std::uint32_t order, double* coefficients);
// The lobe-weighted radiance the accumulators predict for `direction`; black when the weight is not positive.
Rgb EvaluateShRadiance(const double* coefficients, std::uint32_t order, const Vec3& direction);
// Sum of max(0, n.d) radiance over sum of max(0, n.d); black when nothing faces `direction`.
Rgb ExactFootprintRadiance(const std::vector<Rgb>& radiances, const std::vector<Vec3>& normals,
                           const Vec3& direction);

}  // namespace Fast::Renderer::DiffuseGi
