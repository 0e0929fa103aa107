/*
 * Mixes a day and a night profile into one by weight, and turns a profile into the record the
 * renderer reads. Both stages work in the same fields: blending stays in authored units, degrees
 * and separate intensities, and resolution converts these to radians, unit vectors, cosines and
 * premultiplied colors. Blending writes zero-intensity placed lights as invisible, and resolution
 * leaves invisible ones out. The functions keep no state, so equal inputs give equal records.
 */
#include "tavro_native/scene/scene_environment_resolution.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::PicaEnvironmentLighting;
using Fast::Renderer3ds::PicaPlacedLight;
using Fast::Renderer3ds::PicaPlacedLightKind;

constexpr float kRadiansPerDegree = 0.017453292f;

// Monotonic and exact at both ends.
float Lerp(float a, float b, float t) {
    // With ends of opposite sign, b - a could overflow, so the two are weighted separately. This
    // form gives exactly a at 0 and exactly b at 1.
    if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f)) return t * b + (1.0f - t) * a;
    if (t == 1.0f) return b;
    const float x = a + t * (b - a);
    // Rounding could carry x slightly past b when t is just below 1; the clamp stops it there,
    // whichever way the values run.
    return b > a ? std::min(x, b) : std::max(x, b);
}

std::array<float, 3> Color(const std::array<float, 3>& a, const std::array<float, 3>& b, float t) {
    if (t == 0.0f) return a;
    if (t == 1.0f) return b;
    return {Lerp(a[0], b[0], t), Lerp(a[1], b[1], t), Lerp(a[2], b[2], t)};
}

// Along the shorter arc, in -180..180.
float Angle(float a, float b, float t) {
    // The ends come back as stored, without wrapping: 270 stays 270 at weight 0, while a weight in
    // between gives the wrapped equivalent.
    if (t == 0.0f) return a;
    if (t == 1.0f) return b;
    // The remainder picks the signed short way round. From 170 to -170 the raw difference is -340,
    // which becomes 20, so t = 0.25 gives 175 instead of swinging back through 0.
    const float d = std::remainder(b - a, 360.0f);
    return std::remainder(a + t * d, 360.0f);
}

// Unit vector with +Y up: azimuth 0 points along +Z and 90 along +X, while elevation 90 points
// straight up whatever the azimuth.
std::array<float, 3> Direction(float azimuthDegrees, float elevationDegrees) {
    const float az = azimuthDegrees * kRadiansPerDegree;
    const float el = elevationDegrees * kRadiansPerDegree;
    return {std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
}

PicaPlacedLightKind KindOf(const PlacedLight& light) {
    switch (light.type) {
        case PlacedLightType::Sun: return PicaPlacedLightKind::Sun;
        case PlacedLightType::Spot: return PicaPlacedLightKind::Spot;
        case PlacedLightType::Point: return PicaPlacedLightKind::Point;
        case PlacedLightType::Surface:
            return light.shape == PlacedLightShape::Disc ? PicaPlacedLightKind::Disc : PicaPlacedLightKind::Rectangle;
        default: return PicaPlacedLightKind::Omni;
    }
}

}  // namespace

