/*
 * Pins down how the Effects part of a stored graphics document becomes settings, and which issues
 * and change flag come with the result. Small edit functions alter a JSON document, and tables
 * hand RunCases a name, an edit, the expected issues and, where needed, a check and base settings
 * to fall back on. Two tests call DeserializeGraphicsSettings directly instead, to see values
 * after normalisation. Whether a damaged value falls back to the base or to a built-in default,
 * and whether that is reported, differs between members, so the rows record the choice case by
 * case.
 */
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document_test_support.h"
#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro::DocumentTest {
namespace {

// The returned edit holds its own copies of the pointer and value, so it can run after the
// arguments are gone. Writing through a JSON pointer adds the final member when it is absent,
// which lets a case store a key the document does not have.
std::function<void(json&)> At(const std::string& pointer, json value) {
    return [pointer, value](json& d) { d[json::json_pointer(pointer)] = value; };
}

// Runs a and then b on the same document, so b sees what a wrote. Nesting one Both inside another
// gives three edits.
std::function<void(json&)> Both(std::function<void(json&)> a, std::function<void(json&)> b) {
    return [a, b](json& d) {
        a(d);
        b(d);
    };
}

std::function<void(json&)> Without(const std::string& pointer) {
    return [pointer](json& d) { Remove(d, pointer); };
}

// Fallback settings for the shadow cases. A check that finds Length 2, Blur 4 or MaxLights 7 shows
// that the value came from here and not from the document.
GraphicsSettings ShadowBase() {
    GraphicsSettings base;
    base.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    base.Effects.DirectionalShadows.ContactShadows.Length = 2;
    base.Effects.DirectionalShadows.ContactShadows.Blur = 4.0f;
    base.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    base.Effects.PointShadows.MaxLights = 7;
    return base;
}

TEST(GraphicsSettingsDocumentEffects, SurfaceLightingAndShadows) {
    // Ends with a slash so that a member name can be appended directly. Cases that edit the whole
    // object spell the path out without it.
    const std::string shadows = "/Effects/DirectionalShadows/";
    // The first two rows differ on purpose. An absent SurfaceLighting gives Native without an
    // issue, although the base says PerPixelPBR, while the invalid value 2 is reported and takes
    // the base value.
    RunCases({
        {"SurfaceLighting absent", Without("/Effects/SurfaceLighting"), {},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.SurfaceLighting, SurfaceLightingMode::Native); },
         ShadowBase()},
        {"SurfaceLighting 2", At("/Effects/SurfaceLighting", 2), {{"Graphics.Effects.SurfaceLighting", kInvalid}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.SurfaceLighting, SurfaceLightingMode::PerPixelPBR); },
         ShadowBase()},
        {"v2 shadows ignored",
         Both(At("/SchemaVersion", 2),
              At("/Effects/DirectionalShadows",
                 {{"Mode", "VirtualShadowMaps"}, {"Resolution", 4096}, {"PcfRadius", 2}, {"Strength", 3}})),
         {},
         [](const auto& r) {
             // At version 2 neither source of shadow values counts. The document stores
             // VirtualShadowMaps, 4096, radius 2 and strength 3, the base has Length 2 and Blur 4,
             // and yet the result is Off, 2048, 1, 0.8, 1 and 1.
             const DirectionalShadowSettings& s = r.Settings.Effects.DirectionalShadows;
             EXPECT_EQ(s.Mode, DirectionalShadowMode::Off);
             EXPECT_EQ(s.Resolution, 2048u);
             EXPECT_EQ(s.Strength, 0.8f);
             EXPECT_EQ(s.PcfRadius, 1u);
             EXPECT_EQ(s.ContactShadows.Length, 1u);
             EXPECT_EQ(s.ContactShadows.Blur, 1.0f);
         },
         ShadowBase()},
        {"v11 Resolution 1024",
         Both(At("/SchemaVersion", 11), Both(At(shadows + "Resolution", 1024), At(shadows + "MaximumDistance", 3000))),
         {},
         [](const auto& r) {
             // A version 11 document with 1024 comes back as 2048, and its distance of 3000 as
             // 65536, with no issue but with Changed set. The next row shows that 4096 at the same
             // version is kept.
             EXPECT_EQ(r.Settings.Effects.DirectionalShadows.Resolution, 2048u);
             EXPECT_EQ(r.Settings.Effects.DirectionalShadows.MaximumDistance, 65536.0f);
             EXPECT_TRUE(r.Changed);
         }},
        {"v11 Resolution 4096", Both(At("/SchemaVersion", 11), At(shadows + "Resolution", 4096)), {},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.DirectionalShadows.Resolution, 4096u); }},
        {"SingleCascade",
         Both(At(shadows + "Mode", "SingleCascade"),
              Both(At(shadows + "Resolution", 1024), At(shadows + "MaximumDistance", 300))),
         {},
         [](const auto& r) {
             // SingleCascade is still accepted as a stored name and read as VirtualShadowMaps
             // without an issue. Resolution 1024 becomes 2048 and distance 300 becomes 65536. The
             // row after this one stores singleCascade, which is reported as unknown, so the match
             // is case-sensitive.
             const DirectionalShadowSettings& s = r.Settings.Effects.DirectionalShadows;
             EXPECT_EQ(s.Mode, DirectionalShadowMode::VirtualShadowMaps);
             EXPECT_EQ(s.Resolution, 2048u);
             EXPECT_EQ(s.MaximumDistance, 65536.0f);
             EXPECT_TRUE(r.Changed);
             // Saving must write the new name, so that the old one disappears from the document
             // after one load and save.
             EXPECT_EQ(SerializeGraphicsSettings(r.Settings)["Effects"]["DirectionalShadows"]["Mode"],
                       "VirtualShadowMaps");
         }},
        {"singlecascade", At(shadows + "Mode", "singleCascade"), {{"Graphics.Effects.DirectionalShadows.Mode", kUnknown}}},
        {"ContactShadows = true", At(shadows + "ContactShadows", true),
         {{"Graphics.Effects.DirectionalShadows.ContactShadows.*", "non-object value restored from defaults"}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.DirectionalShadows.ContactShadows.Length, 2u); },
         ShadowBase()},
        {"ContactShadows absent", Without(shadows + "ContactShadows"), {},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.DirectionalShadows.ContactShadows.Blur, 4.0f); },
         ShadowBase()},
        {"Length 300", At(shadows + "ContactShadows/Length", 300),
         {{"Graphics.Effects.DirectionalShadows.ContactShadows.Length", kInvalid}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.DirectionalShadows.ContactShadows.Length, 2u); },
         ShadowBase()},
        {"DirectionalShadows missing at v11", Both(At("/SchemaVersion", 11), Without("/Effects/DirectionalShadows")),
         {{"Graphics.Effects.DirectionalShadows", "missing object restored from defaults"}},
         [](const auto& r) {
             // At version 11 a missing object is reported and filled from the base, unlike at
             // version 2, where the base is ignored. The smaller parts vary: absent ContactShadows
             // or NormalBias and a string in place of PointShadows raise no issue, while an absent
             // PointShadows.MaxLights does.
             EXPECT_EQ(r.Settings.Effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps);
         },
         ShadowBase()},
        {"NormalBias absent", Without(shadows + "NormalBias"), {}},
        {"PointShadows as a string", At("/Effects/PointShadows", "CubeMaps"), {},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.PointShadows.MaxLights, 7u); }, ShadowBase()},
        {"PointShadows.MaxLights absent", Without("/Effects/PointShadows/MaxLights"),
         {{"Graphics.Effects.PointShadows.MaxLights", kMissing}}},
    });
}

