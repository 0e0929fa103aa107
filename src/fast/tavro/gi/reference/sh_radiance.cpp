/*
 * Projects the cosine lobes of source texels onto real spherical harmonics and reads radiance back
 * for a direction. ProjectSourceTexel adds each texel to shared accumulators, scaling ShBasis
 * values per band by ClampedCosineCoefficient; EvaluateShRadiance then divides the reconstructed
 * colour by the reconstructed weight. Both must use the same order, since it fixes the array size.
 * ExactFootprintRadiance computes the same ratio without the band limit, for comparison.
 */
#include "fast/tavro/gi/reference/sh_radiance.h"

#include <cmath>
#include <numbers>

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr double kFourPi = 12.566370614359172;
constexpr double kSqrt2 = 1.4142135623730951;

// The product is kept in double because it soon outgrows integers: 21! no longer fits 64 bits. It
// stays finite up to 170!, which l + m reaches at order 85.
double Factorial(std::uint32_t n) {
    double f = 1.0;
    for (std::uint32_t i = 2; i <= n; ++i) f *= static_cast<double>(i);
    return f;
}

std::size_t Count(std::uint32_t order) { return static_cast<std::size_t>(order + 1) * (order + 1); }

}  // namespace

double ClampedCosineCoefficient(std::uint32_t l) {
    constexpr double pi = std::numbers::pi;
    if (l == 0) return pi;
    if (l == 1) return 2.0 * pi / 3.0;
    if (l % 2 == 1) return 0.0;
    // Even bands alternate in sign from l = 2 on: band 2 gives pi/4 and band 4 gives -pi/24.
    const double sign = ((l / 2 - 1) % 2 == 0) ? 1.0 : -1.0;
    const double half = Factorial(l / 2);
    return 2.0 * pi * sign / ((l + 2.0) * (l - 1.0)) * Factorial(l) / (std::ldexp(1.0, static_cast<int>(l)) * half * half);
}

void ShBasis(const Vec3& d, std::uint32_t order, double* out) {
    double c = 1.0, s = 0.0;  // real and imaginary parts of (x + iy)^m
    double pmm = 1.0;         // P_m^m = (2m - 1)!!
    for (std::uint32_t m = 0; m <= order; ++m) {
        if (m > 0) {
            // Both products need the old c and s, hence the temporaries. The power of x + iy also
            // carries the sin^m factor of the Legendre function, so pmm omits it.
            const double cm = d.x * c - d.y * s;
            const double sm = d.y * c + d.x * s;
            c = cm;
            s = sm;
            pmm *= static_cast<double>(2 * m - 1);
        }
        double previous = 0.0, current = pmm;
        for (std::uint32_t l = m; l <= order; ++l) {
            if (l == m + 1) {
                previous = current;
                current = (2.0 * m + 1.0) * d.z * pmm;
            } else if (l > m + 1) {
                // Three-term Legendre recurrence in l at fixed m; it needs the two preceding
                // bands, which is why m is the outer loop.
                const double next = ((2.0 * l - 1.0) * d.z * current - (l + m - 1.0) * previous) / (l - m);
                previous = current;
                current = next;
            }
            const double k = std::sqrt((2.0 * l + 1.0) / kFourPi * Factorial(l - m) / Factorial(l + m));
            const std::size_t centre = static_cast<std::size_t>(l) * l + l;
            if (m == 0) {
                out[centre] = k * current;
            } else {
                // Cosine terms go above the band centre and sine terms below. In band 1 the centre
                // is index 2, so y, z and x land at 1, 2 and 3.
                out[centre + m] = kSqrt2 * k * current * c;
                out[centre - m] = kSqrt2 * k * current * s;
            }
        }
    }
}

void ProjectSourceTexel(const Rgb& radiance, const Vec3& normal, std::uint32_t order, double* coefficients) {
    std::vector<double> basis(Count(order));
    ShBasis(normal, order, basis.data());
    for (std::uint32_t l = 0; l <= order; ++l) {
        const double band = ClampedCosineCoefficient(l);
        for (std::size_t k = static_cast<std::size_t>(l) * l; k <= static_cast<std::size_t>(l) * l + 2 * l; ++k) {
            const double p = band * basis[k];
            coefficients[4 * k] += radiance.r * p;
            coefficients[4 * k + 1] += radiance.g * p;
            coefficients[4 * k + 2] += radiance.b * p;
            // The fourth channel projects the same lobe with radiance 1 and becomes the
            // denominator in EvaluateShRadiance. A single texel therefore gives back its own
            // radiance wherever the weight is positive.
            coefficients[4 * k + 3] += p;
        }
    }
}

Rgb EvaluateShRadiance(const double* coefficients, std::uint32_t order, const Vec3& direction) {
    const std::size_t count = Count(order);
    std::vector<double> basis(count);
    ShBasis(direction, order, basis.data());
    double r = 0.0, g = 0.0, b = 0.0, w = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        r += coefficients[4 * k] * basis[k];
        g += coefficients[4 * k + 1] * basis[k];
        b += coefficients[4 * k + 2] * basis[k];
        w += coefficients[4 * k + 3] * basis[k];
    }
    // A truncated series can dip to zero or below away from the lobes, where the ratio would have
    // no meaning.
    if (!(w > 0.0)) return {};
    return {r / w, g / w, b / w};
}

Rgb ExactFootprintRadiance(const std::vector<Rgb>& radiances, const std::vector<Vec3>& normals,
                           const Vec3& direction) {
    double r = 0.0, g = 0.0, b = 0.0, total = 0.0;
    // Entries without a partner in the other list are ignored.
    for (std::size_t i = 0; i < radiances.size() && i < normals.size(); ++i) {
        const double w = std::max(0.0, Dot(normals[i], direction));
        r += w * radiances[i].r;
        g += w * radiances[i].g;
        b += w * radiances[i].b;
        total += w;
    }
    if (!(total > 0.0)) return {};
    return {r / total, g / total, b / total};
}

}  // namespace Fast::Renderer::DiffuseGi
