/*
 * Supplies the small vector arithmetic that lets one template body run in either double or float.
 * Values enter from Vec3 through NarrowR, stay in Real through each operation, and leave through
 * WidenR, so rounding happens at the chosen precision.
 */
#pragma once

#include <cmath>

#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// The working vector of the precision templates: double or float members, widened into Vec3 at the end.
template <typename Real>
struct RealVec3 {
    // The zero defaults are what make the empty braces returned by NormalizeR a zero vector.
    Real x = 0, y = 0, z = 0;
};

template <typename Real>
RealVec3<Real> operator+(RealVec3<Real> a, RealVec3<Real> b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
template <typename Real>
RealVec3<Real> operator-(RealVec3<Real> a, RealVec3<Real> b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <typename Real>
RealVec3<Real> operator*(RealVec3<Real> a, Real s) { return {a.x * s, a.y * s, a.z * s}; }
template <typename Real>
Real DotR(RealVec3<Real> a, RealVec3<Real> b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <typename Real>
Real LengthR(RealVec3<Real> a) { return std::sqrt(DotR(a, a)); }
template <typename Real>
RealVec3<Real> CrossR(RealVec3<Real> a, RealVec3<Real> b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The zero vector stays zero.
template <typename Real>
RealVec3<Real> NormalizeR(RealVec3<Real> v) {
    const Real lengthSquared = DotR(v, v);
    // Written as a negated test so that a NaN length also yields zero. In float, a component of
    // 1e-30 squares to zero, so so short a vector becomes zero too.
    if (!(lengthSquared > Real(0))) return {};
    return v * (Real(1) / std::sqrt(lengthSquared));
}
template <typename Real>
Vec3 WidenR(RealVec3<Real> v) { return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)}; }
template <typename Real>
RealVec3<Real> NarrowR(Vec3 v) { return {static_cast<Real>(v.x), static_cast<Real>(v.y), static_cast<Real>(v.z)}; }

}  // namespace Fast::Renderer::DiffuseGi
