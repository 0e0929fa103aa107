/*
 * Checks the document that ExplainSceneEnvironment builds from a profile, a scene id and a time of
 * day. It sets the authored document beside a renderer section, the points that depend on the
 * scene, and a list of notes. The notes are compared as a whole list, so adding, dropping or
 * moving one fails a test, while the renderer section is probed entry by entry. The last test
 * writes the document to a temporary file and has python3 parse it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_explanation.h"

namespace TavroNativeGame {
namespace {

using Json = nlohmann::json;

// This note and the two after it are expected at the end of the list, in this order, behind any
// notes about the profile itself.
const std::string kNotResolved =
    "not resolved offline: the graphics mode and the device's capabilities decide which of these apply (the Native "
    "surface lighting mode uses none of them)";
const std::string kWholeScene = "placed lights apply to the whole scene (all rooms), 16 at most";
const std::string kUnits =
    "units: world units (Jorv is about 50 tall), linear RGB 0..1, angles in degrees; yaw 0 faces +Z, 90 faces +X; "
    "pitch positive up; directional lights give the direction toward their source";

// Fields not passed in keep their defaults, and later expectations rely on that: the panel's half
// extents of 50 and its spread of 180 are set nowhere in this file.
PlacedLight ExplainedLight(std::uint32_t id, PlacedLightType type, bool visible, bool shadows, const char* name) {
    PlacedLight light;
    light.id = id;
    light.type = type;
    light.visible = visible;
    light.castShadows = shadows;
    light.name = name;
    return light;
}

TEST(SceneEnvironmentExplanation, NoLightsGivesOnlyTheFixedNotes) {
    SceneEnvironmentProfile p;
    // Enabled, not preserving brightness and with the default key light mode, the profile takes
    // nothing from the scene. Hence dependsOnScene is empty and the key light has a definite
    // direction.
    p.enabled = true;
    p.preserveSceneBrightness = false;
    const Json doc = ExplainSceneEnvironment(p, 82, false);
    EXPECT_EQ(doc["schema"], "corvane.scene-environment-explain");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["timeOfDay"], "day");
    EXPECT_EQ(doc["authored"], EncodeSceneEnvironment(p, 82, false));
    // An empty list has to appear as [], since a null value would not compare equal.
    EXPECT_EQ(doc["renderer"]["placedLights"], Json::array());
    // The scope identity is text and differs from the scene id: scene 82 gives "83".
    EXPECT_EQ(doc["renderer"]["scopeIdentity"], "83");
    EXPECT_EQ(doc["renderer"]["scenePointLightGroups"][3]["group"], "group");
    EXPECT_TRUE(doc["renderer"]["keyLight"].contains("directionTowardSource"));
    EXPECT_EQ(doc["dependsOnScene"], Json::array());
    EXPECT_EQ(doc["notes"], (Json{kNotResolved, kWholeScene, kUnits}));
}

TEST(SceneEnvironmentExplanation, LightNotesAndEntries) {
    SceneEnvironmentProfile p;  // disabled, preserving brightness
    // Taking the key light from the scene makes its direction unknown here, so the document offers
    // a fallback direction and lists the key light under dependsOnScene.
    p.keyLightDirection = Fast::Renderer3ds::KeyLightDirectionMode::SceneMain;
    // Lights 6 and 7 are hidden, which leaves four for the renderer. Of those, 3 casts no shadows
    // and 4 is a sun, so 5 and 8 are the two that compete for shadow maps. Light 7 asks for
    // shadows too but is not counted.
    p.placedLights = {ExplainedLight(3, PlacedLightType::Point, true, false, "lamp"),
                      ExplainedLight(4, PlacedLightType::Sun, true, true, "sky"),
                      ExplainedLight(5, PlacedLightType::Spot, true, true, "torch"),
                      ExplainedLight(6, PlacedLightType::Omni, false, false, "off"),
                      ExplainedLight(7, PlacedLightType::Surface, false, true, "off too"),
                      ExplainedLight(8, PlacedLightType::Surface, true, true, "panel")};
    p.placedLights[2].beamAngle = 1.0f;
    p.placedLights[2].beamSoftness = 0.0f;
    const Json doc = ExplainSceneEnvironment(p, 0x1234, true);
    EXPECT_EQ(doc["timeOfDay"], "night");
    EXPECT_EQ(doc["notes"],
              (Json{"environment disabled: no key, fill, ambient or placed light applies; the scene point-light "
                    "groups still apply in the per-pixel lighting modes",
                    "placed light 3 (lamp) casts no shadows: it lights through walls within its reach",
                    "placed light 4 is a sun: suns never cast shadows",
                    "2 placed light(s) hidden: not sent to the renderer",
                    "2 placed light(s) compete for 8 point-shadow cube maps shared with Yelm and the fairies; a large "
                    "surface's shadow is approximated from its centre",
                    kNotResolved, kWholeScene, kUnits}));
    ASSERT_EQ(doc["dependsOnScene"].size(), 2u);
    // rfind with position 0 matches at the start only, so this tests the prefix and leaves the
    // rest of the sentence open.
    EXPECT_EQ(doc["dependsOnScene"][0].get<std::string>().rfind("keyLight: direction, colour and brightness", 0), 0u);
    EXPECT_TRUE(doc["renderer"]["keyLight"].contains("fallbackDirectionTowardSource"));

    const Json& placed = doc["renderer"]["placedLights"];
    // Hidden lights leave no gap: index 3 is light 8, the sixth in the profile.
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0]["id"], 3);
    // The digits 1234 are the scene id, and the last eight hold the light id, 3.
    EXPECT_EQ(placed[0]["identity"], "0xD1A1123400000003");
    EXPECT_EQ(placed[0]["kind"], "point");
    EXPECT_FALSE(placed[0].contains("beamHalfAngleDegrees"));
    EXPECT_EQ(placed[1]["kind"], "sun");
    // The light was built with shadows on; the entry shows what applies to a sun.
    EXPECT_EQ(placed[1]["castShadows"], false);
    EXPECT_EQ(placed[2]["kind"], "spot");
    // Without softness the core fills the whole beam, so both angles agree.
    EXPECT_EQ(placed[2]["coreHalfAngleDegrees"], placed[2]["beamHalfAngleDegrees"]);
    // Half of 1 degree, with a tolerance because the angle comes back from a cosine, and close to
    // 1 a small rounding of the cosine shifts the angle visibly.
    EXPECT_NEAR(placed[2]["beamHalfAngleDegrees"].get<double>(), 0.5, 1e-2);
    EXPECT_EQ(placed[3]["kind"], "rectangle");
    EXPECT_EQ(placed[3]["halfExtents"], (Json{50.0, 50.0}));
    EXPECT_EQ(placed[3]["spreadDegrees"], 180.0);
    EXPECT_EQ(placed[3]["twoSided"], false);
}

TEST(SceneEnvironmentExplanation, SpotOfFullCosineReportsZeroHalfAngles) {
    SceneEnvironmentProfile p;
    p.placedLights = {ExplainedLight(1, PlacedLightType::Spot, true, true, "s")};
    p.placedLights[0].beamAngle = 0.0f;  // outside the stored range, but resolvable: cosines of 1
    const Json doc = ExplainSceneEnvironment(p, 1, false);
    // The arc cosine of 1 is exactly 0. A cosine rounded above 1 would give NaN, which compares
    // equal to nothing.
    EXPECT_EQ(doc["renderer"]["placedLights"][0]["beamHalfAngleDegrees"], 0.0);
    EXPECT_EQ(doc["renderer"]["placedLights"][0]["coreHalfAngleDegrees"], 0.0);
}

// The document is read by other tools too; python's strict reader takes it.
TEST(SceneEnvironmentExplanation, PythonReadsTheDocument) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    SceneEnvironmentProfile p;
    // The name brings a non-ASCII character and quotation marks that need escaping.
    p.placedLights = {ExplainedLight(3, PlacedLightType::Point, true, false, "l\xC3\xA4mp \"x\"")};
    const auto path = std::filesystem::temp_directory_path() / ("explain_" + std::to_string(::getpid()) + ".json");
    // The false argument keeps non-ASCII characters as raw UTF-8, hence the explicit encoding in
    // the Python command. The temporary stream closes at the end of this statement, so the file is
    // complete before Python opens it.
    std::ofstream(path, std::ios::binary) << ExplainSceneEnvironment(p, 82, false).dump(2, ' ', false);
    const std::string command = "python3 -c \"import json,sys; json.loads(open(sys.argv[1],encoding='utf-8').read())\" " +
                                path.string();
    // Python exits with a nonzero status when json.loads raises.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace TavroNativeGame
