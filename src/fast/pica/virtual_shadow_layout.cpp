/*
 * Builds a light-space matrix and nested 8 x 8 page grids around the camera. The inputs are
 * validated first, then come the light's axes, a coarsely stepped depth offset and finally the
 * levels, whose page size doubles each time. The matrix stays fixed while the camera moves within
 * one depth step; only the grid origins follow it.
 */
#include "fast/pica/virtual_shadow_layout.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer3ds {
namespace {

using Vec3 = std::array<float, 3>;

float LayoutDot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

VirtualShadowLayout BuildVirtualShadowLayout(const std::array<float, 3>& center, const std::array<float, 3>& direction,
                                             std::uint32_t resolution, float extent,
                                             const VirtualShadowLayout* previous) {
    VirtualShadowLayout layout;
    if (resolution < 1024 || resolution > 4096 || resolution % 128 != 0) return layout;
    if (!std::isfinite(extent) || !(extent > 0.0f) || extent > 65536.0f) return layout;
    for (float c : center) {
        if (!std::isfinite(c) || std::fabs(c) >= 1e8f) return layout;
    }
    const float length = std::sqrt(LayoutDot(direction, direction));
    if (!std::isfinite(length) || length < 1e-6f) return layout;

    Vec3 d{direction[0] / length, direction[1] / length, direction[2] / length};
    if (previous != nullptr && previous->levelCount > 0) {
        double squared = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double delta = static_cast<double>(d[k]) - static_cast<double>(previous->direction[k]);
            squared += delta * delta;
        }
        // The snapped direction is stored in the result, so if each layout is passed on as the
        // next `previous`, small drifts add up against one fixed direction until they exceed the
        // tolerance.
        if (squared <= 1e-10) d = previous->direction;
    }

    // The helper axis must not be nearly parallel to d, or the cross product would vanish. From
    // |d.y| = 0.98 on, |d.z| is at most about 0.2, so the z axis is far enough away.
    const Vec3 up0 = std::fabs(d[1]) < 0.98f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
    Vec3 right = Cross(up0, d);
    const float rightLength = std::sqrt(LayoutDot(right, right));
    if (!std::isfinite(rightLength) || rightLength < 1e-6f) return layout;
    right = {right[0] / rightLength, right[1] / rightLength, right[2] / rightLength};
    const Vec3 up = Cross(d, right);

    const float range = std::max(65536.0f, 4.0f * extent);
    const float s = 1.0f / (2.0f * range);
    const float along = LayoutDot(d, center);
    // Depth is offset in whole steps of range, which leaves the centre between 0.25 and 0.75. With
    // range 65536 and along 100000 the step is 131072 and the centre's depth 0.5 + 31072 / 131072,
    // about 0.74.
    const float z0 = std::round(along / range) * range * s + 0.5f;

    // x and y carry no translation, so page coordinates are absolute and a page keeps its
    // coordinates as the camera moves.
    layout.worldToLight = {right[0], up[0], -d[0] * s, 0.0f,  //
                           right[1], up[1], -d[1] * s, 0.0f,  //
                           right[2], up[2], -d[2] * s, 0.0f,  //
                           0.0f,     0.0f,  z0,        1.0f};
    layout.cameraLight = {LayoutDot(center, right), LayoutDot(center, up), -along * s + z0};
    layout.direction = d;
    layout.resolution = resolution;
    layout.depthRange = range;
    layout.extent = extent;

    float size = 64.0f;
    for (std::uint32_t i = 0; i < kVirtualShadowMaximumLevels; ++i) {
        // Floor also rounds negative positions down. At x = 100 and size 64 the camera is in page
        // 1 and the grid covers pages -3 to 4.
        layout.levels[i].origin = {static_cast<std::int32_t>(std::floor(layout.cameraLight[0] / size)) - 4,
                                   static_cast<std::int32_t>(std::floor(layout.cameraLight[1] / size)) - 4};
        layout.levels[i].pageWorldSize = size;
        layout.levelCount = i + 1;
        // Beyond the camera's page at least three whole pages remain on every side. An extent of
        // 1000 stops at size 512, the fourth level; the largest allowed extent stops at the tenth.
        if (3.0f * size >= extent) break;
        size *= 2.0f;
    }
    return layout;
}

}  // namespace Fast::Renderer3ds
