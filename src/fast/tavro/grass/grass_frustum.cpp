/*
 * Recovers the eye point from a view-projection matrix and tells whether a sphere touches the view
 * frustum. The eye is solved in double precision as the meeting point of three planes, while the
 * sphere tests rest on the inline classifier and on row lengths that can be built once per matrix.
 */
#include "fast/tavro/grass/grass_frustum.h"

#include <cmath>
#include <limits>

namespace Fast::Tavro {

namespace {

struct Vec {
    double x, y, z;
};
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

std::optional<std::array<float, 3>> GrassCameraFromProjection(const std::array<float, 16>& m) {
    Vec n[3];
    double d[3];
    // Clip rows x, y and w; the z row is left out because the eye is defined by the other three.
    const int rows[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        const int r = rows[k];
        n[k] = {m[r], m[4 + r], m[8 + r]};
        d[k] = m[12 + r];
        if (!std::isfinite(n[k].x) || !std::isfinite(n[k].y) || !std::isfinite(n[k].z) || !std::isfinite(d[k])) {
            return std::nullopt;
        }
    }
    for (int k = 0; k < 3; ++k) {
        const double squared = Dot(n[k], n[k]);
        // An orthographic w row has no spatial part and ends here. Scaling the rest to unit length
        // makes the determinant test below measure the angles between the planes, not the matrix's
        // scale.
        if (squared <= 1e-24) return std::nullopt;
        const double length = std::sqrt(squared);
        n[k] = {n[k].x / length, n[k].y / length, n[k].z / length};
        d[k] /= length;
    }
    const Vec yw = Cross(n[1], n[2]);
    const double det = Dot(n[0], yw);
    // Near 0 the three normals lie almost in one plane, and the planes share no single point.
    if (std::fabs(det) <= 1e-12) return std::nullopt;
    const Vec wx = Cross(n[2], n[0]);
    const Vec xy = Cross(n[0], n[1]);
    std::array<float, 3> eye{};
    // Cramer's rule in cross products: with the axes as normals and d = (-1, -2, -3), the
    // determinant is 1 and the eye is (1, 2, 3).
    const double p[3] = {-(d[0] * yw.x + d[1] * wx.x + d[2] * xy.x) / det,
                         -(d[0] * yw.y + d[1] * wx.y + d[2] * xy.y) / det,
                         -(d[0] * yw.z + d[1] * wx.z + d[2] * xy.z) / det};
    for (int k = 0; k < 3; ++k) {
        // A finite double beyond float range becomes infinity rather than an undefined cast.
        eye[k] = std::fabs(p[k]) > 3.4028234663852886e38 ? std::numeric_limits<float>::infinity()
                                                         : static_cast<float>(p[k]);
        if (!std::isfinite(eye[k])) return std::nullopt;
    }
    return eye;
}

GrassFrustumRadiusScale BuildGrassFrustumRadiusScale(const std::array<float, 16>& m) {
    return {std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]), std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
            std::sqrt(m[3] * m[3] + m[7] * m[7] + m[11] * m[11])};
}

bool GrassSphereIntersectsFrustum(const std::array<float, 16>& m, const GrassFrustumRadiusScale& scale,
                                  const std::array<float, 3>& centre, float radius) {
    // Crossing and wholly inside both count as intersecting.
    return ClassifyGrassSphereInFrustum(m, scale, centre, radius) != kGrassSphereOutside;
}

bool GrassSphereIntersectsFrustum(const std::array<float, 16>& m, const std::array<float, 3>& centre, float radius) {
    // Rebuilds three square roots per call; loops over one matrix should pass a prepared scale to
    // the other overload.
    return GrassSphereIntersectsFrustum(m, BuildGrassFrustumRadiusScale(m), centre, radius);
}

}  // namespace Fast::Tavro
