/*
 * Decides which lights of a draw point the same way as the directional shadow, and transforms
 * bounding boxes. Both light resolvers normalize the shadow direction, turn each candidate light
 * to world space with the matrix transform and accept it at a dot product of 0.999 or more. One
 * returns the matches as slot bits, the other as the share of the draw's light they carry, per
 * channel. A direction that cannot be normalized comes back as the zero vector, which can never
 * pass the dot test. Nothing is kept between calls.
 */
#include "fast/pica/pica_directional_shadow_directions.h"

#include <algorithm>
#include <cmath>

#include "fast/pica/pica_scene_main_shadow_strength.h"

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
    // Squaring can overflow for components beyond about 1.8e19, so finite but huge vectors are
    // rejected as well. On failure `out` is left untouched.
    if (!Finite(length) || !(length > minimum)) return false;
    out = {v[0] / length, v[1] / length, v[2] / length};
    return true;
}

}  // namespace

std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const std::array<float, 16>& m) {
    // The matrix is column-major: direction (0, 0, 1) picks out m[8], m[9], m[10]. Elements 12 to
    // 14 hold the translation, which must not affect a direction.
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
    // Looking straight up or down makes this cross product zero, so the call ends with the zero
    // vector.
    if (!Normalize(Cross(forward, {0.0f, 1.0f, 0.0f}), 1e-5f, right)) return {};
    if (!Normalize(Cross(right, forward), 1e-5f, up)) return {};
    // View space looks down negative z, hence the minus on forward. With the eye at (0, 0, 5) and
    // the target at the origin, forward is (0, 0, -1), right (1, 0, 0) and up (0, 1, 0), so
    // direction (0, 0, 1) stays (0, 0, 1).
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
    // The limit applies to the squared length, so a direction must be longer than 0.001.
    if (!Finite(squared) || !(squared > 1e-6f)) return 0;
    const float length = std::sqrt(squared);
    const Vec3 shadow{shadowDirection[0] / length, shadowDirection[1] / length, shadowDirection[2] / length};
    std::uint32_t mask = 0;
    for (const PicaSurfaceShadowLight& light : lights) {
        // The slot limit also keeps the shift below in range; the mask uses only bits 0 to 11.
        if (!light.enabled || light.positional || light.slot > 11) continue;
        const Vec3 world = TransformPicaLightDirectionToWorld(light.direction, viewToWorld);
        const float worldSquared = Dot(world, world);
        // Catches the zero vector that a failed transform returns, before the division by its
        // length.
        if (!Finite(worldSquared) || !(worldSquared > 1e-6f)) continue;
        const float worldLength = std::sqrt(worldSquared);
        const Vec3 unit{world[0] / worldLength, world[1] / worldLength, world[2] / worldLength};
        // A dot of 0.999 allows about 2.6 degrees between the directions, and an opposite light
        // does not match. A match in slot 3 sets 0x8.
        if (Dot(unit, shadow) >= 0.999f) mask |= 1u << light.slot;
    }
    return mask;
}

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

PicaDirectionalShadowReceiverLight ResolvePicaDirectionalShadowReceiverLight(const PicaNativeLightingState& lighting,
                                                                             const std::array<float, 16>& viewToWorld,
                                                                             const std::array<float, 3>& shadowDirection) {
    using Status = PicaDirectionalShadowReceiverStatus;
    PicaDirectionalShadowReceiverLight result;
    // Returns a copy of the result as filled so far: the exits before the light loop report zero
    // fractions and no lights, later ones keep what was summed.
    const auto finish = [&](Status status) {
        result.status = static_cast<std::uint8_t>(status);
        return result;
    };
    if (lighting.known == 0) return finish(Status::Unavailable);
    if (lighting.enabled == 0) return finish(Status::LightingOff);

    // The stored count is capped at the array size so that neither loop reads past the lights.
    const std::size_t count = std::min<std::size_t>(lighting.count, lighting.lights.size());
    bool direct = false;
    for (std::size_t i = 0; i < count; ++i) {
        const PicaNativeVertexLight& light = lighting.lights[i];
        const float luminance = PicaSceneLightLuminance(light.diffuse);
        // Only diffuse counts here. Since this is settled before the shadow direction is looked
        // at, a draw without diffuse light reports AmbientOnly even when that direction is
        // unusable.
        if (light.present != 0 && std::isfinite(luminance) && luminance > 1e-6f) direct = true;
    }
    if (!direct) return finish(Status::AmbientOnly);

    const float squared = shadowDirection[0] * shadowDirection[0] + shadowDirection[1] * shadowDirection[1] +
                          shadowDirection[2] * shadowDirection[2];
    if (!std::isfinite(squared) || !(squared > 1e-6f)) return finish(Status::OtherLight);
    const float length = std::sqrt(squared);
    const std::array<float, 3> shadow{shadowDirection[0] / length, shadowDirection[1] / length,
                                      shadowDirection[2] / length};

    // Double sums: three channels near the float limit must not overflow into inf / inf.
    std::array<double, 3> total{};
    std::array<double, 3> matched{};
    for (std::size_t i = 0; i < count; ++i) {
        const PicaNativeVertexLight& light = lighting.lights[i];
        if (light.present == 0) continue;
        std::array<float, 3> carried{};
        for (int c = 0; c < 3; ++c) {
            // A negative or broken channel adds no light.
            const float v = light.diffuse[c] + light.ambient[c];
            carried[c] = std::isfinite(v) && v > 0.0f ? v : 0.0f;
            // Added before the direction test, so the total covers every present light, including
            // those whose direction cannot be normalized.
            total[c] += carried[c];
        }
        const std::array<float, 3> world = Fast::Tavro::TransformPicaLightDirectionToWorld(light.direction, viewToWorld);
        const float d = world[0] * shadow[0] + world[1] * shadow[1] + world[2] * shadow[2];
        // The negated comparison also drops a NaN dot product.
        if (!(d >= 0.999f)) continue;
        ++result.lightCount;
        for (int c = 0; c < 3; ++c) matched[c] += carried[c];
    }
    for (int c = 0; c < 3; ++c) {
        // If the matched light carries 0.6 of red and another light 0.2, the red fraction is 0.75.
        // A channel without any light gets 0 instead of 0 / 0.
        result.fraction[c] = total[c] > 0.0 ? static_cast<float>(std::clamp(matched[c] / total[c], 0.0, 1.0)) : 0.0f;
    }
    if (result.lightCount == 0) return finish(Status::OtherLight);
    // Negligible: the matched part is as dark as a light that does not count at all.
    if (!(PicaSceneLightLuminance(result.fraction) > 1e-6f)) return finish(Status::AmbientOnly);
    return finish(Status::ShadowLight);
}

ShadowBounds TransformShadowBounds(const ShadowBounds& bounds, const std::array<float, 16>& m) {
    if (!bounds.valid) return {};
    ShadowBounds out;
    out.valid = true;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick min or max per axis, so i = 5 is the corner (max x, min y, max
        // z).
        const float x = (i & 1) ? bounds.max[0] : bounds.min[0];
        const float y = (i & 2) ? bounds.max[1] : bounds.min[1];
        const float z = (i & 4) ? bounds.max[2] : bounds.min[2];
        for (int r = 0; r < 3; ++r) {
            // Positions need the translation in m[12] to m[14], unlike the directions above. The
            // bottom row is not read, so the matrix must be affine.
            const float v = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
            // The first corner seeds both limits; starting from zeros would stretch the box to
            // include the origin.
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
