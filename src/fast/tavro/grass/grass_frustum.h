#pragma once

// The eye and the view frustum of a grass view-projection: 16 floats, column-major, element
// 4 * column + row. There is no near or far plane test: depth limits come from the draw distance.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace Fast::Tavro {

// Lengths of the spatial parts of clip rows x, y and w: what a world radius becomes in clip space.
struct GrassFrustumRadiusScale {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
};

// The point where clip x, y and w all vanish (the eye of a perspective projection); none for a
// degenerate or orthographic matrix.
std::optional<std::array<float, 3>> GrassCameraFromProjection(const std::array<float, 16>& m);

GrassFrustumRadiusScale BuildGrassFrustumRadiusScale(const std::array<float, 16>& m);

inline constexpr std::uint8_t kGrassSphereOutside = 0;
inline constexpr std::uint8_t kGrassSphereIntersecting = 1;
inline constexpr std::uint8_t kGrassSphereInside = 2;

// 0 outside, 1 crossing the frustum boundary, 2 wholly inside. Inline: the selections call it once
// per cluster.
inline std::uint8_t ClassifyGrassSphereInFrustum(const std::array<float, 16>& m, const GrassFrustumRadiusScale& s,
                                                 const std::array<float, 3>& c, float radius) {
    float clip[4];
    for (int k = 0; k < 4; ++k) clip[k] = m[k] * c[0] + m[4 + k] * c[1] + m[8 + k] * c[2] + m[12 + k];
    for (const float value : clip) {
        if (!std::isfinite(value)) return kGrassSphereOutside;
    }
    const float X = clip[0], Y = clip[1], Wc = clip[3];
    const float r = radius > 0.0f ? radius : 0.0f;
    const float rx = s.x * r, ry = s.y * r, rw = s.w * r;
    if (!(Wc + rw > 1e-7f)) return kGrassSphereOutside;
    const float e = std::fabs(Wc) + rw;
    if (X + rx < -e || X - rx > e || Y + ry < -e || Y - ry > e) return kGrassSphereOutside;
    const float inner = Wc - rw;
    if (inner > 1e-7f && X - rx >= -inner && X + rx <= inner && Y - ry >= -inner && Y + ry <= inner) {
        return kGrassSphereInside;
    }
    return kGrassSphereIntersecting;
}

bool GrassSphereIntersectsFrustum(const std::array<float, 16>& m, const GrassFrustumRadiusScale& scale,
                                  const std::array<float, 3>& centre, float radius);
bool GrassSphereIntersectsFrustum(const std::array<float, 16>& m, const std::array<float, 3>& centre, float radius);

}  // namespace Fast::Tavro
