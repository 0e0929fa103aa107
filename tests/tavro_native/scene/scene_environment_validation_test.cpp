/*
 * Pins down the default and base scene environment profiles and the exact output of
 * ValidateSceneEnvironment. Each validation test starts from a default profile, changes a few
 * members and compares the whole returned list, so the paths, the message texts and their order
 * are all part of the contract. An empty list means the profile is accepted. The profile tests
 * rely on the profile's own equality, which has its own test for names, light order and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tavro_native/scene/scene_environment_profile.h"
#include "tavro_native/scene/scene_environment_validation.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::KeyLightDirectionMode;
using Fast::Renderer3ds::ShadowCasterFaces;
using Diagnostics = std::vector<SceneEnvironmentDiagnostic>;

// A placed light with defaults for everything but its id. Those defaults pass validation, so a
// diagnostic for such a light comes from the id or from what the test changed.
PlacedLight Light(std::uint32_t id) {
    PlacedLight light;
    light.id = id;
    return light;
}

TEST(SceneEnvironmentProfile, DefaultAndBaseProfilesDifferInExactlyTheirSevenMembers) {
    const SceneEnvironmentProfile def;
    EXPECT_FALSE(def.enabled);
    EXPECT_TRUE(def.preserveSceneBrightness);
    EXPECT_EQ(def.ambientIntensity, 0.2f);
    EXPECT_EQ(def.fogStrength, 1.0f);
    EXPECT_EQ(def.directionalLights[0].azimuth, 45.0f);
    EXPECT_EQ(def.directionalLights[0].elevation, 45.0f);
    EXPECT_EQ(def.directionalLights[0].intensity, 1.0f);
    EXPECT_EQ(def.directionalLights[1].azimuth, -135.0f);
    EXPECT_EQ(def.directionalLights[1].elevation, 30.0f);
    EXPECT_EQ(def.directionalLights[1].intensity, 0.0f);
    EXPECT_TRUE(def.placedLights.empty());
    EXPECT_FALSE(def.rimLight.enabled);

    SceneEnvironmentProfile base = BaseSceneEnvironmentProfile();
    EXPECT_TRUE(ValidateSceneEnvironment(base).empty());
    EXPECT_NE(base, def);
    EXPECT_TRUE(base.enabled);
    EXPECT_FALSE(base.preserveSceneBrightness);
    EXPECT_EQ(base.nativeAmbientStrength, 0.6f);
    EXPECT_EQ(base.ambientIntensity, 0.0f);
    EXPECT_EQ(base.keyLightDirection, KeyLightDirectionMode::SceneMain);
    EXPECT_TRUE(base.rimLight.enabled);
    EXPECT_EQ(base.shadowCasterFaces, ShadowCasterFaces::InteriorShells);
    // Undoing those seven gives the default back.
    base.enabled = false;
    base.preserveSceneBrightness = true;
    // The default of this member, of the key light direction and of the shadow caster faces is not
    // read directly above; the final comparison with def is what checks these values.
    base.nativeAmbientStrength = 0.0f;
    base.ambientIntensity = 0.2f;
    base.keyLightDirection = KeyLightDirectionMode::Authored;
    base.rimLight.enabled = false;
    base.shadowCasterFaces = ShadowCasterFaces::Native;
    // This is what proves "exactly seven": an eighth differing member that equality compares would
    // still differ here.
    EXPECT_EQ(base, def);
}

TEST(SceneEnvironmentProfile, EqualityCoversNamesOrderAndNaN) {
    SceneEnvironmentProfile a;
    a.placedLights = {Light(1), Light(2)};
    SceneEnvironmentProfile b = a;
    EXPECT_EQ(a, b);
    b.placedLights[1].name = "lamp";
    EXPECT_NE(a, b);
    // Start again from a, so that the swap is the sole difference: same lights, other order.
    b = a;
    std::swap(b.placedLights[0], b.placedLights[1]);
    EXPECT_NE(a, b);

    SceneEnvironmentProfile nan;
    nan.placedLights = {Light(1)};
    nan.placedLights[0].range = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal to itself, so a profile holding one is unequal even to itself. An equality
    // that compared addresses or raw bytes first would fail here.
    EXPECT_FALSE(nan == nan);
    SceneEnvironmentProfile rimNan;
    rimNan.rimLight.coverage = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(rimNan == rimNan);
}

TEST(SceneEnvironmentValidation, BoundsPassAndNaNFailsAtItsComponent) {
    SceneEnvironmentProfile p;
    p.nativeDirectStrength = 2.0f;
    p.nativeLocalStrength = 0.0f;
    // The allowed range is 0.1..8 with both ends included, so 0.1 itself must pass.
    p.pointLights[2].radiusScale = 0.1f;
    p.placedLights = {Light(1)};
    p.placedLights[0].beamAngle = 179.0f;
    p.placedLights[0].rotation = {-180.0f, 90.0f, 180.0f};
    EXPECT_TRUE(ValidateSceneEnvironment(p).empty());

    // NaN makes both "below the minimum" and "above the maximum" false, so a check built from
    // those two alone would let it through.
    p.directionalLights[1].color[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ValidateSceneEnvironment(p),
              (Diagnostics{{"/directionalLights/1/color/1", "must be a number within 0..1"}}));
}

TEST(SceneEnvironmentValidation, PlacedLightCountIdsAndNames) {
    SceneEnvironmentProfile p;
    // Ids 1 to 17 are distinct and nonzero, which leaves the count as the one complaint about the
    // list itself.
    for (std::uint32_t i = 1; i <= 17; ++i) p.placedLights.push_back(Light(i));
    p.placedLights[16].radius = 0.0f;  // the seventeenth is still checked
    EXPECT_EQ(ValidateSceneEnvironment(p),
              (Diagnostics{{"/placedLights", "has 17 lights; at most 16"},
                           {"/placedLights/16/radius", "must be a number within 1..20000"}}));

    // A repeat is reported against each earlier light with the same id, so index 3 gets two
    // entries, for 1 and for 2. The two zero ids are reported as out of range but not as repeats
    // of each other.
    p.placedLights = {Light(0), Light(5), Light(5), Light(5), Light(0)};
    EXPECT_EQ(ValidateSceneEnvironment(p),
              (Diagnostics{{"/placedLights/0/id", "must be a whole number within 1..4294967295"},
                           {"/placedLights/2/id", "repeats the id of /placedLights/1"},
                           {"/placedLights/3/id", "repeats the id of /placedLights/1"},
                           {"/placedLights/3/id", "repeats the id of /placedLights/2"},
                           {"/placedLights/4/id", "must be a whole number within 1..4294967295"}}));

    struct NameCase {
        std::string name;
        bool ok;
    };
    std::string twoByte;
    // Two bytes per character in UTF-8: 33 characters make 66 bytes, so the name fails although it
    // has fewer than 64 characters. The limit counts bytes.
    for (int i = 0; i < 33; ++i) twoByte += "\xC3\xA9";
    for (const NameCase& c : {NameCase{std::string(64, 'a'), true}, NameCase{std::string(65, 'a'), false},
                              NameCase{twoByte, false}}) {
        p.placedLights = {Light(1)};
        p.placedLights[0].name = c.name;
        const Diagnostics expected =
            c.ok ? Diagnostics{} : Diagnostics{{"/placedLights/0/name", "is longer than 64 bytes"}};
        EXPECT_EQ(ValidateSceneEnvironment(p), expected) << c.name.size();
    }
}

TEST(SceneEnvironmentValidation, OrderEnumerationsAndRangeTexts) {
    SceneEnvironmentProfile p;
    // Set before the rim light but reported after it: diagnostics follow the validator's own
    // order, not the order of these assignments.
    p.ambientColor[0] = 2.0f;
    p.rimLight.sharpness = 0.5f;
    // The casts make enumeration values that validation must refuse as unknown instead of taking
    // them for a known mode.
    p.keyLightDirection = static_cast<KeyLightDirectionMode>(3);
    p.pointLights[3].radiusScale = 0.0f;
    p.placedLights = {Light(1)};
    p.placedLights[0].type = static_cast<PlacedLightType>(5);
    // Infinity is refused by the ordinary range check and gets the same message as a finite value
    // out of range.
    p.placedLights[0].position[2] = std::numeric_limits<float>::infinity();
    p.placedLights[0].rotation[1] = 100.0f;  // pitch stops at 90
    EXPECT_EQ(ValidateSceneEnvironment(p),
              (Diagnostics{{"/rimLight/sharpness", "must be a number within 1..16"},
                           {"/ambientColor/0", "must be a number within 0..1"},
                           {"/keyLightDirection", "is unknown"},
                           {"/pointLights/3/radiusScale", "must be a number within 0.1..8"},
                           {"/placedLights/0/type", "is unknown"},
                           {"/placedLights/0/position/2", "must be a number within -100000..100000"},
                           {"/placedLights/0/rotation/1", "must be a number within -90..90"}}));
}

}  // namespace
}  // namespace TavroNativeGame