// Fallback settings for the global illumination cases. Only GlobalIllumination members are
// changed, so a result equal to plain defaults proves that this base was not used.
GraphicsSettings GiBase() {
    GraphicsSettings base;
    base.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
    base.Effects.GlobalIllumination.SkyLight = 3.0f;
    base.Effects.GlobalIllumination.Specular = true;
    base.Effects.GlobalIllumination.ScreenSpace.WorkScale = GlobalIlluminationResolution::Half;
    base.Effects.GlobalIllumination.ScreenSpace.Sections = 3;
    return base;
}

TEST(GraphicsSettingsDocumentEffects, GlobalIllumination) {
    const std::string gi = "/Effects/GlobalIllumination/";
    // Used when the whole GlobalIllumination object is missing or has the wrong type. The result
    // must equal a default GraphicsSettings and not GiBase, with no issue but with Changed set.
    // Comparing the serialised forms covers all stored settings in one assertion.
    const auto defaults = [](const auto& r) {
        EXPECT_EQ(SerializeGraphicsSettings(r.Settings), SerializeGraphicsSettings(GraphicsSettings{}));
        EXPECT_TRUE(r.Changed);
    };
    // The level at which data is missing decides the fallback. Without GlobalIllumination the
    // built-in defaults apply, but without the whole Effects object the base is used, so SkyLight
    // stays 3, and the loss is reported.
    RunCases({
        {"GlobalIllumination missing", Without("/Effects/GlobalIllumination"), {}, defaults, GiBase()},
        {"GlobalIllumination a number", At("/Effects/GlobalIllumination", 3), {}, defaults, GiBase()},
        {"GlobalIllumination an array", At("/Effects/GlobalIllumination", json::array()), {}, defaults, GiBase()},
        {"Effects missing", Without("/Effects"), {{"Graphics.Effects", "missing object restored from defaults"}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.GlobalIllumination.SkyLight, 3.0f); }, GiBase()},
        {"Mode screenspacegi", At(gi + "Mode", "screenSpaceGI"), {{"Graphics.Effects.GlobalIllumination.Mode", kUnknown}},
         [](const auto& r) {
             // The stored screenSpaceGI differs from a known name only in case, if at all, and
             // counts as unknown, so the mode of the base stays.
             EXPECT_EQ(r.Settings.Effects.GlobalIllumination.Mode, GlobalIlluminationMode::BrixelizerGI);
         },
         GiBase()},
        {"optional members absent",
         Both(Without(gi + "Specular"), Both(Without(gi + "SkyLight"), Without(gi + "ScreenSpace/WorkScale"))), {},
         [](const auto& r) {
             // These three members may be absent without an issue. They take the base values, and
             // Changed still tells the caller that the document differs from the settings.
             // DiffuseIntensity, tested further down, is reported when absent.
             const GlobalIlluminationSettings& g = r.Settings.Effects.GlobalIllumination;
             EXPECT_TRUE(g.Specular);
             EXPECT_EQ(g.SkyLight, 3.0f);
             EXPECT_EQ(g.ScreenSpace.WorkScale, GlobalIlluminationResolution::Half);
             EXPECT_TRUE(r.Changed);
         },
         GiBase()},
        {"BounceStrength", At(gi + "BounceStrength", 2), {},
         [](const auto& r) {
             // A stored BounceStrength is dropped without an issue. Changed is set because saving
             // again would produce a document without that key.
             EXPECT_TRUE(r.Changed);
             EXPECT_FALSE(
                 SerializeGraphicsSettings(r.Settings)["Effects"]["GlobalIllumination"].contains("BounceStrength"));
         }},
        {"DiffuseIntensity absent", Without(gi + "DiffuseIntensity"),
         {{"Graphics.Effects.GlobalIllumination.DiffuseIntensity", kMissing}}},
        {"Sections 300", At(gi + "ScreenSpace/Sections", 300),
         {{"Graphics.Effects.GlobalIllumination.ScreenSpace.Sections", kInvalid}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.GlobalIllumination.ScreenSpace.Sections, 3u); }, GiBase()},
        {"Sections 2.5", At(gi + "ScreenSpace/Sections", 2.5),
         {{"Graphics.Effects.GlobalIllumination.ScreenSpace.Sections", kInvalid}}},
        {"RadialCandidates 12 is read as it is", At(gi + "ScreenSpace/RadialCandidates", 12), {},
         [](const auto& r) {
             // The reader keeps 12 and sees no change. Snapping belongs to normalisation, where
             // the next test expects 8 for the same stored value.
             EXPECT_EQ(r.Settings.Effects.GlobalIllumination.ScreenSpace.RadialCandidates, 12u);
             EXPECT_FALSE(r.Changed);
         }},
        {"ScreenSpace missing", Without(gi + "ScreenSpace"), {},
         [](const auto& r) {
             // A missing ScreenSpace object falls back to the base without an issue, whereas a
             // missing GlobalIllumination around it goes to the built-in defaults.
             EXPECT_EQ(r.Settings.Effects.GlobalIllumination.ScreenSpace.Sections, 3u);
             EXPECT_TRUE(r.Changed);
         },
         GiBase()},
    });
}

