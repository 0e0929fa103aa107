/*
 * Checks how one directional light of a scene is chosen to cast the shadow and how strongly that
 * shadow shows. The energy function rates a single light, the finder ranks a list by that energy
 * with fallbacks, and the tracker carries the choice from capture to capture. Update reads the
 * lights and writes caster and strength back into the same scene, while current, pending and
 * weight persist in the tracker. The order of Update calls within a test therefore matters.
 */
#include "tavro_native/scene/pica_scene_main_directional.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace Fast::Renderer3ds {
namespace {

constexpr float kStep = 1.0f / 30.0f;

// A light `degrees` above the horizon of up (0, 1, 0).
PicaSceneDirectionalLight Elevated(std::uint64_t source, float degrees, float brightness = 1.0f) {
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    return {.source = source,
            .direction = {std::cos(radians), std::sin(radians), 0.0f},
            .colour = {brightness, brightness, brightness}};
}

// Fills slots from 0 and leaves the other members at their defaults. There is no bounds check, so
// tests of an overfull list raise count by hand instead of passing three lights.
PicaSceneDirectionalLights Scene(std::initializer_list<PicaSceneDirectionalLight> lights) {
    PicaSceneDirectionalLights scene;
    for (const PicaSceneDirectionalLight& light : lights) scene.lights[scene.count++] = light;
    return scene;
}

TEST(PicaSceneDirectionalLights, EveryFieldTakesPartInEquality) {
    const PicaSceneDirectionalLights base = Scene({Elevated(5, 30.0f)});
    PicaSceneDirectionalLights beyond = base;
    beyond.lights[1].source = 9;  // beyond count
    PicaSceneDirectionalLights epoch = base;
    epoch.epoch = 1;
    PicaSceneDirectionalLights nan = base;
    nan.strength = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(base == base);
    EXPECT_FALSE(base == beyond);
    EXPECT_FALSE(base == epoch);
    EXPECT_FALSE(nan == nan);
}

TEST(PicaSceneShadowCandidateEnergy, LuminanceAboveTheHorizonOnly) {
    const std::array<float, 3> up{0.0f, 1.0f, 0.0f};
    const std::array<float, 3> none{0.0f, 0.0f, 0.0f};
    // Only red counts: 0.2126 x 1. If the blue of -3 were not clamped, it would subtract 0.0722 x
    // 3 = 0.2166 and make the sum negative.
    const PicaSceneDirectionalLight red{.source = 1, .direction = {0, 1, 0}, .colour = {1, 0, -3}};
    EXPECT_FLOAT_EQ(PicaSceneShadowCandidateEnergy(red, up), 0.2126f);
    const PicaSceneDirectionalLight below{.source = 1, .direction = {0, -1, 0}, .colour = {1, 1, 1}};
    EXPECT_EQ(PicaSceneShadowCandidateEnergy(below, up), 0.0f);
    EXPECT_FLOAT_EQ(PicaSceneShadowCandidateEnergy(below, none), 1.0f);  // without an up every light counts
    const PicaSceneDirectionalLight black{.source = 1, .direction = {0, 1, 0}, .colour = {0, 0, 0}};
    const PicaSceneDirectionalLight pointless{.source = 1, .direction = {0, 0, 0}, .colour = {1, 1, 1}};
    const PicaSceneDirectionalLight infinite{
        .source = 1, .direction = {0, 1, 0}, .colour = {std::numeric_limits<float>::infinity(), 0, 0}};
    EXPECT_EQ(PicaSceneShadowCandidateEnergy(black, up), 0.0f);
    EXPECT_EQ(PicaSceneShadowCandidateEnergy(pointless, up), 0.0f);
    EXPECT_EQ(PicaSceneShadowCandidateEnergy(infinite, up), 0.0f);
}

TEST(FindPicaSceneMainDirectional, RanksByEnergyWithFallbacks) {
    struct Case {
        const char* name;
        PicaSceneDirectionalLights scene;
        int expected;  // index into lights, -1 for none
    };
    PicaSceneDirectionalLights no_up = Scene({Elevated(1, -40.0f, 0.5f), Elevated(2, -10.0f, 0.9f)});
    no_up.up = {0, 0, 0};
    // Light 1 has five times the energy of light 2, so index 1 can only win because caster names
    // source 2.
    PicaSceneDirectionalLights named = Scene({Elevated(1, 40.0f, 1.0f), Elevated(2, 30.0f, 0.2f)});
    named.caster = 2;
    PicaSceneDirectionalLights named_black = Scene({Elevated(1, 40.0f, 0.5f), Elevated(2, 30.0f, 0.0f)});
    named_black.caster = 2;
    PicaSceneDirectionalLights three = Scene({Elevated(1, 40.0f), Elevated(2, 30.0f)});
    three.count = 3;
    // Elevation above the horizon does not scale the energy: sources 9 and 4 tie at 40 and 20
    // degrees, and the smaller source decides. With both lights below, alignment with up decides
    // instead, so -5 degrees beats -60 degrees at a tenth of the brightness.
    const Case cases[] = {
        {"brighter wins", Scene({Elevated(1, 40.0f, 0.3f), Elevated(2, 30.0f, 0.8f)}), 1},
        {"equal energy: smaller source", Scene({Elevated(9, 40.0f), Elevated(4, 20.0f)}), 1},
        {"below the horizon loses to any light above", Scene({Elevated(1, -30.0f, 1.0f), Elevated(2, 5.0f, 0.1f)}), 1},
        {"all below: best aligned", Scene({Elevated(1, -60.0f, 1.0f), Elevated(2, -5.0f, 0.1f)}), 1},
        {"no up: energy is the luminance", no_up, 1},
        {"the named caster", named, 1},
        {"an unusable caster falls back to energy", named_black, 0},
        {"black and pointless lights never count",
         Scene({{.source = 1, .direction = {0, 1, 0}, .colour = {0, 0, 0}},
                {.source = 2, .direction = {0, 0, 0}, .colour = {1, 1, 1}}}),
         -1},
        {"more than two", three, -1},
        {"empty", Scene({}), -1},
    };
    for (const Case& c : cases) {
        // Pointers are compared, so the result must be the element inside the scene passed in, not
        // an equal copy. Binding c by reference keeps both pointers in the same array.
        const PicaSceneDirectionalLight* expected = c.expected < 0 ? nullptr : &c.scene.lights[c.expected];
        EXPECT_EQ(FindPicaSceneMainDirectional(c.scene), expected) << c.name;
    }
}

TEST(PicaSceneShadowCasterTracker, StrengthFollowsTheCastersElevation) {
    struct Case {
        float degrees;
        float expected;
    };
    // 0.5018 is the smoothstep of (sin 4.5° − sin 1°) / (sin 8° − sin 1°), computed independently.
    const Case cases[] = {{4.5f, 0.50180346f}, {1.0f, 0.0f}, {0.5f, 0.0f}, {8.0f, 1.0f}, {60.0f, 1.0f}};
    for (const Case& c : cases) {
        PicaSceneDirectionalLights scene = Scene({Elevated(3, c.degrees)});
        // A fresh tracker per case gives its first caster full weight, so strength shows the
        // elevation factor alone. At 1 degree and below the light is still the caster, but with
        // strength 0.
        PicaSceneShadowCasterTracker tracker;
        tracker.Update(scene, kStep, true);
        EXPECT_EQ(scene.caster, 3u) << c.degrees;
        EXPECT_NEAR(scene.strength, c.expected, 1e-4f) << c.degrees;
    }
    PicaSceneDirectionalLights scene = Scene({Elevated(3, 30.0f)});
    // Starts in the middle of a fade. At 30 degrees the elevation factor is 1, so strength equals
    // the weight.
    PicaSceneShadowCasterTracker tracker{.current = 3, .pending = 0, .weight = 0.5f};
    tracker.Update(scene, 0.0f, true);  // a zero step keeps the weight
    EXPECT_FLOAT_EQ(scene.strength, 0.5f);
}

TEST(PicaSceneShadowCasterTracker, AStrongerLightTakesOverByFading) {
    PicaSceneShadowCasterTracker tracker;
    PicaSceneDirectionalLights first = Scene({Elevated(1, 45.0f, 0.5f)});
    tracker.Update(first, kStep, true);
    ASSERT_EQ(first.caster, 1u);

    // 9 % stronger is not enough.
    PicaSceneDirectionalLights close = Scene({Elevated(1, 45.0f, 0.5f), Elevated(2, 45.0f, 0.545f)});
    tracker.Update(close, kStep, true);
    EXPECT_EQ(tracker.pending, 0u);
    EXPECT_EQ(close.caster, 1u);
    EXPECT_FLOAT_EQ(close.strength, 1.0f);

    // 0.8 against 0.5 is 60 % stronger. The constant is copied before each Update because Update
    // writes caster and strength into its argument.
    const PicaSceneDirectionalLights rival = Scene({Elevated(1, 45.0f, 0.5f), Elevated(2, 45.0f, 0.8f)});
    PicaSceneDirectionalLights scene = rival;
    // The first capture with the rival only records it as pending; the weight starts to fall on
    // the next one, so this call is not counted in captures.
    tracker.Update(scene, kStep, true);
    EXPECT_EQ(tracker.pending, 2u);
    EXPECT_EQ(scene.caster, 1u);
    EXPECT_FLOAT_EQ(scene.strength, 1.0f);
    int captures = 0;
    // The limit of 20 ends the loop if the switch never comes.
    while (tracker.current == 1u && captures < 20) {
        scene = rival;
        tracker.Update(scene, kStep, true);
        ++captures;
        if (tracker.current == 1u) {
            EXPECT_LT(scene.strength, 1.0f);
        }
    }
    // About six captures each way; rounding of the 1/6 steps may add one.
    EXPECT_GE(captures, 6);
    EXPECT_LE(captures, 7);
    EXPECT_EQ(scene.caster, 2u);
    // The caster changes exactly when strength reaches 0, so the shadow does not jump from one
    // direction to the other while visible.
    EXPECT_EQ(scene.strength, 0.0f);
    float last = 0.0f;
    int fade_in = 0;
    while (last < 1.0f && fade_in < 20) {
        scene = rival;
        tracker.Update(scene, kStep, true);
        // Strength must rise on every capture, starting with the first after the switch; a stalled
        // fade fails here.
        EXPECT_GT(scene.strength, last);
        last = scene.strength;
        ++fade_in;
    }
    EXPECT_GE(fade_in, 6);
    EXPECT_LE(fade_in, 7);
    EXPECT_EQ(scene.caster, 2u);
}

// One tracker runs through the whole test, so each step starts from the caster and weight the
// previous one left.
TEST(PicaSceneShadowCasterTracker, DiscontinuityAndLossSwitchAtOnce) {
    PicaSceneShadowCasterTracker tracker;
    PicaSceneDirectionalLights first = Scene({Elevated(1, 45.0f, 0.5f)});
    tracker.Update(first, kStep, true);
    PicaSceneDirectionalLights cut = Scene({Elevated(1, 45.0f, 0.5f), Elevated(2, 45.0f, 0.9f)});
    // With false for continuity the rival skips both pending and the fade, and has full strength
    // in the same capture.
    tracker.Update(cut, kStep, false);
    EXPECT_EQ(cut.caster, 2u);
    EXPECT_FLOAT_EQ(cut.strength, 1.0f);

    // The caster disappears within a continuous capture: the new one fades in.
    PicaSceneDirectionalLights lost = Scene({Elevated(7, 45.0f, 0.5f)});
    tracker.Update(lost, kStep, true);
    EXPECT_EQ(lost.caster, 7u);
    EXPECT_EQ(lost.strength, 0.0f);

    // The caster sinks below the horizon: a light above takes over at weight 0.
    PicaSceneDirectionalLights sunk = Scene({Elevated(7, -10.0f, 0.5f), Elevated(8, 30.0f, 0.2f)});
    tracker.Update(sunk, kStep, true);
    EXPECT_EQ(sunk.caster, 8u);
    EXPECT_EQ(sunk.strength, 0.0f);

    PicaSceneDirectionalLights dark = Scene({});
    tracker.Update(dark, kStep, true);
    EXPECT_EQ(dark.caster, 0u);
    EXPECT_EQ(dark.strength, 0.0f);

    PicaSceneDirectionalLights overfull = Scene({Elevated(1, 45.0f)});
    overfull.count = 3;
    // Source 5 is not in the list, so finding it afterwards proves that Update did not write the
    // caster.
    overfull.caster = 5;
    tracker.Update(overfull, kStep, true);
    EXPECT_EQ(overfull.caster, 5u);  // left as it was
    EXPECT_EQ(tracker.current, 0u);
    // The tracker ends without a caster but at full weight, not at the 0 from which a fade-in
    // starts.
    EXPECT_EQ(tracker.weight, 1.0f);
}

}  // namespace
}  // namespace Fast::Renderer3ds
