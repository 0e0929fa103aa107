#pragma once

// The eye and the view frustum of a grass view-projection: 16 floats, column-major, element
// 4 * column + row. There is no near or far plane test: depth limits come from the draw distance.

#include <array>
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

// 0 outside, 1 crossing the frustum boundary, 2 wholly inside.
std::uint8_t ClassifyGrassSphereInFrustum(const std::array<float, 16>& m, const GrassFrustumRadiusScale& scale,
                                          const std::array<float, 3>& centre, float radius);
bool GrassSphereIntersectsFrustum(const std::array<float, 16>& m, const GrassFrustumRadiusScale& scale,
                                  const std::array<float, 3>& centre, float radius);
bool GrassSphereIntersectsFrustum(const std::array<float, 16>& m, const std::array<float, 3>& centre, float radius);

}  // namespace Fast::Tavro
