/*
 * Checks three pieces of arithmetic: blending a day and a night environment profile, resolving a
 * profile into the record the renderer takes, and widening a view frustum. The blend tests compare
 * whole profiles at chosen weights, so a member that the blend mishandles shows up as an
 * inequality. The resolve tests build lights from defaults plus a few fields and compare axes,
 * identities and extents with numbers worked out separately. The frustum tests live in a second
 * namespace with their own input helper. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tavro_native/scene/perspective_fov.h"
#include "tavro_native/scene/scene_environment_resolution.h"
#include "tavro_native/scene/scene_environment_validation.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::PicaPlacedLightKind;

// Leaves the members other than id and intensity at their defaults. Some expectations below, such
// as the reach of 300 for a point light, read those defaults through this helper.
PlacedLight ResolvedLight(std::uint32_t id, float intensity) {
    PlacedLight light;
    light.id = id;
    light.intensity = intensity;
    return light;
}

// Two profiles that differ in every blended member, lights and groups enabled on both sides.
void MakeSides(SceneEnvironmentProfile& day, SceneEnvironmentProfile& night) {
    day = BaseSceneEnvironmentProfile();
    // Starting from a copy makes every member not assigned below equal on both sides, where a
    // comparison can no longer tell which side it came from. A newly blended member therefore
    // needs its own pair of values here.
    night = day;
    day.nativeDirectStrength = 0.3f;
    night.nativeDirectStrength = 1.7f;
    day.nativeLocalStrength = 0.1f;
    night.nativeLocalStrength = 0.9f;
    day.nativeAmbientStrength = 0.7f;
    night.nativeAmbientStrength = 0.2f;
    day.ambientIntensity = 0.33f;
    night.ambientIntensity = 1.1f;
    day.fogStrength = 0.9f;
    night.fogStrength = 0.1f;
    day.ambientColor = {0.1f, 0.2f, 0.3f};
    night.ambientColor = {0.7f, 0.6f, 0.5f};
    day.keyLightAzimuthOffset = 33.3f;
    night.keyLightAzimuthOffset = -120.7f;
    day.keyLightElevationOffset = -12.1f;
    night.keyLightElevationOffset = 44.4f;
    day.directionalLights[0] = {17.3f, 22.2f, {0.9f, 0.8f, 0.7f}, 1.3f};
    night.directionalLights[0] = {-98.1f, 61.7f, {0.2f, 0.3f, 0.9f}, 0.4f};
    day.directionalLights[1] = {-135.0f, 30.0f, {0.3f, 0.3f, 0.3f}, 0.1f};
    night.directionalLights[1] = {150.0f, -10.0f, {0.5f, 0.4f, 0.3f}, 2.9f};
    for (int g = 0; g < 4; ++g) {
        day.pointLights[g] = {true, 0.7f + g, 0.3f + g, {0.1f, 0.5f, 0.9f}};
        night.pointLights[g] = {true, 2.1f + g, 1.9f + g, {0.8f, 0.2f, 0.4f}};
    }
    day.rimLight.intensity = 2.3f;
    night.rimLight.intensity = 0.6f;
    day.rimLight.sharpness = 2.5f;
    night.rimLight.sharpness = 11.0f;
    day.rimLight.coverage = 0.1f;
    night.rimLight.coverage = 0.8f;
    day.rimLight.azimuth = -77.0f;
    night.rimLight.azimuth = 101.0f;
    day.rimLight.color = {0.9f, 0.1f, 0.2f};
    night.rimLight.color = {0.3f, 0.6f, 0.7f};
    // Ids 40 and 41 are far from 1, so the renumbering by position is visible in the blended list.
    PlacedLight a = ResolvedLight(40, 3.3f);
    a.color = {0.2f, 0.4f, 0.6f};
    a.position = {-1234.5f, 77.7f, 99999.0f};
    a.rotation = {123.0f, -45.0f, 7.0f};
    a.radius = 450.0f;
    a.width = 12.0f;
    a.height = 340.0f;
    a.range = 19000.0f;
    a.beamAngle = 30.0f;
    a.beamSoftness = 0.7f;
    a.spread = 90.0f;
    PlacedLight b = ResolvedLight(41, 9.9f);
    b.color = {0.9f, 0.8f, 0.1f};
    b.position = {5.5f, -300.0f, 2.0f};
    b.rotation = {-160.0f, 80.0f, -170.0f};
    b.radius = 1.5f;
    b.width = 800.0f;
    b.height = 3.0f;
    b.range = 2.5f;
    b.beamAngle = 170.0f;
    b.beamSoftness = 0.05f;
    b.spread = 12.0f;
    b.name = "night";
    b.type = PlacedLightType::Spot;
    // Flags and enums have no value in between, so the blend takes them whole from one side; the
    // weights 0.49 and 0.5 tell the sides apart.
    night.enabled = false;
    night.keyLightDirection = Fast::Renderer3ds::KeyLightDirectionMode::SceneAmbient;
    night.shadowCasterFaces = Fast::Renderer3ds::ShadowCasterFaces::Both;
    night.rimLight.scope = Fast::Renderer3ds::PicaRimLightScope::ActorsAndWorld;
    day.placedLights = {a};
    night.placedLights = {b};
}

TEST(SceneEnvironmentBlend, EndWeightsReproduceEachSideExactly) {
    SceneEnvironmentProfile day, night;
    MakeSides(day, night);
    ASSERT_TRUE(ValidateSceneEnvironment(day).empty());
    ASSERT_TRUE(ValidateSceneEnvironment(night).empty());
    SceneEnvironmentProfile expectDay = day;
    expectDay.placedLights[0].id = 1;  // renumbered by position
    SceneEnvironmentProfile expectNight = night;
    expectNight.placedLights[0].id = 1;
    // The comparison is exact. In float arithmetic day + (night - day) * 1 need not give night
    // back, so the end weights must yield that side's own values rather than a rounded mix.
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 0.0f), expectDay);
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 1.0f), expectNight);
    // Finite weights outside 0 to 1 are clamped: -3 acts as 0 and 7 acts as 1.
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, -3.0f), expectDay);
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 7.0f), expectNight);
    // Weights that are not finite fall back to the day. Positive infinity is the telling case,
    // since clamping alone, as for 7, would give the night.
    for (float weight : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, weight), expectDay) << weight;
    }
    // Half way takes the night side's kept members and names.
    const auto half = BlendSceneEnvironmentProfiles(day, night, 0.5f);
    EXPECT_EQ(half.placedLights[0].name, "night");
    EXPECT_EQ(half.placedLights[0].type, PlacedLightType::Spot);
    EXPECT_FALSE(half.enabled);
    EXPECT_EQ(half.keyLightDirection, night.keyLightDirection);
    EXPECT_EQ(half.shadowCasterFaces, night.shadowCasterFaces);
    EXPECT_EQ(half.rimLight.scope, night.rimLight.scope);
    // Just below one half the kept members and the name still come from the day, whose light has
    // an empty name.
    const auto before = BlendSceneEnvironmentProfiles(day, night, 0.49f);
    EXPECT_TRUE(before.enabled);
    EXPECT_EQ(before.placedLights[0].name, "");
}

TEST(SceneEnvironmentBlend, AnglesGroupsAndUnpairedLights) {
    SceneEnvironmentProfile day, night;
    // From 170 to -170 is 20 degrees across the seam but 340 the other way. The blend takes the
    // short way, so half gives 180; a plain average would give 0.
    day.directionalLights[0].azimuth = 170.0f;
    night.directionalLights[0].azimuth = -170.0f;
    // A disabled group counts as intensity 0 whatever it stores: at a quarter, 2.0 * 0.75 + 0 *
    // 0.25 = 1.5. Using the stored 5.0 would give 2.75.
    day.pointLights[1] = {true, 2.0f, 1.0f, {1, 1, 1}};
    night.pointLights[1] = {false, 5.0f, 1.0f, {1, 1, 1}};
    // Lights are paired by position, not by id: day light 9 meets night light 3, while 8 and 7
    // have no partner. The result holds the longer list, numbered 1 to 3.
    day.placedLights = {ResolvedLight(9, 4.0f), ResolvedLight(8, 2.0f), ResolvedLight(7, 6.0f)};
    day.placedLights[2].position = {10.0f, 20.0f, 30.0f};
    night.placedLights = {ResolvedLight(3, 1.0f)};

    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 0.5f).directionalLights[0].azimuth, 180.0f);
    const auto quarter = BlendSceneEnvironmentProfiles(day, night, 0.25f);
    EXPECT_FLOAT_EQ(quarter.pointLights[1].intensity, 1.5f);
    EXPECT_TRUE(quarter.pointLights[1].enabled);
    const auto full = BlendSceneEnvironmentProfiles(day, night, 1.0f);
    EXPECT_EQ(full.pointLights[1].intensity, 0.0f);
    EXPECT_FALSE(full.pointLights[1].enabled);

    ASSERT_EQ(quarter.placedLights.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(quarter.placedLights[i].id, i + 1);
    // A light without a partner fades toward zero, here 6.0 * 0.75 = 4.5, and keeps its own
    // position instead of drifting toward the origin.
    EXPECT_FLOAT_EQ(quarter.placedLights[2].intensity, 4.5f);
    EXPECT_TRUE(quarter.placedLights[2].visible);
    EXPECT_EQ(quarter.placedLights[2].position, (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
    // At full weight the unpaired lights stay in the list with intensity 0 and are marked
    // invisible.
    EXPECT_EQ(full.placedLights[1].intensity, 0.0f);
    EXPECT_FALSE(full.placedLights[1].visible);
    EXPECT_FALSE(full.placedLights[2].visible);
    EXPECT_EQ(full.placedLights[2].position, (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
}

TEST(SceneEnvironmentResolve, IdentitiesSlotsAndAxes) {
    SceneEnvironmentProfile p;
    // With 21 lights and one hidden, 20 compete for 16 slots, so ids 18 to 21 are left out.
    for (std::uint32_t i = 1; i <= 21; ++i) p.placedLights.push_back(ResolvedLight(i, 1.0f));
    p.placedLights[2].visible = false;
    const auto day = ResolveSceneEnvironment(p, 0x1234, false);
    // The identity is the scene id plus one, 0x1234 + 1 = 4661; the night side adds 0x10000,
    // giving 70197.
    EXPECT_EQ(day.scopeIdentity, 4661u);
    EXPECT_EQ(ResolveSceneEnvironment(p, 0x1234, true).scopeIdentity, 70197u);
    ASSERT_EQ(day.placedLightCount, 16u);
    EXPECT_EQ(day.placedLights[2].identity & 0xFFFFFFFFu, 4u);  // the hidden light took no slot
    EXPECT_EQ(day.placedLights[15].identity & 0xFFFFFFFFu, 17u);
    // The low 32 bits hold the light id and the 16 above them the scene id. Night sets the next
    // bit, so the same light has different identities by day and by night.
    EXPECT_EQ(PlacedLightIdentity(0x1234, false, 7), 0xD1A0123400000007ull);
    EXPECT_EQ(PlacedLightIdentity(0x1234, true, 7), 0xD1A1123400000007ull);

    // Compared against the same formulas in double precision.
    const auto fill = day.directionalLights[1].directionTowardSource;
    // These are the numbers for azimuth -135 and elevation 30: x = sin(az) * cos(el), y = sin(el),
    // z = cos(az) * cos(el).
    EXPECT_NEAR(fill[0], -0.612372436, 1e-6);
    EXPECT_NEAR(fill[1], 0.5, 1e-6);
    EXPECT_NEAR(fill[2], -0.612372436, 1e-6);

    PlacedLight surface = ResolvedLight(1, 2.0f);
    surface.type = PlacedLightType::Surface;
    // The angles are azimuth, elevation and roll. Emission x is sin 30 * cos 20 = 0.4698 and y is
    // sin 20 = 0.3420; the roll of 40 turns the width axis about the emission axis and leaves the
    // latter alone.
    surface.rotation = {30.0f, 20.0f, 40.0f};
    surface.width = 80.0f;
    surface.height = 20.0f;
    surface.range = 900.0f;
    surface.color = {0.5f, 0.25f, 1.0f};
    const auto r = ResolvePlacedLight(surface, 99);
    EXPECT_EQ(r.kind, PicaPlacedLightKind::Rectangle);
    const double emission[3] = {0.469846310, 0.342020143, 0.813797681};
    const double width[3] = {0.553490793, 0.604022774, -0.573414711};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(r.emissionAxisWorld[c], emission[c], 1e-6);
        EXPECT_NEAR(r.widthAxisWorld[c], width[c], 1e-6);
    }
    EXPECT_EQ(r.reach, 900.0f);
    EXPECT_EQ(r.halfExtents, (std::array<float, 2>{40.0f, 10.0f}));
    EXPECT_EQ(r.linearColorTimesIntensity, (std::array<float, 3>{1.0f, 0.5f, 2.0f}));
    // A disc takes both half extents from the radius, so the width of 80 and height of 20 set
    // above no longer count.
    surface.shape = PlacedLightShape::Disc;
    surface.radius = 25.0f;
    EXPECT_EQ(ResolvePlacedLight(surface, 1).kind, PicaPlacedLightKind::Disc);
    EXPECT_EQ(ResolvePlacedLight(surface, 1).halfExtents, (std::array<float, 2>{25.0f, 25.0f}));

    PlacedLight point = ResolvedLight(3, 1.0f);
    const auto rp = ResolvePlacedLight(point, 1);
    EXPECT_EQ(rp.kind, PicaPlacedLightKind::Point);
    EXPECT_EQ(rp.emissionAxisWorld, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(rp.reach, 300.0f);
    EXPECT_EQ(rp.spreadDegrees, 180.0f);
    EXPECT_EQ(rp.halfExtents, (std::array<float, 2>{0.0f, 0.0f}));

    PlacedLight spot = ResolvedLight(4, 1.0f);
    spot.type = PlacedLightType::Spot;
    spot.beamAngle = 60.0f;
    spot.beamSoftness = 0.5f;
    const auto rs = ResolvePlacedLight(spot, 1);
    // The beam angle is the full cone, so 60 gives a half angle of 30. Softness 0.5 shrinks the
    // core to 30 * (1 - 0.5) = 15 degrees.
    EXPECT_NEAR(rs.cosBeamHalfAngle, std::cos(M_PI / 6), 1e-6);
    EXPECT_NEAR(rs.cosCoreHalfAngle, std::cos(M_PI / 12), 1e-6);

    PlacedLight sun = ResolvedLight(5, 1.0f);
    sun.type = PlacedLightType::Sun;
    sun.castShadows = true;
    // A sun light drops the shadow request even when the profile sets it.
    EXPECT_FALSE(ResolvePlacedLight(sun, 1).castShadows);
    EXPECT_EQ(ResolvePlacedLight(sun, 1).kind, PicaPlacedLightKind::Sun);
}

}  // namespace
}  // namespace TavroNativeGame

namespace Fast::Tavro {
namespace {

PerspectiveFovInput Frustum(float halfAngleDegrees) {
    PerspectiveFovInput in;
    // With the near plane at 1 the edge coordinates are the tangents themselves; the width is
    // twice the height.
    const float t = static_cast<float>(std::tan(halfAngleDegrees * M_PI / 180.0));
    in.left = -2.0f * t;
    in.right = 2.0f * t;
    in.bottom = -t;
    in.top = t;
    in.nearPlane = 1.0f;
    in.farPlane = 2.0f;
    in.enabled = true;
    return in;
}

TEST(PerspectiveFov, CapAtEightyNineDegrees) {
    PerspectiveFovInput in = Frustum(60.0f);
    // 60 * 1.5 would be a half angle of 90, whose tangent has no finite value. The cap at 89 gives
    // a scale of about 57.29 / 1.732 = 33.1, applied to both axes alike.
    in.verticalFovScale = 1.5f;
    const auto out = ResolvePerspectiveFov(in);
    const double expected = std::tan(89.0 * M_PI / 180.0) / std::tan(60.0 * M_PI / 180.0);
    EXPECT_NEAR(out.tangentScale, expected, expected * 1e-4);
    EXPECT_EQ(out.horizontalFactor, out.tangentScale);
    EXPECT_FLOAT_EQ(out.top, in.top * out.tangentScale);
    EXPECT_FLOAT_EQ(out.left, in.left * out.tangentScale);
    EXPECT_EQ(out.farPlane, 2.0f);
    EXPECT_TRUE(out.changed);
}

TEST(PerspectiveFov, BadStretchesCountAsOneAndDisabledPassesThrough) {
    // A stretch of 0.5 is finite but below one, and it is ignored just like NaN and infinity.
    for (float stretch : {std::numeric_limits<float>::quiet_NaN(), 0.5f, std::numeric_limits<float>::infinity()}) {
        PerspectiveFovInput in = Frustum(30.0f);
        in.horizontalScale = stretch;
        in.verticalScale = stretch;
        const auto out = ResolvePerspectiveFov(in);
        EXPECT_EQ(out.horizontalFactor, 1.0f) << stretch;
        EXPECT_EQ(out.verticalFactor, 1.0f) << stretch;
        EXPECT_EQ(out.left, in.left);
        EXPECT_FALSE(out.changed);
    }
    PerspectiveFovInput in = Frustum(30.0f);
    in.horizontalScale = 1.25f;
    in.left = in.right = 3.0f;  // no width: left alone, factor still reported
    auto out = ResolvePerspectiveFov(in);
    EXPECT_EQ(out.left, 3.0f);
    EXPECT_EQ(out.horizontalFactor, 1.25f);
    EXPECT_TRUE(out.changed);

    in = Frustum(30.0f);
    in.verticalFovScale = 1.4f;
    in.horizontalScale = 2.0f;
    // Disabling wins over both scales set above: the factors report 1, not the requested values.
    in.enabled = false;
    out = ResolvePerspectiveFov(in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.top, in.top);
    EXPECT_EQ(out.tangentScale, 1.0f);
    EXPECT_EQ(out.horizontalFactor, 1.0f);
    EXPECT_FALSE(out.changed);
}

}  // namespace
}  // namespace Fast::Tavro
