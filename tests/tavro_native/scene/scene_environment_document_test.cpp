/*
 * Pins the JSON form of a scene environment profile from both sides: what the encoder and
 * formatter write, and what the parser and decoder accept, refuse and report. Many reader cases
 * take the valid day document from SceneDocument(), change a member or two and compare the whole
 * diagnostics list, which fixes the wording, the paths and the order of messages. The seeded test
 * joins the two sides by sending random profiles through encode, format, parse and decode and
 * requiring an equal profile back. The tests share no mutable state, and the golden-text test
 * alone reads from disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_file.h"
#include "tavro_native/scene/scene_environment_reader.h"
#include "tavro_native/scene/scene_environment_validation.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::KeyLightDirectionMode;
using Fast::Renderer3ds::PicaRimLightScope;
using Fast::Renderer3ds::PicaRimLightSource;
using Fast::Renderer3ds::ShadowCasterFaces;
using Json = nlohmann::json;
using Diagnostics = std::vector<SceneEnvironmentDiagnostic>;

// Binary mode keeps line ends as stored, which matters because the caller compares byte for byte.
// A file that cannot be opened yields an empty string, so it shows up as a failed comparison in
// the caller.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(TAVRO_SCENE_ENVIRONMENT_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The id has to be set: the reader takes ids within 1..4294967295 and validation objects to 0.
// Members not set here keep their defaults, so the result also serves as the expected profile
// after decoding.
SceneEnvironmentProfile WithOneLight() {
    SceneEnvironmentProfile p;
    PlacedLight light;
    light.id = 1;
    light.name = "lamp";
    p.placedLights.push_back(light);
    return p;
}

// Returned by value, so a test may edit or erase members without touching another case. It decodes
// without diagnostics only when the caller asks for scene 82 and a day profile.
Json SceneDocument() { return EncodeSceneEnvironment(WithOneLight(), 82, false); }

TEST(SceneEnvironmentWriter, DefaultProfileMatchesTheGoldenText) {
    // 0x52 is 82 in decimal, the scene number in the fixture's name.
    const std::string day = FormatSceneEnvironment(EncodeSceneEnvironment(SceneEnvironmentProfile{}, 0x52, false));
    EXPECT_EQ(day, ReadFixture("default_scene_82_day.json"));
    // Stops on empty text, since back() needs at least one character. The two checks after it ask
    // for exactly one newline at the end.
    ASSERT_FALSE(day.empty());
    EXPECT_EQ(day.back(), '\n');
    EXPECT_NE(day[day.size() - 2], '\n');

    Json night = EncodeSceneEnvironment(SceneEnvironmentProfile{}, 0x52, true);
    EXPECT_EQ(night["timeOfDay"], "night");
    // With timeOfDay taken out, night must equal day. That also proves that the day form writes no
    // timeOfDay at all.
    night.erase("timeOfDay");
    EXPECT_EQ(night, EncodeSceneEnvironment(SceneEnvironmentProfile{}, 0x52, false));

    const Json group = EncodeGroupEnvironment(SceneEnvironmentProfile{}, SceneEnvironmentGroup::OutdoorFixedTime, false);
    EXPECT_EQ(group["version"], 6);
    EXPECT_EQ(group["groupId"], "outdoor-fixed-time");
    EXPECT_FALSE(group.contains("sceneId"));
    // The cast makes a group value of 4, for which the encoder has to throw instead of writing
    // some groupId.
    EXPECT_THROW(EncodeGroupEnvironment(SceneEnvironmentProfile{}, static_cast<SceneEnvironmentGroup>(4), false),
                 std::out_of_range);
}

TEST(SceneEnvironmentWriter, FloatFormAndInvalidText) {
    SceneEnvironmentProfile p = WithOneLight();
    // As a double, 0.1f is 0.10000000149011612. The text must hold the short form 0.1 instead, and
    // the comma in the searched string rules out further digits. A whole value such as 20000 must
    // keep its ".0".
    p.fogStrength = 0.1f;
    p.placedLights[0].range = 20000.0f;
    const std::string text = FormatSceneEnvironment(EncodeSceneEnvironment(p, 1, false));
    EXPECT_NE(text.find("\"fogStrength\": 0.1,"), std::string::npos);
    EXPECT_NE(text.find("\"range\": 20000.0,"), std::string::npos);
    EXPECT_NE(text.find("0.96"), std::string::npos);
    // 0.2f printed with double precision would start with 0.2000000, so finding that string would
    // mean that some float was written in its long form.
    EXPECT_EQ(text.find("0.2000000"), std::string::npos);

    p.placedLights[0].name = "caf\xC3";  // cut in the middle of a character
    // The JSON library refuses to dump a string that is not valid UTF-8. Both calls sit inside the
    // check, so it does not matter which of them throws.
    EXPECT_THROW(FormatSceneEnvironment(EncodeSceneEnvironment(p, 1, false)), nlohmann::json::exception);
}

TEST(SceneEnvironmentWriter, SeededProfilesSurviveTheRoundTrip) {
    // The fixed seed repeats the generator's sequence, so a failing round can be run again.
    // Another standard library may still map that sequence to other floats. Braced lists evaluate
    // from left to right, which keeps the order of the draws fixed as well.
    std::mt19937 rng(172);
    auto in = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto coin = [&rng] { return (rng() & 1u) != 0; };
    auto color = [&] { return std::array<float, 3>{in(0, 1), in(0, 1), in(0, 1)}; };
    for (int round = 0; round < 200; ++round) {
        SceneEnvironmentProfile p;
        p.enabled = coin();
        p.preserveSceneBrightness = coin();
        p.nativeDirectStrength = in(0, 2);
        p.nativeLocalStrength = in(0, 2);
        p.nativeAmbientStrength = in(0, 2);
        p.ambientColor = color();
        p.ambientIntensity = in(0, 2);
        p.fogStrength = in(0, 1);
        for (auto& light : p.directionalLights) light = {in(-180, 180), in(-90, 90), color(), in(0, 4)};
        // The remainder keeps the cast within the three modes the reader names: authored,
        // scene_main and scene_ambient. The other enum casts in this loop are limited in the same
        // way, such as % 5 for the five placed light types.
        p.keyLightDirection = static_cast<KeyLightDirectionMode>(rng() % 3);
        p.keyLightAzimuthOffset = in(-180, 180);
        p.keyLightElevationOffset = in(-90, 90);
        for (auto& group : p.pointLights) group = {coin(), in(0, 8), in(0.1f, 8), color()};
        p.rimLight = {coin(), in(0, 8), in(1, 16), static_cast<PicaRimLightSource>(rng() % 2), color(),
                      in(-180, 180), in(0, 1), static_cast<PicaRimLightScope>(rng() % 2)};
        p.shadowCasterFaces = static_cast<ShadowCasterFaces>(rng() % 3);
        // Gives 0 to 4 lights, so an empty list goes through the round trip too.
        const unsigned lights = rng() % 5;
        for (unsigned i = 0; i < lights; ++i) {
            PlacedLight light;
            // Steps of 7 keep the ids distinct within one profile: round 3 gives 1003, 1010, 1017
            // and 1024. Ids may recur in later rounds, where the profile is built anew.
            light.id = 1000 + i * 7 + static_cast<std::uint32_t>(round);
            // A complete two-byte UTF-8 character takes non-ASCII text through formatting and
            // parsing.
            light.name = "light \xC3\xA9 " + std::to_string(rng());
            light.type = static_cast<PlacedLightType>(rng() % 5);
            light.visible = coin();
            light.color = color();
            light.intensity = in(0, 16);
            light.position = {in(-100000, 100000), in(-100000, 100000), in(-100000, 100000)};
            // The middle value is the pitch and stays within -90..90, because validation is
            // narrower there than for the other two angles.
            light.rotation = {in(-180, 180), in(-90, 90), in(-180, 180)};
            light.castShadows = coin();
            light.radius = in(1, 20000);
            light.width = in(1, 20000);
            light.height = in(1, 20000);
            light.shape = static_cast<PlacedLightShape>(rng() % 2);
            light.twoSided = coin();
            light.spread = in(1, 180);
            light.beamAngle = in(1, 179);
            light.beamSoftness = in(0, 1);
            light.range = in(1, 20000);
            p.placedLights.push_back(light);
        }
        // Guards the generator itself. A range above that strays outside what validation accepts
        // would otherwise look like a round-trip failure.
        ASSERT_TRUE(ValidateSceneEnvironment(p).empty());
        const bool night = coin();
        const std::string text = FormatSceneEnvironment(EncodeSceneEnvironment(p, 0x300, night));
        Json parsed;
        std::string message;
        ASSERT_TRUE(ParseSceneEnvironmentText(text, &parsed, &message)) << message;
        // The scene id and the time of day must be those used for encoding, or the decoder reports
        // a mismatch.
        const auto doc = DecodeSceneEnvironment(parsed, 0x300, night, std::nullopt);
        ASSERT_TRUE(doc.diagnostics.empty()) << DescribeSceneEnvironmentErrors(doc.diagnostics);
        ASSERT_TRUE(doc.profile.has_value());
        // Equality is exact, floats included, so the short decimal form must still carry enough
        // digits to read back as the same float.
        EXPECT_EQ(*doc.profile, p) << text;

        // The group form goes straight from encoder to decoder without the text step. It is
        // decoded with no scene id, since a group profile must not name a scene.
        const Json group = EncodeGroupEnvironment(p, SceneEnvironmentGroup::Indoor, night);
        const auto groupDoc = DecodeSceneEnvironment(group, std::nullopt, night, SceneEnvironmentGroup::Indoor);
        ASSERT_TRUE(groupDoc.profile.has_value()) << DescribeSceneEnvironmentErrors(groupDoc.diagnostics);
        EXPECT_EQ(*groupDoc.profile, p);
        EXPECT_EQ(groupDoc.group, SceneEnvironmentGroup::Indoor);
    }
}

// One refusal: edit changes a fresh valid document, and decoding must then give exactly one
// diagnostic with this path and message. expectNight is the time of day asked of the decoder, not
// a value put into the document, and what labels the row in failure output.
struct ReaderRow {
    const char* what;
    std::function<void(Json&)> edit;
    bool expectNight;
    const char* path;
    const char* message;
};

TEST(SceneEnvironmentReader, ExampleDiagnostics) {
    // The rows also fix which messages quote the value. A number out of range is quoted, as in "is
    // 1.5;", while a value of the wrong type is not. 1e300 is finite as a double but overflows a
    // float, and has to be refused with its original value in the message. A triple of the wrong
    // length is reported at the array, but a bad component at its index, so {1, 2, 1} gives
    // /ambientColor/1.
    const std::vector<ReaderRow> rows = {
        {"fog above range", [](Json& d) { d["fogStrength"] = 1.5; }, false, "/fogStrength",
         "is 1.5; must be a number within 0..1"},
        {"fog not a number", [](Json& d) { d["fogStrength"] = "x"; }, false, "/fogStrength",
         "must be a number within 0..1"},
        {"fog infinite as a float", [](Json& d) { d["fogStrength"] = 1e300; }, false, "/fogStrength",
         "is 1e+300; must be a number within 0..1"},
        {"short triple", [](Json& d) { d["ambientColor"] = {1, 1}; }, false, "/ambientColor",
         "must be an array of three numbers within 0..1"},
        {"triple component", [](Json& d) { d["ambientColor"] = {1, 2, 1}; }, false, "/ambientColor/1",
         "is 2; must be a number within 0..1"},
        {"unknown rim member", [](Json& d) { d["rimLight"]["glow"] = 1; }, false, "/rimLight/glow", "is unknown"},
        {"rim without scope", [](Json& d) { d["rimLight"].erase("scope"); }, false, "/rimLight/scope",
         "is required"},
        {"placed radius", [](Json& d) { d["placedLights"][0]["radius"] = 0; }, false, "/placedLights/0/radius",
         "is 0; must be a number within 1..20000"},
        {"placed type", [](Json& d) { d["placedLights"][0]["type"] = "lamp"; }, false, "/placedLights/0/type",
         "is \"lamp\"; must be one of \"sun\", \"spot\", \"point\", \"surface\", \"omni\""},
        {"other scene", [](Json& d) { d["sceneId"] = 83; }, false, "/sceneId",
         "names scene 83; the file is scene 82's"},
        {"night file without time of day", [](Json&) {}, true, "/timeOfDay", "must be \"night\" in a night profile"},
        {"day file holding night", [](Json& d) { d["timeOfDay"] = "night"; }, false, "/timeOfDay",
         "must be \"day\" (or absent) in a scene's own profile"},
        {"five groups",
         [](Json& d) { d["pointLights"].push_back(d["pointLights"][0]); }, false, "/pointLights",
         "must be an array of 2 or 4 point-light groups (Yelm, fairies, flames, architecture)"},
        {"key light mode", [](Json& d) { d["keyLightDirection"] = "main"; }, false, "/keyLightDirection",
         "is \"main\"; must be one of \"authored\", \"scene_main\", \"scene_ambient\""},
        {"key light mode not a string", [](Json& d) { d["keyLightDirection"] = 1; }, false, "/keyLightDirection",
         "must be a string"},
        {"caster faces", [](Json& d) { d["shadowCasterFaces"] = "front"; }, false, "/shadowCasterFaces",
         "must be native, both or interiorShells"},
        {"fractional id", [](Json& d) { d["placedLights"][0]["id"] = 1.5; }, false, "/placedLights/0/id",
         "must be a whole number within 1..4294967295"},
        {"placed not an object", [](Json& d) { d["placedLights"].push_back(3); }, false, "/placedLights/1",
         "must be an object"},
        {"time of day not a string", [](Json& d) { d["timeOfDay"] = true; }, false, "/timeOfDay",
         "must be \"day\" or \"night\""},
    };
    for (const ReaderRow& row : rows) {
        Json doc = SceneDocument();
        row.edit(doc);
        const auto result = DecodeSceneEnvironment(doc, 82, row.expectNight, std::nullopt);
        // Comparing the whole list makes a row fail on a second, follow-on diagnostic too, not
        // just on a wrong first one.
        EXPECT_EQ(result.diagnostics, (Diagnostics{{row.path, row.message}})) << row.what;
        // A single diagnostic is enough to withhold the profile.
        EXPECT_FALSE(result.profile.has_value()) << row.what;
    }

    // A schema of another type gets two messages; a missing one only "is required".
    Json doc = SceneDocument();
    doc["schema"] = 5;
    EXPECT_EQ(DecodeSceneEnvironment(doc, 82, false, std::nullopt).diagnostics,
              (Diagnostics{{"/schema", "must be a string"}, {"/schema", "must be \"corvane.scene-environment\""}}));
    doc.erase("schema");
    EXPECT_EQ(DecodeSceneEnvironment(doc, 82, false, std::nullopt).diagnostics,
              (Diagnostics{{"/schema", "is required"}}));
    // The root has the empty path. A document that is no object gets this one message, with no "is
    // required" for the members it lacks.
    EXPECT_EQ(DecodeSceneEnvironment(Json::array(), 82, false, std::nullopt).diagnostics,
              (Diagnostics{{"", "must be a JSON object"}}));
}

TEST(SceneEnvironmentReader, VersionsGateTheirMembers) {
    // Holds what a version 1 document needs, without pointLights, rimLight or
    // preserveSceneBrightness. The bogus keyLightDirection would be refused in a current document,
    // so accepting it here shows that the version decides which members are examined.
    Json v1 = {{"schema", "corvane.scene-environment"},
               {"version", 1},
               {"sceneId", 9},
               {"enabled", true},
               {"nativeDirectStrength", 1.25},
               {"nativeAmbientStrength", 0.5},
               {"ambientColor", {1, 1, 1}},
               {"ambientIntensity", 0.2},
               {"fogStrength", 1},
               {"directionalLights", SceneDocument()["directionalLights"]},
               {"keyLightDirection", "bogus"}};  // later members are ignored
    auto doc = DecodeSceneEnvironment(v1, 9, false, std::nullopt);
    ASSERT_TRUE(doc.profile.has_value()) << DescribeSceneEnvironmentErrors(doc.diagnostics);
    // Version 1 has no separate local strength, so the value follows nativeDirectStrength, 1.25.
    // Other absent members get fixed values: brightness preservation is off, and the point lights
    // are those of a default profile.
    EXPECT_EQ(doc.profile->nativeLocalStrength, 1.25f);
    EXPECT_FALSE(doc.profile->preserveSceneBrightness);
    EXPECT_EQ(doc.profile->keyLightDirection, KeyLightDirectionMode::Authored);
    EXPECT_EQ(doc.profile->pointLights, SceneEnvironmentProfile{}.pointLights);

    // From version 2 on pointLights is required. The bogus key light mode is still ignored, which
    // is why one diagnostic is expected and not two.
    v1["version"] = 2;
    EXPECT_EQ(DecodeSceneEnvironment(v1, 9, false, std::nullopt).diagnostics,
              (Diagnostics{{"/pointLights", "is required"}}));

    Json v5 = SceneDocument();
    // A float without a fraction counts as a whole number, so 5.0 is version 5.
    v5["version"] = 5.0;
    EXPECT_TRUE(DecodeSceneEnvironment(v5, 82, false, std::nullopt).profile.has_value());
    // With an unusable version the decoder cannot tell which members apply. The two erased members
    // and the bogus mode must therefore add nothing to the version message.
    for (const Json& bad : {Json(5.5), Json(7)}) {
        Json d = SceneDocument();
        d["version"] = bad;
        d.erase("preserveSceneBrightness");
        d["keyLightDirection"] = "bogus";
        d.erase("pointLights");
        EXPECT_EQ(DecodeSceneEnvironment(d, 82, false, std::nullopt).diagnostics,
                  (Diagnostics{{"/version", "must be a whole number within 1..6"}}))
            << bad;
    }

    Json three = SceneDocument();
    // Three groups are accepted as well: those present keep their values, and the fourth is filled
    // with default settings.
    three["pointLights"].erase(3);
    three["pointLights"][0]["intensity"] = 3;
    doc = DecodeSceneEnvironment(three, 82, false, std::nullopt);
    ASSERT_TRUE(doc.profile.has_value());
    EXPECT_EQ(doc.profile->pointLights[0].intensity, 3.0f);
    EXPECT_EQ(doc.profile->pointLights[3], Fast::Renderer3ds::PicaScenePointLightSettings{});

    Json legacy = SceneDocument();
    // Without shadowCasterFaces the older boolean decides, and false reads as Both. The rim
    // light's ambient member is accepted and dropped, unlike an unknown one such as "glow"; the
    // comparison with the expected profile shows that it leaves no trace.
    legacy.erase("shadowCasterFaces");
    legacy["shadowCasterCulling"] = false;
    legacy["rimLight"]["ambient"] = 0.1;
    doc = DecodeSceneEnvironment(legacy, 82, false, std::nullopt);
    ASSERT_TRUE(doc.profile.has_value());
    EXPECT_EQ(doc.profile->shadowCasterFaces, ShadowCasterFaces::Both);
    SceneEnvironmentProfile expected = WithOneLight();
    expected.shadowCasterFaces = ShadowCasterFaces::Both;
    EXPECT_EQ(*doc.profile, expected);
}

TEST(SceneEnvironmentReader, GroupStandardsAndMergedValidation) {
    Json group = EncodeGroupEnvironment(WithOneLight(), SceneEnvironmentGroup::Indoor, true);
    group["version"] = 5;
    group["sceneId"] = 4;
    auto doc = DecodeSceneEnvironment(group, std::nullopt, true, SceneEnvironmentGroup::Indoor);
    EXPECT_EQ(doc.diagnostics, (Diagnostics{{"/version", "group profiles require version 6"},
                                            {"/sceneId", "group profiles must not name a scene"}}));
    // Diagnostics do not clear what was read about the document's identity: group and night stay
    // filled in beside them.
    EXPECT_EQ(doc.group, SceneEnvironmentGroup::Indoor);
    EXPECT_TRUE(doc.night);

    group = EncodeGroupEnvironment(WithOneLight(), SceneEnvironmentGroup::Indoor, false);
    // Asking for a scene and a group at once lets two separate checks fire on the same path. One
    // refuses a group standard in a scene file, the other compares Indoor with the group asked
    // for.
    EXPECT_EQ(DecodeSceneEnvironment(group, 12, false, SceneEnvironmentGroup::OutdoorTimeFlows).diagnostics,
              (Diagnostics{{"/groupId", "a scene file cannot contain a group standard"},
                           {"/groupId", "must match the group named by the file"}}));

    // A missing id is the reader's; validation's complaint about the id left at 0 is hidden.
    Json d = SceneDocument();
    d["placedLights"][0].erase("id");
    EXPECT_EQ(DecodeSceneEnvironment(d, 82, false, std::nullopt).diagnostics,
              (Diagnostics{{"/placedLights/0/id", "is required"}}));

    // The reader takes pitch within -180..180; validation stops at 90, whether or not the reader
    // found something else.
    d = SceneDocument();
    d["placedLights"][0]["rotation"][1] = 100;
    // The message lacks an "is 100;" part, which tells validation's wording from the reader's.
    EXPECT_EQ(DecodeSceneEnvironment(d, 82, false, std::nullopt).diagnostics,
              (Diagnostics{{"/placedLights/0/rotation/1", "must be a number within -90..90"}}));
    d["fogStrength"] = -1;
    // Asking for scene 83 adds a third problem to the two in the document. The reader's messages
    // must come first, followed by validation's.
    doc = DecodeSceneEnvironment(d, 83, false, std::nullopt);
    EXPECT_EQ(doc.diagnostics, (Diagnostics{{"/sceneId", "names scene 82; the file is scene 83's"},
                                            {"/fogStrength", "is -1; must be a number within 0..1"},
                                            {"/placedLights/0/rotation/1", "must be a number within -90..90"}}));
    // The result carries the id the document names, not the one asked for.
    EXPECT_EQ(doc.sceneId, 82);
}

TEST(SceneEnvironmentReader, WholeNumbersAndDescriptions) {
    // Both ends of the range are inclusive; 4294967295 is the largest 32-bit unsigned value.
    EXPECT_EQ(WholeNumber(Json(4294967295ull), 1, 4294967295LL), 4294967295LL);
    // This value does not fit a signed 64-bit integer and must give no result instead of wrapping
    // to a negative number. 1e300 below is the same concern for floats, as converting it to an
    // integer would be undefined.
    EXPECT_EQ(WholeNumber(Json(18446744073709551615ull), 0, 10), std::nullopt);
    EXPECT_EQ(WholeNumber(Json(-1), 0, 10), std::nullopt);
    EXPECT_EQ(WholeNumber(Json(3.0), 0, 10), 3);
    EXPECT_EQ(WholeNumber(Json(1e300), 0, 10), std::nullopt);
    EXPECT_EQ(WholeNumber(Json("3"), 0, 10), std::nullopt);
    EXPECT_EQ(Join("/placedLights", std::size_t{2}), "/placedLights/2");

    EXPECT_EQ(DescribeSceneEnvironmentErrors({}), "");
    // The first entry is spelled out and the rest are counted, so three entries end in "(and 2
    // more)". An empty path is shown as "document".
    EXPECT_EQ(DescribeSceneEnvironmentErrors({{"/version", "is required"}, {"/a", "x"}, {"/b", "y"}}),
              "/version: is required (and 2 more)");
    EXPECT_EQ(DescribeSceneEnvironmentErrors({{"", "exceeds 64 KiB"}}), "document: exceeds 64 KiB");
}

}  // namespace
}  // namespace TavroNativeGame
