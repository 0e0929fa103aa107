/*
 * Prepares what the blade shaders need for one grass placement: a world-to-clip projection, the
 * depth remap and a filled environment record. PrepareGrassPlacement drives the steps in a fixed
 * order, because the projection choice decides the depth state and the camera position, and the
 * depth state in turn decides whether fog is written. ApplyGrassNativeLighting is a separate later
 * step that overwrites part of a finished record.
 */
#include "fast/tavro/grass/grass_environment_record.h"

#include <cmath>

namespace Fast::Tavro {
namespace {

constexpr float kPi = 3.1415927f;

using Vec3 = std::array<float, 3>;

float Length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Gives the zero vector for a length that is tiny or not finite, so no NaN from the division
// reaches the record.
Vec3 Normalized(const Vec3& v) {
    const float length = Length(v);
    if (!std::isfinite(length) || !(length > 1e-6f)) return {};
    return {v[0] / length, v[1] / length, v[2] / length};
}

GrassVec4 Extend(const Vec3& v, float w) { return {v[0], v[1], v[2], w}; }

}  // namespace

// Side is horizontal and up is side cross forward, so side must be computed first. Looking from
// the origin to (0, 0, -5) gives forward (0, 0, -1), side (1, 0, 0) and up (0, 1, 0). A vertical
// view leaves side and up zero.
GrassViewBasis BuildGrassViewBasis(const Vec3& eye, const Vec3& lookAt) {
    GrassViewBasis basis;
    basis.forward = Normalized({lookAt[0] - eye[0], lookAt[1] - eye[1], lookAt[2] - eye[2]});
    const Vec3& f = basis.forward;
    basis.side = Normalized({-f[2], 0.0f, f[0]});
    const Vec3& s = basis.side;
    basis.up = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    return basis;
}

// Prefers the mesh's own projection to the camera's. The mesh's matrix takes local positions, so
// it is multiplied by the inverse world transform to accept world positions; vertices already in
// world space keep the camera's matrix.
GrassPlacementProjection ChooseGrassPlacementProjection(const std::array<float, 16>& cameraPositionToClip,
                                                        const Vec3& cameraEye, const GrassSceneMesh& mesh) {
    GrassPlacementProjection projection;
    projection.positionToClip = cameraPositionToClip;
    if (mesh.positionToClipValid && !mesh.worldSpaceVertices) {
        // The world transform is affine: row-major, translation in the fourth column.
        const auto& w = mesh.worldFromLocal;
        // Doubles limit the rounding error in the cofactor differences below, which subtract
        // products of similar size.
        const double a = w[0], b = w[1], c = w[2], d = w[4], e = w[5], f = w[6], g = w[8], h = w[9], i = w[10];
        const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        // A flattened or non-finite world transform has no usable inverse, so the camera's
        // projection stays and projectionFlag keeps its default.
        if (std::isfinite(det) && std::fabs(det) >= 1e-12) {
            const double inverse[3][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                                          {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                                          {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
            // localFromWorld as a 4 x 4 matrix [row][column].
            double local[4][4] = {};
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) local[r][k] = inverse[r][k];
                // The inverse translation is minus the inverse 3 x 3 part times the translation.
                // With scale 2 and x translation 6 it is -3, so world x 10 goes back to 0.5 * 10 -
                // 3 = 2.
                local[r][3] = -(inverse[r][0] * w[3] + inverse[r][1] * w[7] + inverse[r][2] * w[11]);
            }
            local[3][3] = 1.0;
            // The mesh's clip transform is column-major: element 4 * column + row.
            const auto& clip = mesh.positionToClip;
            for (int column = 0; column < 4; ++column) {
                for (int row = 0; row < 4; ++row) {
                    double sum = 0.0;
                    for (int k = 0; k < 4; ++k) sum += static_cast<double>(clip[4 * k + row]) * local[k][column];
                    projection.positionToClip[4 * column + row] = static_cast<float>(sum);
                }
            }
            projection.projectionFlag = 1;
        }
    }
    // Derived after the choice, so that culling scale and camera position match the matrix in use.
    // The given eye is used when no camera can be recovered from it.
    projection.frustumRadiusScale = BuildGrassFrustumRadiusScale(projection.positionToClip);
    const std::optional<Vec3> camera = GrassCameraFromProjection(projection.positionToClip);
    projection.cameraPosition = camera ? *camera : cameraEye;
    return projection;
}

// The remap is switched on only with the mesh's own projection, since its depth settings belong to
// that draw.
std::array<float, 4> GrassDepthState(const GrassShadingEnvironment& shading, std::uint32_t projectionFlag) {
    return {shading.depth.scale, shading.depth.offset, shading.depth.wBuffer != 0 ? 1.0f : 0.0f,
            projectionFlag == 1 && shading.depth.enabled != 0 ? 1.0f : 0.0f};
}

// frame.settings and frame.toon must be set, as both are dereferenced unchecked. Fields skipped by
// a condition keep the record's defaults.
GrassEnvironmentRecord BuildGrassEnvironmentRecord(const GrassEnvironmentFrame& frame,
                                                   const GrassShadingEnvironment& shading,
                                                   const std::array<float, 4>& depthState, const Vec3& cameraPosition,
                                                   const std::optional<Vec3>& averageColor) {
    const InteractiveGrassSettings& settings = *frame.settings;
    const GrassAppearanceSettings& look = settings.Appearance;
    const GrassPerformanceSettings& lod = settings.Performance;
    const GrassWindSettings& wind = settings.Wind;
    const float maximumBend = settings.JorvInteraction.MaximumBend;
    GrassEnvironmentRecord record;

    // Fog depends on the depth remap being on, so a placement that uses the camera's projection
    // gets none.
    if (look.ReceiveFog && depthState[3] > 0.5f && shading.fog.enabled != 0) {
        record.color_and_mode = Extend(shading.fog.color, shading.fog.flipDepth != 0 ? 2.0f : 1.0f);
        for (std::size_t i = 0; i < record.lut.size(); ++i) {
            record.lut[i] = {shading.fog.table[i].value, shading.fog.table[i].difference};
        }
    }
    // Degrees become a unit vector: 90 gives about (0, 1).
    const float direction = wind.DirectionDegrees * kPi / 180.0f;
    record.wind_direction_time = {std::cos(direction), std::sin(direction), frame.visualTime, wind.Strength};
    record.wind_primary = {wind.Speed, wind.SpatialScale, wind.GustStrength, wind.GustFrequency};
    record.wind_detail = {wind.Turbulence, wind.Randomness, maximumBend,
                          maximumBend > 0.0f && wind.Strength > 0.0f ? 1.0f : 0.0f};
    record.camera_position = Extend(cameraPosition, 0.0f);
    record.appearance_root = Extend(look.RootColor, 1.0f);
    record.appearance_tip = Extend(look.TipColor, 1.0f);
    // Without an average colour the influence setting is not written either.
    if (averageColor) record.texture_color = Extend(*averageColor, look.TextureColorInfluence);
    const std::uint8_t lights = shading.lightCount;
    record.texture_brightness_flags = {look.TextureRootBrightness, look.TextureTipBrightness,
                                       look.ReceiveLighting ? 1.0f : 0.0f, static_cast<float>(lights)};
    // Bounded by the array as well as by the count, so a larger lightCount cannot index past the
    // lights.
    for (std::size_t i = 0; i < shading.lights.size() && i < lights; ++i) {
        const GrassShadingLight& light = shading.lights[i];
        record.light_directions[i] = Extend(light.direction, light.enabled != 0 ? 1.0f : 0.0f);
        record.light_diffuse[i] = Extend(light.diffuse, 0.0f);
        record.light_ambient[i] = Extend(light.ambient, 0.0f);
    }
    record.view_forward = Extend(frame.view.forward, 0.0f);
    record.view_side = Extend(frame.view.side, 0.0f);
    record.view_up = Extend(frame.view.up, 0.0f);
    record.blade_shape = {look.BladeCurvature, look.BladeDroop, look.ShapeVariation,
                          look.BladeTwistDegrees * kPi / 180.0f};
    record.tuft_lod = {lod.LodEndFraction,
                       lod.LodReferenceDistance > 0.0f ? lod.LodReferenceDistance : settings.Budget.DrawDistance,
                       static_cast<float>(lod.FarTuftBladeCount), lod.TuftTransitionFraction};
    record.distance_lod = {settings.Budget.DrawDistance, lod.LodStartFraction, lod.FarDensity, lod.DensityFadeFraction};
    record.tuft_style = {lod.FarTuftSpread, lod.FarTuftDensity, lod.DrawFadeFraction,
                         lod.FarTuftsEnabled && !lod.MidrangeClustersEnabled ? 1.0f : 0.0f};
    record.toon = *frame.toon;
    // Must follow the copy above, which would overwrite it.
    record.toon.flags[1] = look.ReceiveLighting && lights > 0 ? 1.0f : 0.0f;
    record.rim_distance = {look.ToonRimFadeStart, look.ToonRimFadeEnd, look.ToonRimEnabled ? 1.0f : 0.0f, 0.0f};
    return record;
}

// Adds six 2-bit fields and returns 2 to that sum. Code 5 holds 1 and 1, so the result is 4. The
// largest sum is 6 * 3 = 18, well within a 32-bit shift.
std::uint32_t GrassSurfacePassthroughScale(std::uint32_t scaleCode) {
    std::uint32_t shift = 0;
    for (int field = 0; field < 6; ++field) shift += (scaleCode >> (2 * field)) & 3u;
    return 1u << shift;
}

void ApplyGrassNativeLighting(GrassEnvironmentRecord& record, std::uint32_t layer, bool shadowed,
                              std::uint32_t scaleCode, std::uint32_t flags) {
    record.native_lighting = {layer, shadowed ? 3u : 1u, GrassSurfacePassthroughScale(scaleCode & 0xFFFFu), flags};
    // Set even when ReceiveLighting is off or there are no lights, so this must run after
    // BuildGrassEnvironmentRecord, which assigns the same flag.
    record.toon.flags[1] = 1.0f;
}

GrassPreparedPlacement PrepareGrassPlacement(const GrassEnvironmentFrame& frame,
                                             const std::array<float, 16>& cameraPositionToClip, const Vec3& cameraEye,
                                             const std::array<float, 2>& clipJitter, const GrassSceneMesh& mesh,
                                             const std::optional<Vec3>& averageColor) {
    const GrassPlacementProjection projection = ChooseGrassPlacementProjection(cameraPositionToClip, cameraEye, mesh);
    GrassPreparedPlacement prepared;
    prepared.positionToClip = projection.positionToClip;
    prepared.jitter = {clipJitter[0], clipJitter[1], 0.0f, 0.0f};
    prepared.depthState = GrassDepthState(mesh.shading, projection.projectionFlag);
    prepared.projectionFlag = projection.projectionFlag;
    prepared.environment =
        BuildGrassEnvironmentRecord(frame, mesh.shading, prepared.depthState, projection.cameraPosition, averageColor);
    prepared.frustumRadiusScale = projection.frustumRadiusScale;
    prepared.cameraPosition = projection.cameraPosition;
    return prepared;
}

}  // namespace Fast::Tavro