SceneEnvironmentProfile BlendSceneEnvironmentProfiles(const SceneEnvironmentProfile& day,
                                                      const SceneEnvironmentProfile& night, float weight) {
    // The finite check has to come first, because std::clamp hands NaN straight through.
    const float t = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
    const bool nightNearer = t >= 0.5f;
    // Starting from a copy of the nearer profile settles what has no in-between value, such as the
    // enabled flag, keyLightDirection and shadowCasterFaces. These switch in one step at 0.5,
    // where night already wins.
    SceneEnvironmentProfile out = nightNearer ? night : day;

    out.nativeDirectStrength = Lerp(day.nativeDirectStrength, night.nativeDirectStrength, t);
    out.nativeLocalStrength = Lerp(day.nativeLocalStrength, night.nativeLocalStrength, t);
    out.nativeAmbientStrength = Lerp(day.nativeAmbientStrength, night.nativeAmbientStrength, t);
    out.ambientIntensity = Lerp(day.ambientIntensity, night.ambientIntensity, t);
    out.fogStrength = Lerp(day.fogStrength, night.fogStrength, t);
    out.keyLightElevationOffset = Lerp(day.keyLightElevationOffset, night.keyLightElevationOffset, t);
    out.ambientColor = Color(day.ambientColor, night.ambientColor, t);
    out.keyLightAzimuthOffset = Angle(day.keyLightAzimuthOffset, night.keyLightAzimuthOffset, t);

    for (std::size_t i = 0; i < 2; ++i) {
        const auto& a = day.directionalLights[i];
        const auto& b = night.directionalLights[i];
        auto& r = out.directionalLights[i];
        r.azimuth = Angle(a.azimuth, b.azimuth, t);
        r.elevation = Lerp(a.elevation, b.elevation, t);
        r.color = Color(a.color, b.color, t);
        r.intensity = Lerp(a.intensity, b.intensity, t);
    }

    for (std::size_t g = 0; g < 4; ++g) {
        const auto& a = day.pointLights[g];
        const auto& b = night.pointLights[g];
        auto& r = out.pointLights[g];
        // A disabled group counts as intensity 0, so it fades instead of popping. With day
        // disabled and night at 2.0, t = 0.25 gives 0.5 and the group is enabled; at t = 0 it is
        // off again.
        r.intensity = Lerp(a.enabled ? a.intensity : 0.0f, b.enabled ? b.intensity : 0.0f, t);
        r.enabled = r.intensity > 0.0f;
        r.radiusScale = Lerp(a.radiusScale, b.radiusScale, t);
        r.colorTint = Color(a.colorTint, b.colorTint, t);
    }

    {
        const auto& a = day.rimLight;
        const auto& b = night.rimLight;
        auto& r = out.rimLight;
        r.intensity = Lerp(a.enabled ? a.intensity : 0.0f, b.enabled ? b.intensity : 0.0f, t);
        r.enabled = r.intensity > 0.0f;
        r.color = Color(a.color, b.color, t);
        r.sharpness = Lerp(a.sharpness, b.sharpness, t);
        r.coverage = Lerp(a.coverage, b.coverage, t);
        r.azimuth = Angle(a.azimuth, b.azimuth, t);
    }

    // Paired by position, not by id: a light on one side only fades in or out.
    const std::size_t count = std::max(day.placedLights.size(), night.placedLights.size());
    // The copy already holds the nearer side's lights, which must go before the paired ones are
    // appended.
    out.placedLights.clear();
    out.placedLights.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool hasDay = i < day.placedLights.size();
        const bool hasNight = i < night.placedLights.size();
        // Where one side has no light at this position, both references name the existing one. Its
        // place, shape and color then hold still and just the intensity moves: a night-only light
        // of intensity 4 has 1 at t = 0.25.
        const PlacedLight& a = hasDay ? day.placedLights[i] : night.placedLights[i];
        const PlacedLight& b = hasNight ? night.placedLights[i] : day.placedLights[i];
        PlacedLight light = nightNearer ? b : a;
        // Numbering by position keeps the id steady while the weight crosses 0.5, even if the two
        // sides were authored with different ids. Authored ids are replaced at weights 0 and 1
        // too.
        light.id = static_cast<std::uint32_t>(i + 1);
        const float dayIntensity = hasDay && a.visible ? a.intensity : 0.0f;
        const float nightIntensity = hasNight && b.visible ? b.intensity : 0.0f;
        light.intensity = Lerp(dayIntensity, nightIntensity, t);
        // A light faded to 0 stays in the list, so the lights after it keep their positions and
        // ids.
        light.visible = light.intensity > 0.0f;
        light.color = Color(a.color, b.color, t);
        for (std::size_t c = 0; c < 3; ++c) {
            light.position[c] = Lerp(a.position[c], b.position[c], t);
            light.rotation[c] = Angle(a.rotation[c], b.rotation[c], t);
        }
        light.radius = Lerp(a.radius, b.radius, t);
        light.width = Lerp(a.width, b.width, t);
        light.height = Lerp(a.height, b.height, t);
        light.range = Lerp(a.range, b.range, t);
        light.beamAngle = Lerp(a.beamAngle, b.beamAngle, t);
        light.beamSoftness = Lerp(a.beamSoftness, b.beamSoftness, t);
        light.spread = Lerp(a.spread, b.spread, t);
        out.placedLights.push_back(std::move(light));
    }
    return out;
}

