/*
 * Small double-precision value types and inline vector arithmetic for the diffuse GI reference
 * code; arguments and results are passed by value, so no function changes its inputs.
 */
#pragma once

#include <cmath>

namespace Fast::Renderer::DiffuseGi {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Linear radiance or irradiance.
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec3 Scale(Vec3 v, double s) { return {v.x * s, v.y * s, v.z * s}; }

inline Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The zero vector stays zero.
inline Vec3 Normalize(Vec3 v) {
    const double lengthSquared = Dot(v, v);
    // The negated comparison is also true for NaN, so a vector with a NaN component comes back as
    // zero.
    if (!(lengthSquared > 0.0)) return {};
    return Scale(v, 1.0 / std::sqrt(lengthSquared));
}

}  // namespace Fast::Renderer::DiffuseGi
