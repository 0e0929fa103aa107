/*
 * Checks how strongly a directional light casts the main shadow, as a factor from 0 to 1. A light
 * that is the tracked caster takes the stored strength, clamped. Otherwise a light without usable
 * colour or direction gives 0, and the rest fade with their elevation over the up axis. The last
 * test pins the status names of the shadow plan.
 */
#include "fast/pica/pica_scene_main_shadow_strength.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fast/pica/directional_shadow_plan_status.h"

namespace Fast::Renderer3ds {
namespace {

PicaSceneDirectionalLight LightAtElevation(double degrees, std::uint64_t source = 7) {
    const double r = degrees * M_PI / 180.0;
    PicaSceneDirectionalLight light;
    light.source = source;
    // The direction has length 3, so the expected strengths hold only if the length is divided
    // out.
    light.direction = {static_cast<float>(std::cos(r) * 3.0), static_cast<float>(std::sin(r) * 3.0), 0.0f};
    light.colour = {1.0f, 0.9f, 0.8f};
    return light;
}

TEST(PicaSceneMainShadowStrength, FadesWithElevationBetweenOneAndEightDegrees) {
    PicaSceneDirectionalLights lights;
    struct Row {
        double degrees;
        float strength;
        float tolerance;
    };
    // The 4.5 degree row fits a smoothstep over the sine, not the angle: (sin 4.5 - sin 1) / (sin
    // 8 - sin 1) is about 0.5012, which the curve lifts to 0.5018.
    for (const Row& row : {Row{0.5, 0.0f, 0.0f}, Row{1.0, 0.0f, 1e-5f}, Row{-30.0, 0.0f, 0.0f},
                           Row{4.5, 0.5018f, 1e-4f}, Row{8.0, 1.0f, 1e-5f}, Row{60.0, 1.0f, 0.0f}}) {
        SCOPED_TRACE(row.degrees);
        EXPECT_NEAR(PicaSceneMainShadowStrength(lights, LightAtElevation(row.degrees)), row.strength, row.tolerance);
    }
    // The up axis need not be a unit vector; without length every usable light casts fully.
    lights.up = {0.0f, 5.0f, 0.0f};
    EXPECT_NEAR(PicaSceneMainShadowStrength(lights, LightAtElevation(4.5)), 0.5018f, 1e-4f);
    lights.up = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, LightAtElevation(-30.0)), 1.0f);
    lights.up = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, LightAtElevation(-30.0)), 1.0f);
}

TEST(PicaSceneMainShadowStrength, TrackedCasterReportsItsClampedStrength) {
    PicaSceneDirectionalLights lights;
    // 7 is the default source of LightAtElevation, which makes its light the tracked caster.
    lights.caster = 7;
    struct Row {
        float stored;
        float expected;
    };
    // NaN fails comparisons, so a plain clamp would not settle it; it has to come out as full
    // strength.
    for (const Row& row : {Row{0.25f, 0.25f}, Row{3.0f, 1.0f}, Row{-1.0f, 0.0f},
                           Row{std::numeric_limits<float>::quiet_NaN(), 1.0f}}) {
        lights.strength = row.stored;
        // Even below the horizon and even dark: the tracker owns the fade.
        PicaSceneDirectionalLight dark = LightAtElevation(-10.0);
        dark.colour = {0, 0, 0};
        EXPECT_EQ(PicaSceneMainShadowStrength(lights, dark), row.expected);
    }
    // A caster naming another light, or none, falls back to the elevation.
    lights.strength = 0.25f;
    lights.caster = 8;
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, LightAtElevation(30.0)), 1.0f);
    // Both ids are 0 and equal, but 0 means no caster, so the stored 0.25 must not be used.
    lights.caster = 0;
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, LightAtElevation(30.0, 0)), 1.0f);
}

TEST(PicaSceneMainShadowStrength, UnusableLightsCastNothing) {
    const PicaSceneDirectionalLights lights;
    PicaSceneDirectionalLight light = LightAtElevation(45.0);
    light.colour = {-1.0f, 1e-7f, 0.0f};  // negative channels count as 0
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, light), 0.0f);
    light = LightAtElevation(45.0);
    // Points straight up, so its tiny length is what refuses it.
    light.direction = {0.0f, 1e-4f, 0.0f};
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, light), 0.0f);
    light.direction = {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, light), 0.0f);
    // Red of -5 adds 0, green adds 0.7152 * 1 and blue 0.0722 * 2.
    EXPECT_NEAR(PicaSceneLightLuminance({-5.0f, 1.0f, 2.0f}), 0.7152f + 0.1444f, 1e-6f);
}

TEST(DirectionalShadowPlanStatus, NamesEveryStatusAndUnknownValues) {
    using Tavro::DirectionalShadowPlanStatus;
    EXPECT_EQ(Tavro::DirectionalShadowPlanStatusName(DirectionalShadowPlanStatus::Disabled), "disabled");
    EXPECT_EQ(Tavro::DirectionalShadowPlanStatusName(DirectionalShadowPlanStatus::InvalidCamera), "invalid_camera");
    EXPECT_EQ(Tavro::DirectionalShadowPlanStatusName(DirectionalShadowPlanStatus::InvalidLightDirection),
              "invalid_light_direction");
    EXPECT_EQ(Tavro::DirectionalShadowPlanStatusName(DirectionalShadowPlanStatus::Ready), "ready");
    // This number must stay outside the enumerators; a new status with value 4 needs another one
    // here.
    EXPECT_EQ(Tavro::DirectionalShadowPlanStatusName(static_cast<DirectionalShadowPlanStatus>(4)), "unknown");
}

}  // namespace
}  // namespace Fast::Renderer3ds
