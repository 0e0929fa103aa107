#include "fast/tavro/effects/reflections/pica_reflection_environment.h"

#include <gtest/gtest.h>

#include <array>

namespace Fast::Tavro {
namespace {

TEST(PicaReflectionEnvironmentAccumulator, ObservationsStillResolveToTheDefaultProfile) {
    PicaReflectionEnvironmentAccumulator accumulator;
    const std::array<std::uint8_t, 16> uniforms{};
    accumulator.Observe(7, "fog_factor lighting_global_ambient", uniforms, true, 42);
    const ReflectionEnvironmentProfile profile = accumulator.Resolve(7);
    EXPECT_FALSE(profile.valid);
    EXPECT_EQ(profile.sample_count, 0u);
    EXPECT_EQ(profile.sky, (std::array<float, 3>{0.0225f, 0.03f, 0.045f}));
    EXPECT_EQ(profile.horizon, (std::array<float, 3>{0.03f, 0.04f, 0.06f}));
    EXPECT_EQ(profile.ground, (std::array<float, 3>{0.012f, 0.016f, 0.024f}));
    EXPECT_EQ(profile.signature, ProfileSignature(ReflectionEnvironmentProfile{}));
    EXPECT_NE(profile.signature, 0u);
}

TEST(ProfileSignature, FollowsTheQuantisedColoursAndValidityOnly) {
    const ReflectionEnvironmentProfile base;
    ReflectionEnvironmentProfile ambientOnly = base;
    ambientOnly.ambient = {1.0f, 1.0f, 1.0f};
    ambientOnly.sample_count = 9;
    EXPECT_EQ(ProfileSignature(ambientOnly), ProfileSignature(base));

    ReflectionEnvironmentProfile belowStep = base;
    belowStep.sky[0] += 0.2f / 4096.0f;  // 92.16 steps stay 92
    EXPECT_EQ(ProfileSignature(belowStep), ProfileSignature(base));

    ReflectionEnvironmentProfile sky = base;
    sky.sky[0] += 1.0f / 4096.0f;
    ReflectionEnvironmentProfile valid = base;
    valid.valid = true;
    EXPECT_NE(ProfileSignature(sky), ProfileSignature(base));
    EXPECT_NE(ProfileSignature(valid), ProfileSignature(base));

    ReflectionEnvironmentProfile clamped = base;
    clamped.ground = {9.0f, -1.0f, 4.0f};
    ReflectionEnvironmentProfile atLimits = base;
    atLimits.ground = {4.0f, 0.0f, 4.0f};
    EXPECT_EQ(ProfileSignature(clamped), ProfileSignature(atLimits));
}

}  // namespace
}  // namespace Fast::Tavro
