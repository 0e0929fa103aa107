/*
 * Pins the default values of the lighting record and the meaning of its operator==. One test reads
 * the defaults, one applies a single change at a time and expects inequality, and one uses NaN and
 * negative zero, which tell float comparison apart from comparing bytes. The tests share no state,
 * since each builds its own records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast::Renderer3ds {
namespace {

TEST(PicaEnvironmentLighting, DefaultRecordIsNoSceneWithTheProfileDefaults) {
    const PicaEnvironmentLighting record;
    EXPECT_EQ(record, PicaEnvironmentLighting{});
    EXPECT_EQ(record.scopeIdentity, 0u);
    EXPECT_FALSE(record.enabled);
    EXPECT_TRUE(record.preserveSceneBrightness);
    EXPECT_EQ(record.placedLightCount, 0u);
    EXPECT_EQ(record.keyLightFrameForward, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    for (const PicaScenePointLightSettings& group : record.scenePointLightGroups) {
        EXPECT_TRUE(group.enabled);
        EXPECT_EQ(group.radiusScale, 1.0f);
    }
    EXPECT_FALSE(record.rimLight.enabled);
    EXPECT_EQ(record.rimLight.sharpness, 4.0f);
    EXPECT_EQ(record.rimLight.color, (std::array<float, 3>{1.0f, 0.96f, 0.9f}));
    EXPECT_EQ(record.rimLight.scope, PicaRimLightScope::Actors);
    // The count is 0, so this last slot is unused. It must still hold the defaults, because slots
    // beyond the count take part in equality too.
    const PicaPlacedLight& slot = record.placedLights.back();
    EXPECT_EQ(slot.kind, PicaPlacedLightKind::Omni);
    EXPECT_EQ(slot.emissionAxisWorld, (std::array<float, 3>{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(slot.spreadDegrees, 180.0f);
}

// Each change alone must make the records unequal, wherever it sits in the record.
TEST(PicaEnvironmentLighting, EveryKindOfMemberTakesPartInEquality) {
    const std::vector<std::pair<std::string, std::function<void(PicaEnvironmentLighting&)>>> changes = {
        {"revision only", [](auto& r) { r.revision = 1; }},
        {"placed slot beyond the count", [](auto& r) { r.placedLights[15].reach = 1.0f; }},
        {"placed light kind", [](auto& r) { r.placedLights[0].kind = PicaPlacedLightKind::Sun; }},
        {"fill light colour", [](auto& r) { r.directionalLights[1].color[2] = 0.5f; }},
        {"point-light group tint", [](auto& r) { r.scenePointLightGroups[3].colorTint[0] = 0.0f; }},
        {"rim light scope", [](auto& r) { r.rimLight.scope = PicaRimLightScope::ActorsAndWorld; }},
        {"key light mode", [](auto& r) { r.keyLightDirection = KeyLightDirectionMode::SceneMain; }},
        {"caster faces", [](auto& r) { r.shadowCasterFaces = ShadowCasterFaces::InteriorShells; }},
        {"last member order", [](auto& r) { r.placedLightCount = 1; }},
    };
    // Each change starts from a fresh default record, so one change cannot cause or hide the
    // inequality of another.
    for (const auto& [name, change] : changes) {
        PicaEnvironmentLighting changed;
        change(changed);
        EXPECT_FALSE(changed == PicaEnvironmentLighting{}) << name;
        // Self-equality rules out an operator that simply answers false.
        EXPECT_EQ(changed, changed) << name;
    }
}

TEST(PicaEnvironmentLighting, FloatsCompareWithOrderedEquality) {
    PicaEnvironmentLighting nan;
    nan.ambientColor[1] = std::numeric_limits<float>::quiet_NaN();
    const PicaEnvironmentLighting copy = nan;
    // NaN is unequal to itself, so a record holding one is too; a bytewise compare or an address
    // shortcut would answer true here.
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan == copy);

    PicaEnvironmentLighting negativeZero;
    negativeZero.nativeDirectStrength = -0.0f;
    negativeZero.placedLights[2].positionWorld[0] = -0.0f;
    // Shows that the sign survived the assignment; otherwise the equality below would only compare
    // plain zeros.
    EXPECT_TRUE(std::signbit(negativeZero.nativeDirectStrength));
    EXPECT_EQ(negativeZero, PicaEnvironmentLighting{});
}

}  // namespace
}  // namespace Fast::Renderer3ds