// Normalisation clamps what the reader accepted; every other capability is available.
TEST(GraphicsSettingsDocumentEffects, NormalisationSnapsScreenSpaceValues) {
    // Each row holds the key, the stored value and the value expected after normalisation. A value
    // halfway between two steps goes to the lower one: 12 lies between 8 and 16 and gives 8, and
    // 96 gives 64, while 97 is nearer to 128. Values beyond the ends are clamped, such as 200 to
    // 32 and Sections 0 to 1.
    const std::vector<std::tuple<std::string, int, int>> rows{
        {"RadialCandidates", 12, 8}, {"RadialCandidates", 18, 16}, {"RadialCandidates", 22, 20},
        {"RadialCandidates", 28, 24}, {"RadialCandidates", 200, 32}, {"Sectors", 48, 32},
        {"Sectors", 96, 64},          {"Sectors", 97, 128},          {"Sections", 0, 1},
        {"Sections", 9, 4},           {"FilterLevels", 7, 4}};
    for (const auto& [key, stored, expected] : rows) {
        // All rows share one assertion, so the trace is what names the failing key and stored
        // value.
        SCOPED_TRACE(key + " " + std::to_string(stored));
        // Built anew for each row, so that a value stored by an earlier row cannot affect a later
        // one.
        json document = DefaultDocument();
        document["Preset"] = "Custom";
        document["Effects"]["GlobalIllumination"]["ScreenSpace"][key] = stored;
        const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(document, {});
        // Reading the result back as JSON lets the key string from the row select the member, so
        // no accessor per setting is needed.
        EXPECT_EQ(SerializeGraphicsSettings(result.Settings)["Effects"]["GlobalIllumination"]["ScreenSpace"][key],
                  expected);
    }
}

