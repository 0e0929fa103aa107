#include "fast/pica/pica_directional_shadow_directions.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

using Vec3 = std::array<float, 3>;

bool Finite(float v) { return std::isfinite(v); }

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Unit vector, or nullopt-like flag when the length is not above `minimum` or not finite.
bool Normalize(const Vec3& v, float minimum, Vec3& out) {
    const float length = std::sqrt(Dot(v, v));
    if (!Finite(length) || !(length > minimum)) return false;
    out = {v[0] / length, v[1] / length, v[2] / length};
    return true;
}

}  // namespace

std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const std::array<float, 16>& m) {
    const Vec3 v{m[0] * direction[0] + m[4] * direction[1] + m[8] * direction[2],
                 m[1] * direction[0] + m[5] * direction[1] + m[9] * direction[2],
                 m[2] * direction[0] + m[6] * direction[1] + m[10] * direction[2]};
    Vec3 out{};
    if (!Normalize(v, 1e-5f, out)) return {};
    return out;
}

std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const std::array<float, 3>& eye,
                                                        const std::array<float, 3>& target) {
    Vec3 forward{};
    Vec3 right{};
    Vec3 up{};
    if (!Normalize({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]}, 1e-5f, forward)) return {};
    if (!Normalize(Cross(forward, {0.0f, 1.0f, 0.0f}), 1e-5f, right)) return {};
    if (!Normalize(Cross(right, forward), 1e-5f, up)) return {};
    const Vec3 v{direction[0] * right[0] + direction[1] * up[0] - direction[2] * forward[0],
                 direction[0] * right[1] + direction[1] * up[1] - direction[2] * forward[1],
                 direction[0] * right[2] + direction[1] * up[2] - direction[2] * forward[2]};
    Vec3 out{};
    if (!Normalize(v, 1e-5f, out)) return {};
    return out;
}

std::uint32_t ResolvePicaSurfaceDirectionalShadowMask(std::span<const PicaSurfaceShadowLight> lights,
                                                      const std::array<float, 16>& viewToWorld,
                                                      const std::array<float, 3>& shadowDirection) {
    const float squared = Dot(shadowDirection, shadowDirection);
    if (!Finite(squared) || !(squared > 1e-6f)) return 0;
    const float length = std::sqrt(squared);
    const Vec3 shadow{shadowDirection[0] / length, shadowDirection[1] / length, shadowDirection[2] / length};
    std::uint32_t mask = 0;
    for (const PicaSurfaceShadowLight& light : lights) {
        if (!light.enabled || light.positional || light.slot > 11) continue;
        const Vec3 world = TransformPicaLightDirectionToWorld(light.direction, viewToWorld);
        const float worldSquared = Dot(world, world);
        if (!Finite(worldSquared) || !(worldSquared > 1e-6f)) continue;
        const float worldLength = std::sqrt(worldSquared);
        const Vec3 unit{world[0] / worldLength, world[1] / worldLength, world[2] / worldLength};
        if (Dot(unit, shadow) >= 0.999f) mask |= 1u << light.slot;
    }
    return mask;
}

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

ShadowBounds TransformShadowBounds(const ShadowBounds& bounds, const std::array<float, 16>& m) {
    if (!bounds.valid) return {};
    ShadowBounds out;
    out.valid = true;
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? bounds.max[0] : bounds.min[0];
        const float y = (i & 2) ? bounds.max[1] : bounds.min[1];
        const float z = (i & 4) ? bounds.max[2] : bounds.min[2];
        for (int r = 0; r < 3; ++r) {
            const float v = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
            if (i == 0) {
                out.min[r] = v;
                out.max[r] = v;
            } else {
                out.min[r] = std::min(out.min[r], v);
                out.max[r] = std::max(out.max[r], v);
            }
        }
    }
    return out;
}

}  // namespace Fast::Renderer3ds