PicaPlacedLight ResolvePlacedLight(const PlacedLight& light, std::uint64_t identity) {
    PicaPlacedLight out;
    out.identity = identity;
    out.kind = KindOf(light);
    out.positionWorld = light.position;
    const float yaw = light.rotation[0] * kRadiansPerDegree;
    const float pitch = light.rotation[1] * kRadiansPerDegree;
    const float roll = light.rotation[2] * kRadiansPerDegree;
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    out.emissionAxisWorld = {cp * sy, sp, cp * cy};
    // The right vector depends on yaw alone, so it stays defined when the light points straight up
    // or down. Right and up are both perpendicular to the emission axis; roll turns the width axis
    // from right (0 degrees) to up (90 degrees).
    const std::array<float, 3> right{cy, 0.0f, -sy};
    const std::array<float, 3> up{-sp * sy, cp, -sp * cy};
    for (std::size_t c = 0; c < 3; ++c) {
        out.widthAxisWorld[c] = cr * right[c] + sr * up[c];
        out.linearColorTimesIntensity[c] = light.color[c] * light.intensity;
    }
    const bool surface = light.type == PlacedLightType::Surface;
    // For a surface light the radius is the size of the disc, so its reach comes from range; the
    // other types use the radius itself as reach.
    out.reach = surface ? light.range : light.radius;
    if (surface) {
        out.halfExtents = light.shape == PlacedLightShape::Disc
                              ? std::array<float, 2>{light.radius, light.radius}
                              : std::array<float, 2>{light.width * 0.5f, light.height * 0.5f};
        out.twoSided = light.twoSided;
        out.spreadDegrees = light.spread;
    }
    const float half = light.beamAngle * 0.5f * kRadiansPerDegree;
    // beamAngle is the full cone. An angle of 60 with softness 0.25 gives a 30 degree edge (cosine
    // 0.866) and a 22.5 degree core (cosine 0.924). At softness 0 the two cosines are equal.
    out.cosBeamHalfAngle = std::cos(half);
    out.cosCoreHalfAngle = std::cos((1.0f - light.beamSoftness) * half);
    out.castShadows = light.type != PlacedLightType::Sun && light.castShadows;
    return out;
}

PicaEnvironmentLighting ResolveSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId,
                                                bool night) {
    PicaEnvironmentLighting out;
    // Day scenes take 1 to 65536 and night scenes 65537 to 131072, so the two never collide and 0
    // is never produced. Here and in the placed light identities is where `night` counts; the
    // lighting values come from the profile alone.
    out.scopeIdentity = (night ? 65536u : 0u) + std::uint64_t{sceneId} + 1u;
    out.enabled = profile.enabled;
    out.preserveSceneBrightness = profile.preserveSceneBrightness;
    out.nativeDirectStrength = profile.nativeDirectStrength;
    out.nativeLocalStrength = profile.nativeLocalStrength;
    out.nativeAmbientStrength = profile.nativeAmbientStrength;
    out.ambientColor = profile.ambientColor;
    out.ambientIntensity = profile.ambientIntensity;
    out.fogStrength = profile.fogStrength;
    out.rimLight = profile.rimLight;
    out.scenePointLightGroups = profile.pointLights;
    out.keyLightDirection = profile.keyLightDirection;
    out.shadowCasterFaces = profile.shadowCasterFaces;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& light = profile.directionalLights[i];
        auto& r = out.directionalLights[i];
        r.directionTowardSource = Direction(light.azimuth, light.elevation);
        r.color = light.color;
        r.intensity = light.intensity;
    }
    out.keyLightOffsetRadians = {profile.keyLightAzimuthOffset * kRadiansPerDegree,
                                 profile.keyLightElevationOffset * kRadiansPerDegree};
    out.keyLightFrameUp = {0.0f, 1.0f, 0.0f};
    out.keyLightFrameForward = {0.0f, 0.0f, 1.0f};
    for (const PlacedLight& light : profile.placedLights) {
        // Hidden lights are skipped before the limit is tested, so they use up no slot. Past the
        // limit, the visible lights later in profile order are dropped.
        if (!light.visible) continue;
        if (out.placedLightCount >= Fast::Renderer3ds::kMaximumPicaPlacedLights) break;
        // The identity is built from the light's id, not its slot, so it survives when an earlier
        // light is hidden and the slots shift. Two lights sharing an id would share an identity.
        out.placedLights[out.placedLightCount++] = ResolvePlacedLight(light, PlacedLightIdentity(sceneId, night, light.id));
    }
    return out;
}

}  // namespace TavroNativeGame