// Covers the version boundary for DetailRadius and the fallbacks for ambient occlusion, where a
// missing AO object is reported but a missing Mxao object inside it is not.
TEST(GraphicsSettingsDocumentEffects, AmbientOcclusion) {
    GraphicsSettings base;
    base.Effects.AO.Radius = 9.0f;
    base.Effects.AO.Mode = AmbientOcclusionMode::CACAO;
    base.Effects.AO.TextureRelief = AmbientOcclusionRelief::Medium;
    base.Effects.AO.Mxao.Temporal = true;
    // The first two rows store the same Radius 2 and DetailRadius 0.9. At version 12 the stored
    // 0.9 gives way to 0.5, and at version 13 it is kept, so the change of meaning lies exactly
    // between the two.
    RunCases({
        {"v12 DetailRadius derived",
         Both(At("/SchemaVersion", 12), Both(At("/Effects/AO/Radius", 2), At("/Effects/AO/DetailRadius", 0.9))), {},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.AO.DetailRadius, 0.5f); }},
        {"v13 DetailRadius kept",
         Both(At("/SchemaVersion", 13), Both(At("/Effects/AO/Radius", 2), At("/Effects/AO/DetailRadius", 0.9))), {},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.AO.DetailRadius, 0.9f); }},
        {"AO missing", Without("/Effects/AO"), {{"Graphics.Effects.AO", "missing object restored from defaults"}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.AO.Radius, 9.0f); }, base},
        {"Mxao missing", Without("/Effects/AO/Mxao"), {},
         [](const auto& r) {
             // Temporal is true in the base, so finding it here shows that the whole Mxao object
             // was taken from there. Single members differ again: an absent Normals only sets
             // Changed, while an absent Quality is reported.
             EXPECT_TRUE(r.Settings.Effects.AO.Mxao.Temporal);
             EXPECT_TRUE(r.Changed);
         },
         base},
        {"Mode 3", At("/Effects/AO/Mode", 3), {{"Graphics.Effects.AO.Mode", kInvalid}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.AO.Mode, AmbientOcclusionMode::CACAO); }, base},
        {"TextureRelief strong", At("/Effects/AO/TextureRelief", "strong"),
         {{"Graphics.Effects.AO.TextureRelief", kUnknown}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.AO.TextureRelief, AmbientOcclusionRelief::Medium); }, base},
        {"Mxao.Normals absent", Without("/Effects/AO/Mxao/Normals"), {},
         [](const auto& r) { EXPECT_TRUE(r.Changed); }},
        {"Mxao.Quality absent", Without("/Effects/AO/Mxao/Quality"), {{"Graphics.Effects.AO.Mxao.Quality", kMissing}}},
        {"MxaoDebugView is not stored", At("/Effects/AO/MxaoDebugView", 5), {},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.AO.MxaoDebugView, 0u); }},
    });
}

