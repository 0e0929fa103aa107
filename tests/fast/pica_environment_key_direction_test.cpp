#include "fast/pica_environment_key_direction.h"

#include <cmath>

#include <gtest/gtest.h>

namespace Fast::Renderer3ds {
namespace {

using Vec = std::array<float, 3>;

void ExpectNear(const Vec& actual, const Vec& expected, float tolerance = 1e-5f) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

PicaSceneDirectionalLights TwoLights() {
    PicaSceneDirectionalLights lights;
    lights.count = 2;
    lights.lights[0] = {1, {0.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, false};   // main: brighter
    lights.lights[1] = {2, {0.0f, -1.0f, -0.2f}, {0.3f, 0.3f, 0.3f}, false};  // points away from the main
    return lights;
}

PicaEnvironmentLighting Environment(KeyLightDirectionMode mode) {
    PicaEnvironmentLighting environment;
    environment.directionalLights[0].directionTowardSource = {0.6f, 0.8f, 0.0f};
    environment.keyLightDirection = mode;
    return environment;
}

TEST(PicaEnvironmentKeyDirection, AuthoredWithoutLightsOrWithoutAMainLight) {
    const Vec authored{0.6f, 0.8f, 0.0f};
    PicaSceneDirectionalLights lights = TwoLights();
    EXPECT_EQ(ResolvePicaEnvironmentKeyDirection(Environment(KeyLightDirectionMode::Authored), &lights), authored);
    EXPECT_EQ(ResolvePicaEnvironmentKeyDirection(Environment(KeyLightDirectionMode::SceneMain), nullptr), authored);
    lights.count = 3;  // no main light for more than two entries
    EXPECT_EQ(ResolvePicaEnvironmentKeyDirection(Environment(KeyLightDirectionMode::SceneMain), &lights), authored);
}

TEST(PicaEnvironmentKeyDirection, SceneMainTurnsTheMainLightThroughTheKeyFrame) {
    const PicaSceneDirectionalLights lights = TwoLights();
    PicaEnvironmentLighting environment = Environment(KeyLightDirectionMode::SceneMain);
    const float h = std::sqrt(0.5f);
    // Both offsets exactly 0: the main light's direction, normalized, bit for bit.
    const Vec base = ResolvePicaEnvironmentKeyDirection(environment, &lights);
    ExpectNear(base, {0.0f, h, h}, 1e-7f);

    // 90 degrees of azimuth turns +Z toward +X at the same elevation.
    environment.keyLightOffsetRadians = {static_cast<float>(M_PI / 2), 0.0f};
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), {h, h, 0.0f});

    // A tiny offset goes through the frame and moves the result only a little.
    environment.keyLightOffsetRadians = {0.0f, 1e-6f};
    const Vec tiny = ResolvePicaEnvironmentKeyDirection(environment, &lights);
    ExpectNear(tiny, {0.0f, h, h}, 1e-5f);

    // The elevation stops at the pole whatever the offset.
    environment.keyLightOffsetRadians = {0.0f, 3.0f};
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), {0.0f, 1.0f, 0.0f}, 1e-6f);
    environment.keyLightOffsetRadians = {0.0f, -3.0f};
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), {0.0f, -1.0f, 0.0f}, 1e-6f);

    // A frame without a side axis keeps the main light's direction.
    environment.keyLightOffsetRadians = {0.5f, 0.5f};
    environment.keyLightFrameForward = {0.0f, 3.0f, 0.0f};
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), base, 0.0f);
    environment.keyLightFrameForward = {0.0f, 0.0f, 0.0f};
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), base, 0.0f);
}

TEST(PicaEnvironmentKeyDirection, SceneAmbientFollowsTheOtherLightsAxisOnTheMainSide) {
    PicaSceneDirectionalLights lights = TwoLights();
    const PicaEnvironmentLighting environment = Environment(KeyLightDirectionMode::SceneAmbient);
    const float n = std::sqrt(1.04f);
    // The other light points away from the main one: its axis is flipped toward it.
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), {0.0f, 1.0f / n, 0.2f / n});
    lights.lights[1].direction = {0.0f, 1.0f, 0.2f};
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), {0.0f, 1.0f / n, 0.2f / n});

    // No second valid light: the main light's direction.
    const float h = std::sqrt(0.5f);
    lights.lights[1].colour = {0.0f, 0.0f, 0.0f};
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), {0.0f, h, h});
    lights.lights[1].colour = {0.3f, 0.3f, 0.3f};
    lights.count = 1;  // the second entry is beyond the count
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights), {0.0f, h, h});
}

}  // namespace
}  // namespace Fast::Renderer3ds
