/*
 * Picks the direction toward the key light from the authored setting and the scene's directional
 * lights. Without scene lights or a main light, or in authored mode, the authored direction is
 * returned as it stands. Otherwise the main light gives a base direction, and the mode either
 * swaps it for the axis of another light or turns it by an azimuth and an elevation offset.
 */
#include "fast/pica_environment_key_direction.h"

#include <algorithm>
#include <cmath>

#include "tavro_native/scene/pica_scene_main_directional.h"

namespace Fast::Renderer3ds {
namespace {

using Vec3 = std::array<float, 3>;

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Negative channels count as zero, while a NaN channel passes through std::max and is caught by
// the finite test in Usable.
float Luminance(const Vec3& c) {
    return 0.2126f * std::max(c[0], 0.0f) + 0.7152f * std::max(c[1], 0.0f) + 0.0722f * std::max(c[2], 0.0f);
}

bool Usable(const PicaSceneDirectionalLight& light) {
    const float luminance = Luminance(light.colour);
    const float squared = Dot(light.direction, light.direction);
    return std::isfinite(luminance) && luminance > 1e-6f && std::isfinite(squared) && squared > 1e-6f;
}

// Divides without a length check, so callers test the light with Usable first.
Vec3 Normalized(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Unit vector, or zero when the length is not above 1e-6 or not finite.
Vec3 NormalizedOrZero(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    if (!std::isfinite(length) || !(length > 1e-6f)) return {};
    return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

std::array<float, 3> ResolvePicaEnvironmentKeyDirection(const PicaEnvironmentLighting& environment,
                                                        const PicaSceneDirectionalLights* lights) {
    const Vec3& authored = environment.directionalLights[0].directionTowardSource;
    if (lights == nullptr || environment.keyLightDirection == KeyLightDirectionMode::Authored) return authored;
    const PicaSceneDirectionalLight* main = FindPicaSceneMainDirectional(*lights);
    if (main == nullptr) return authored;
    // An unusable main light leaves a zero base, which the branches below can return unchanged.
    const Vec3 base = Usable(*main) ? Normalized(main->direction) : Vec3{};

    if (environment.keyLightDirection == KeyLightDirectionMode::SceneAmbient) {
        const PicaSceneDirectionalLight* other = nullptr;
        float best = 0.0f;
        const std::uint32_t count = std::min<std::uint32_t>(lights->count, 2);
        for (std::uint32_t i = 0; i < count; ++i) {
            const PicaSceneDirectionalLight& light = lights->lights[i];
            // The main light is recognised by its address, so another light with equal values
            // still qualifies.
            if (&light == main || !Usable(light)) continue;
            const float luminance = Luminance(light.colour);
            // The strict comparison keeps the earlier light when two are equally bright.
            if (other == nullptr || luminance > best) {
                other = &light;
                best = luminance;
            }
        }
        if (other == nullptr) return base;
        const Vec3 axis = Normalized(other->direction);
        // The other light serves as an axis without a sign, so it is flipped into the half-space
        // of the base. With a zero base the dot product is 0 and the axis keeps its sign.
        if (Dot(axis, base) < 0.0f) return {-axis[0], -axis[1], -axis[2]};
        return axis;
    }

    const float azimuthOffset = environment.keyLightOffsetRadians[0];
    const float elevationOffset = environment.keyLightOffsetRadians[1];
    // Zero offsets return here, which spares the base the rounding of a trip through angles.
    if (azimuthOffset == 0.0f && elevationOffset == 0.0f) return base;
    const Vec3 up = NormalizedOrZero(environment.keyLightFrameUp);
    const Vec3 forward = NormalizedOrZero(environment.keyLightFrameForward);
    const Vec3 side{up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                    up[0] * forward[1] - up[1] * forward[0]};
    // A missing or nearly parallel up and forward give no side axis, so the offsets have no frame
    // to act in.
    if (!(Dot(side, side) > 1e-6f)) return base;
    // Azimuth runs from forward toward side. With up (0, 1, 0) and forward (0, 0, 1), side is (1,
    // 0, 0), and a base along forward turned by a quarter circle ends on side.
    const float azimuth = std::atan2(Dot(base, side), Dot(base, forward)) + azimuthOffset;
    // The inner clamp keeps rounding from pushing asin out of its domain. The outer one stops the
    // elevation at the pole, since going past it would come down on the opposite side.
    const float elevation =
        std::clamp(std::asin(std::clamp(Dot(base, up), -1.0f, 1.0f)) + elevationOffset, -1.5707964f, 1.5707964f);
    const float ce = std::cos(elevation);
    const float ca = std::cos(azimuth);
    const float sa = std::sin(azimuth);
    const float se = std::sin(elevation);
    Vec3 out{};
    for (int i = 0; i < 3; ++i) out[i] = ce * (ca * forward[i] + sa * side[i]) + se * up[i];
    return out;
}

}  // namespace Fast::Renderer3ds