TEST(GraphicsSettingsDocumentEffects, Reflections) {
    GraphicsSettings base;
    // Three default rules make the fallback visible by size. A missing list gives 3, while a
    // stored empty list or null is a real choice and gives 0.
    base.Effects.Reflections.Materials.resize(3);
    base.Effects.Reflections.MaxSteps = 9;
    const std::string prefix = "Graphics.Effects.Reflections.Materials";
    // A complete rule that serves as a template. The cases below copy it and damage one member, so
    // an issue can only come from that member.
    const json rule = {{"RuleId", 1},
                       {"Target", {{"ContentHash", "00000000000000ff"}, {"Width", 8}, {"Height", 8}, {"MapperSlotMask", 1}}},
                       {"Profile", "Metal"},
                       {"Reflectivity", 0.5},
                       {"Roughness", 0.5}};
    json many = json::array();
    // The first ten of the 300 elements are plain numbers and the other 290 are copies of the
    // rule.
    for (int i = 0; i < 300; ++i) many.push_back(i < 10 ? json(i) : rule);
    std::vector<Issue> manyIssues;
    // Each discarded element is reported under its own index, from [0] to [9].
    for (int i = 0; i < 10; ++i) manyIssues.push_back({prefix + "[" + std::to_string(i) + "]", "non-object rule discarded"});
    // The limit applies to the stored elements before bad ones are discarded: 300 is cut to 256,
    // and removing the ten numbers leaves 246. Filtering first would leave 256.
    manyIssues.push_back({prefix, "reflection rules truncated to 256 entries"});
    json metal = rule;
    metal.erase("Reflectivity");
    json noTarget = rule;
    noTarget.erase("Target");
    // Three ways to store a hash: upper case with a 0X prefix, short without padding, and a plain
    // number.
    json hashes = json::array({rule, rule, rule});
    hashes[0]["Target"]["ContentHash"] = "0X00000000ABCDEF12";
    hashes[1]["Target"]["ContentHash"] = "abcdef12";
    hashes[2]["Target"]["ContentHash"] = 255;
    RunCases({
        {"Materials []", At("/Effects/Reflections/Materials", json::array()), {},
         [](const auto& r) { EXPECT_TRUE(r.Settings.Effects.Reflections.Materials.empty()); }, base},
        // How the configuration file stores an empty list.
        {"Materials null", At("/Effects/Reflections/Materials", nullptr), {},
         [](const auto& r) { EXPECT_TRUE(r.Settings.Effects.Reflections.Materials.empty()); }, base},
        {"Materials missing", Without("/Effects/Reflections/Materials"),
         {{prefix, "missing or invalid materials array restored from defaults"}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.Reflections.Materials.size(), 3u); }, base},
        {"300 elements, ten numbers", At("/Effects/Reflections/Materials", many), manyIssues,
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.Reflections.Materials.size(), 246u); }},
        {"rule without Target", At("/Effects/Reflections/Materials", json::array({noTarget})),
         {{prefix + "[0].Target", "missing object restored from defaults"}},
         [](const auto& r) {
             // The rule survives without its Target and keeps its own Profile. Only the Target is
             // replaced by defaults, which shows in mask 7, since the template stores 1.
             const ReflectionMaterialRule& m = r.Settings.Effects.Reflections.Materials.at(0);
             EXPECT_EQ(m.Target.ContentHash, 0u);
             EXPECT_EQ(m.Target.Width, 0u);
             EXPECT_EQ(m.Target.MapperSlotMask, 7u);
             EXPECT_EQ(m.Profile, ReflectionMaterialProfile::Metal);
         }},
        {"hash spellings", At("/Effects/Reflections/Materials", hashes), {},
         [](const auto& r) {
             // The first two spellings must give the same number, so prefix, letter case and
             // leading zeros do not matter.
             const auto& m = r.Settings.Effects.Reflections.Materials;
             EXPECT_EQ(m.at(0).Target.ContentHash, 0xabcdef12u);
             EXPECT_EQ(m.at(1).Target.ContentHash, 0xabcdef12u);
             EXPECT_EQ(m.at(2).Target.ContentHash, 255u);
             // Changed is set without an issue, because saving writes the hash in one fixed form:
             // 255 becomes sixteen lower-case hex digits.
             EXPECT_TRUE(r.Changed);
             EXPECT_EQ(SerializeGraphicsSettings(r.Settings)["Effects"]["Reflections"]["Materials"][2]["Target"]
                                                         ["ContentHash"],
                       "00000000000000ff");
         }},
        {"Metal without Reflectivity", At("/Effects/Reflections/Materials", json::array({metal})),
         {{prefix + "[0].Reflectivity", kMissing}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.Reflections.Materials.at(0).Reflectivity, 0.78f); }},
        {"MaxSteps absent", Without("/Effects/Reflections/MaxSteps"),
         {{"Graphics.Effects.Reflections.MaxSteps", kMissing}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.Reflections.MaxSteps, 9u); }, base},
        {"Reflections a string", At("/Effects/Reflections", "HiZ"),
         {{"Graphics.Effects.Reflections", "non-object value restored from defaults"}}},
    });
}

