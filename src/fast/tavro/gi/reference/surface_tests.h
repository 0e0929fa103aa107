#pragma once

#include <cmath>

#include "fast/tavro/gi/reference/real_vector.h"

namespace Fast::Renderer::DiffuseGi {

// The surface tests and helpers of the temporal and filter kernels, in either precision, with the
// kernels' order of operations.

template <typename Real>
bool Finite1(Real v) {
    return std::isfinite(v);
}

template <typename Real>
Real Luma3(Real r, Real g, Real b) {
    return Real(0.2126) * r + Real(0.7152) * g + Real(0.0722) * b;
}

template <typename Real>
bool IsReceiver(RealVec3<Real> n, Real z) {
    return z > Real(0) && Finite1(n.x) && Finite1(n.y) && Finite1(n.z) && Finite1(z) && DotR(n, n) > Real(0);
}

// The map's ray through pixel point (px, py) of a w x h extent, z = -1.
template <typename Real>
RealVec3<Real> MapRay(const Real* rx, const Real* ry, Real px, Real py, Real w, Real h) {
    const Real u = px / w;
    const Real v = py / h;
    return {rx[0] * u + rx[1] * v + rx[2], ry[0] * u + ry[1] * v + ry[2], Real(-1)};
}

// b lies on a's tangent plane (within a tolerance growing with distance and depth) and faces its way.
template <typename Real>
bool Compatible(RealVec3<Real> pa, RealVec3<Real> na, Real zp, RealVec3<Real> qb, RealVec3<Real> nb, Real sine,
                Real depth, Real cosn) {
    const RealVec3<Real> d = qb - pa;
    return std::fabs(DotR(na, d)) <= sine * LengthR(d) + depth * zp && DotR(na, nb) >= cosn;
}

template <typename Real>
bool SmoothNormals(RealVec3<Real> na, RealVec3<Real> sa, RealVec3<Real> nb, RealVec3<Real> sb, Real cosn, Real ratio) {
    if (!(DotR(sa, sa) > Real(0)) || !(DotR(sb, sb) > Real(0))) return false;
    const Real cs = DotR(sa, sb);
    const Real cf = DotR(na, nb);
    return cs >= cosn && Real(1) - cs < ratio * (Real(1) - cf);
}

// The two face planes meet between the samples and the shading normals call the edge smooth.
template <typename Real>
bool SmoothCrease(RealVec3<Real> pa, RealVec3<Real> na, RealVec3<Real> sa, Real zp, RealVec3<Real> qb,
                  RealVec3<Real> nb, RealVec3<Real> sb, Real sine, Real depth, Real cosn, Real ratio) {
    if (!SmoothNormals(na, sa, nb, sb, cosn, ratio)) return false;
    const Real cf = DotR(na, nb);
    const RealVec3<Real> d = qb - pa;
    const Real sf = std::sqrt(std::fmax(Real(1) - cf * cf, Real(0)));
    const Real tolerance = (sine + sf) * LengthR(d) + depth * zp;
    return std::fabs(DotR(na, d)) <= tolerance && std::fabs(DotR(nb, d)) <= tolerance;
}

}  // namespace Fast::Renderer::DiffuseGi
