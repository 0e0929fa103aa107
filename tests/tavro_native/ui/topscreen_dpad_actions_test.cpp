/*
 * Exercises three resolvers that derive input settings from a TopScreenUiConfig. The first takes
 * the physical D-pad state as well and returns separate pressed and held flags per action, using
 * the adult or child mapping. The other two give the C-stick's aim policy and its smoothing
 * coefficient. Each test builds its own config and passes in out-of-range stored values, which
 * must be clamped or ignored.
 */
#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_dpad_actions.h"

namespace TavroNativeGame {
namespace {

using A = TopScreenDpadAction;

TEST(TopScreenDpadActions, DirectionsOrTheirFlagsIntoTheMappedActions) {
    TopScreenUiConfig config;
    // Index 2 is left and index 3 is right. Up and down share View, so either one alone has to
    // raise it.
    config.dpad_adult = {A::View, A::View, A::Boomerang, A::None};
    TopScreenDpadPhysicalState physical;
    physical.down_pressed = true;
    physical.left_held = true;
    physical.right_pressed = physical.right_held = true;  // mapped to "none"
    const TopScreenDpadActionState state = ResolveTopScreenDpadActions(config, physical);
    EXPECT_TRUE(state.WasPressed(A::View));
    // Down was given as pressed without held, so one flag must not imply the other; left shows the
    // reverse with Boomerang.
    EXPECT_FALSE(state.IsHeld(A::View));
    EXPECT_TRUE(state.IsHeld(A::Boomerang));
    EXPECT_FALSE(state.WasPressed(A::Boomerang));
    // Right is both pressed and held, yet its mapping to None may not set slot 0.
    EXPECT_FALSE(state.pressed[0]);
    EXPECT_FALSE(state.held[0]);

    physical = {};
    physical.up_pressed = true;
    EXPECT_TRUE(ResolveTopScreenDpadActions(config, physical).WasPressed(A::View));
}

TEST(TopScreenDpadActions, AgeChoosesTheMappingAndStrayValuesAreIgnored) {
    TopScreenUiConfig config;
    config.dpad_child = {A::Slingshot, A::Slingshot, A::Slingshot, A::Slingshot};
    // 14 is one past the last slot the loop below checks and 200 is far past it, so neither may be
    // used as an index.
    config.dpad_adult = {static_cast<A>(14), static_cast<A>(200), A::IronBoots, A::None};
    TopScreenDpadPhysicalState physical;
    physical.up_pressed = physical.down_pressed = physical.left_pressed = physical.right_pressed = true;
    physical.up_held = physical.down_held = physical.left_held = physical.right_held = true;

    const TopScreenDpadActionState adult = ResolveTopScreenDpadActions(config, physical);
    EXPECT_FALSE(adult.IsHeld(A::Slingshot));
    EXPECT_TRUE(adult.WasPressed(A::IronBoots));
    for (std::size_t a = 0; a < 14; ++a) {
        if (a == static_cast<std::size_t>(A::IronBoots)) continue;
        EXPECT_FALSE(adult.pressed[a]) << a;
        EXPECT_FALSE(adult.held[a]) << a;
    }
    EXPECT_FALSE(adult.WasPressed(static_cast<A>(14)));
    EXPECT_FALSE(adult.IsHeld(static_cast<A>(200)));

    // Only the age changes here; the same eight physical flags now go through dpad_child.
    physical.child = 1;
    const TopScreenDpadActionState child = ResolveTopScreenDpadActions(config, physical);
    EXPECT_TRUE(child.IsHeld(A::Slingshot));
    EXPECT_FALSE(child.WasPressed(A::IronBoots));
}

TEST(TopScreenCStickAim, SpeedLevelsClampAndInversionsPassThrough) {
    TopScreenUiConfig config;
    const struct {
        std::uint8_t level;
        float scale;
    } cases[] = {{0, 28.0f / 62.0f}, {3, 1.0f}, {8, 156.0f / 62.0f}, {9, 156.0f / 62.0f}, {255, 156.0f / 62.0f}};
    for (const auto& c : cases) {
        config.c_stick_aim_speed_level = c.level;
        EXPECT_FLOAT_EQ(ResolveTopScreenCStickAimPolicy(config).speed_scale, c.scale) << int(c.level);
    }
    config.c_stick_aim_invert_y = true;
    const TopScreenCStickAimPolicy policy = ResolveTopScreenCStickAimPolicy(config);
    EXPECT_FALSE(policy.invert_x);
    EXPECT_TRUE(policy.invert_y);
}

TEST(TopScreenCStickAim, SmoothingCoefficientsFollowTheTimeConstants) {
    using S = TopScreenFreeCameraSmoothing;
    EXPECT_EQ(ResolveTopScreenCStickSmoothingCoefficient(S::Off), 1.0f);
    EXPECT_NEAR(ResolveTopScreenCStickSmoothingCoefficient(S::Default), 0.1493f, 1e-4);
    // The expected values have the form frame / (constant + frame) in milliseconds: Light is
    // 33.3333 / (60 + 33.3333), about 0.357, and Heavy is 33.3333 / (300 + 33.3333), which is 0.1.
    EXPECT_NEAR(ResolveTopScreenCStickSmoothingCoefficient(S::Light), 33.3333 / 93.3333, 1e-5);
    EXPECT_NEAR(ResolveTopScreenCStickSmoothingCoefficient(S::Heavy), 33.3333 / 333.3333, 1e-5);
    // An unknown stored value smooths like heavy rather than reading past the table.
    EXPECT_EQ(ResolveTopScreenCStickSmoothingCoefficient(static_cast<S>(9)),
              ResolveTopScreenCStickSmoothingCoefficient(S::Heavy));
}

}  // namespace
}  // namespace TavroNativeGame