// Checks what normalisation does to rules that the reader accepts: ids are made unique and
// non-zero, and masks and numbers are brought into range.
TEST(GraphicsSettingsDocumentEffects, ReflectionRulesAfterNormalisation) {
    json document = DefaultDocument();
    document["Preset"] = "Custom";
    json rules = json::array();
    // Pairs of id and mask. The second 5 is a duplicate and becomes 6, and the 0 becomes 7. The
    // rules have the same target apart from the mask, and none of them is merged or dropped.
    for (const auto& [id, mask] : std::vector<std::pair<int, int>>{{5, 8}, {5, 12}, {0, 3}}) {
        rules.push_back({{"RuleId", id},
                         {"Target", {{"ContentHash", "1"}, {"Width", 0}, {"Height", 0}, {"MapperSlotMask", mask}}},
                         {"Profile", "Water"},
                         {"Reflectivity", 0.5},
                         {"Roughness", 0.5}});
    }
    document["Effects"]["Reflections"]["Materials"] = rules;
    document["Effects"]["Reflections"]["MaxSteps"] = 3;
    document["Effects"]["Reflections"]["RoughnessBias"] = -1;
    const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(document, {});
    const auto& m = result.Settings.Effects.Reflections.Materials;
    // Stops the test on a wrong size, because the lines below index the list directly.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].RuleId, 5u);
    EXPECT_EQ(m[1].RuleId, 6u);
    EXPECT_EQ(m[2].RuleId, 7u);
    // Only the lowest three mask bits count. Mask 8 has none of them and becomes 7, which is all
    // three, while 12 keeps its bit 4.
    EXPECT_EQ(m[0].Target.MapperSlotMask, 7u);
    EXPECT_EQ(m[1].Target.MapperSlotMask, 4u);
    // Both numbers are clamped to their lower limits: MaxSteps from 3 to 8 and RoughnessBias from
    // -1 to -0.5.
    EXPECT_EQ(result.Settings.Effects.Reflections.MaxSteps, 8u);
    EXPECT_EQ(result.Settings.Effects.Reflections.RoughnessBias, -0.5f);
}

TEST(GraphicsSettingsDocumentEffects, Toon) {
    GraphicsSettings base;
    // Six different levels, so a partly overwritten array could not pass for the restored one.
    base.Effects.Toon.LightBandLevels = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    base.Effects.Toon.CustomLightBands = true;
    base.Effects.Toon.Mode = ToonMode::PicaMaterial;
    // The array is accepted or rejected as a whole. With one string among five zeros, the valid
    // zeros are dropped too and all six base levels stay.
    const auto levelsKept = [](const auto& r) {
        // The extra parentheses keep the commas of the array type and its braces from splitting
        // the macro arguments.
        EXPECT_EQ(r.Settings.Effects.Toon.LightBandLevels,
                  (std::array<float, 6>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    };
    // Besides the level arrays, the rows show that names are case-sensitive, that a two-element
    // RimTint is rejected, and that true is not accepted as a number for OutlineOpacity.
    RunCases({
        {"v1 with three bands",
         Both(At("/SchemaVersion", 1),
              Both(At("/Effects/Toon/LightBands", 3), At("/Effects/Toon/LightBandLevels", json::array({1, 1, 1, 1, 1, 1})))),
         {},
         [](const auto& r) {
             const ToonSettings& t = r.Settings.Effects.Toon;
             // At version 1 the levels follow from LightBands, and the stored array of ones is
             // ignored. Three bands give 0, 0.5 and 1, and the unused places are filled with 1.
             EXPECT_EQ(t.LightBandLevels, (std::array<float, 6>{0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f}));
             // Each threshold is the midpoint of two neighbouring levels: 0 and 0.5 give 0.25, 0.5
             // and 1 give 0.75, and the filled places give 1.
             EXPECT_EQ(t.LightBandThresholds, (std::array<float, 5>{0.25f, 0.75f, 1.0f, 1.0f, 1.0f}));
             // The base has this set to true, so false shows that the version 1 path sets it and
             // does not fall back.
             EXPECT_FALSE(t.CustomLightBands);
         },
         base},
        {"five levels", At("/Effects/Toon/LightBandLevels", json::array({0, 0, 0, 0, 0})),
         {{"Graphics.Effects.Toon.LightBandLevels", "invalid color array restored from defaults"}}, levelsKept, base},
        {"a string level", At("/Effects/Toon/LightBandLevels", json::array({0, 0, 0, "0", 0, 0})),
         {{"Graphics.Effects.Toon.LightBandLevels", "invalid color component restored from defaults"}}, levelsKept,
         base},
        {"Toon missing", Without("/Effects/Toon"), {{"Graphics.Effects.Toon", "missing object restored from defaults"}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.Toon.Mode, ToonMode::PicaMaterial); }, base},
        {"Mode picamaterial", At("/Effects/Toon/Mode", "picaMaterial"), {{"Graphics.Effects.Toon.Mode", kUnknown}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Effects.Toon.Mode, ToonMode::PicaMaterial); }, base},
        {"CustomLightBands absent", Without("/Effects/Toon/CustomLightBands"),
         {{"Graphics.Effects.Toon.CustomLightBands", kMissing}}},
        {"RimTint [1, 2]", At("/Effects/Toon/RimTint", json::array({1, 2})),
         {{"Graphics.Effects.Toon.RimTint", "invalid color array restored from defaults"}}},
        {"OutlineOpacity true", At("/Effects/Toon/OutlineOpacity", true), {{"Graphics.Effects.Toon.OutlineOpacity", kInvalid}}},
    });
}

}  // namespace
}  // namespace Fast::Tavro::DocumentTest
