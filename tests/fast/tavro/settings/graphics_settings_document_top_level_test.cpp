/*
 * Feeds single edits of a settings document to the reader and checks the issues, the resulting
 * value and the Changed flag. Most cases live in one table handed to RunCases, and many read over
 * OddBase, whose unusual values reveal whether a member came from the document, from the base or
 * from a fixed default. The table covers wrong types, number limits, unknown names, missing
 * members and the schema versions around which texture packs changed. Two further tests look at
 * the writer: enum numbers without a name, and the exact text of a float.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document_test_support.h"

namespace Fast::Tavro::DocumentTest {
namespace {

// A base whose values are easy to recognise when a rejected or absent member falls back to them,
// such as a width of 1111.
GraphicsSettings OddBase() {
    GraphicsSettings base;
    base.Output.Width = 1111;
    base.Window.Mode = GraphicsWindowMode::ExclusiveFullscreen;
    base.RenderScale = 0.75f;
    base.AA.MsaaSamples = 8;
    base.AA.Upscaler.DlssModel = DlssModel::CNN;
    base.Presentation.VSync = false;
    // Filled by position: AdaptiveTextureMemory is false and the other two switches are true,
    // followed by the load and dump directories. Reordering the struct's members would change what
    // the cases below rely on.
    base.TexturePacks.Razizi = {false, true, true, "load/here", "dump/here"};
    return base;
}

TEST(GraphicsSettingsDocumentTopLevel, EdgeCases) {
    // Builds an edit that sets the schema version. The number is captured by value because the
    // returned function outlives the call.
    const auto version = [](unsigned v) { return [v](json& d) { d["SchemaVersion"] = v; }; };
    // A row holds a label, an edit, the expected issues and, where needed, a check and a base.
    // Integers are strict: 1280.0, "1280", -1 and 4294967296, one past 32 bits, are refused and
    // the base's 1111 stays. MsaaSamples takes 255 but not 256, and 255 stays as it is because
    // nothing is normalised here. A float does accept the integer 2, but not 1e39, which is beyond
    // the float range of about 3.4e38.
    RunCases({
        {"Output.Width 1280.0", [](json& d) { d["Output"]["Width"] = 1280.0; }, {{"Graphics.Output.Width", kInvalid}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Output.Width, 1111u); }, OddBase()},
        {"Output.Width \"1280\"", [](json& d) { d["Output"]["Width"] = "1280"; }, {{"Graphics.Output.Width", kInvalid}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Output.Width, 1111u); }, OddBase()},
        {"Output.Width -1", [](json& d) { d["Output"]["Width"] = -1; }, {{"Graphics.Output.Width", kInvalid}}},
        {"Output.Width 4294967296", [](json& d) { d["Output"]["Width"] = 4294967296ull; },
         {{"Graphics.Output.Width", kInvalid}}},
        {"MsaaSamples 255", [](json& d) { d["AA"]["MsaaSamples"] = 255; }, {},
         [](const auto& r) { EXPECT_EQ(r.Settings.AA.MsaaSamples, 255u); }},
        {"MsaaSamples 256", [](json& d) { d["AA"]["MsaaSamples"] = 256; }, {{"Graphics.AA.MsaaSamples", kInvalid}},
         [](const auto& r) { EXPECT_EQ(r.Settings.AA.MsaaSamples, 8u); }, OddBase()},
        {"RenderScale 2", [](json& d) { d["RenderScale"] = 2; }, {},
         [](const auto& r) { EXPECT_EQ(r.Settings.RenderScale, 2.0f); }},
        {"RenderScale 1e39", [](json& d) { d["RenderScale"] = 1e39; }, {{"Graphics.RenderScale", kInvalid}},
         [](const auto& r) { EXPECT_EQ(r.Settings.RenderScale, 0.75f); }, OddBase()},
        {"VSync 1", [](json& d) { d["Presentation"]["VSync"] = 1; }, {{"Graphics.Presentation.VSync", kInvalid}},
         [](const auto& r) { EXPECT_FALSE(r.Settings.Presentation.VSync); }, OddBase()},
        {"borderless", [](json& d) { d["Window"]["Mode"] = "borderless"; }, {{"Graphics.Window.Mode", kUnknown}},
         [](const auto& r) { EXPECT_EQ(r.Settings.Window.Mode, GraphicsWindowMode::ExclusiveFullscreen); },
         OddBase()},
        {"no AA", [](json& d) { d.erase("AA"); }, {{"Graphics.AA", "missing object restored from defaults"}},
         [](const auto& r) { EXPECT_EQ(r.Settings.AA.MsaaSamples, 8u); }, OddBase()},
        {"AA = []", [](json& d) { d["AA"] = json::array(); },
         {{"Graphics.AA", "non-object value restored from defaults"}}},
        {"Fixed60", [](json& d) { d["FrameRate"]["Mode"] = "Fixed60"; }, {},
         [](const auto& r) {
             // The old name is accepted without an issue, but writing uses the current one, so the
             // alias is gone after the next save.
             EXPECT_EQ(r.Settings.FrameRate.Mode, FrameRateMode::Interpolated2x);
             EXPECT_EQ(SerializeGraphicsSettings(r.Settings)["FrameRate"]["Mode"], "Interpolated2x");
         }},
        {"DlssModel absent", [](json& d) { Remove(d, "/AA/Upscaler/DlssModel"); }, {},
         [](const auto& r) {
             // The base's model is kept without an issue, yet the result counts as changed. The
             // absent ExtendedDrawDistance in the next row does not set that flag.
             EXPECT_EQ(r.Settings.AA.Upscaler.DlssModel, DlssModel::CNN);
             EXPECT_TRUE(r.Changed);
         },
         OddBase()},
        {"ExtendedDrawDistance absent", [](json& d) { Remove(d, "/Camera/ExtendedDrawDistance"); }, {},
         [](const auto& r) { EXPECT_FALSE(r.Changed); }},
        {"TexturePacks at v7",
         [&](json& d) {
             // Before version 8 the section is not looked at: even a string in place of the object
             // brings no issue.
             version(7)(d);
             d["TexturePacks"] = "ignored";
         },
         {},
         [](const auto& r) {
             // These are fixed defaults, not the base: OddBase has AdaptiveTextureMemory false and
             // both other switches true.
             const RaziziTexturePackSettings& p = r.Settings.TexturePacks.Razizi;
             EXPECT_TRUE(p.AdaptiveTextureMemory);
             EXPECT_FALSE(p.DumpTextures);
             EXPECT_FALSE(p.LoadCustomTextures);
             EXPECT_EQ(p.LoadDirectory, "");
             EXPECT_EQ(p.DumpDirectory, "");
         },
         OddBase()},
        {"TexturePacks at v8",
         [&](json& d) {
             version(8)(d);
             // At version 8 the switches are read but the directories are not: "a" and "b" are
             // dropped, and the base's "load/here" and "dump/here" do not come back either.
             d["TexturePacks"]["Razizi"] = {{"DumpTextures", true}, {"LoadCustomTextures", true},
                                            {"LoadDirectory", "a"}, {"DumpDirectory", "b"}};
         },
         {},
         [](const auto& r) {
             const RaziziTexturePackSettings& p = r.Settings.TexturePacks.Razizi;
             EXPECT_TRUE(p.DumpTextures);
             EXPECT_TRUE(p.LoadCustomTextures);
             EXPECT_FALSE(p.AdaptiveTextureMemory) << "absent: the base value";
             EXPECT_EQ(p.LoadDirectory, "");
             EXPECT_EQ(p.DumpDirectory, "");
         },
         OddBase()},
        {"TexturePacks at v9",
         [&](json& d) {
             version(9)(d);
             // From version 9 all five members count. LoadCustomTextures and AdaptiveTextureMemory
             // are the opposite of OddBase's values, which proves that the document won.
             d["TexturePacks"]["Razizi"] = {{"DumpTextures", true}, {"LoadCustomTextures", false},
                                            {"AdaptiveTextureMemory", true}, {"LoadDirectory", "a"},
                                            {"DumpDirectory", "b"}};
         },
         {},
         [](const auto& r) {
             const RaziziTexturePackSettings& p = r.Settings.TexturePacks.Razizi;
             EXPECT_TRUE(p.DumpTextures);
             EXPECT_FALSE(p.LoadCustomTextures);
             EXPECT_TRUE(p.AdaptiveTextureMemory);
             EXPECT_EQ(p.LoadDirectory, "a");
             EXPECT_EQ(p.DumpDirectory, "b");
         },
         OddBase()},
        {"TexturePacks missing at v9", [&](json& d) {
             version(9)(d);
             // Unlike at version 7, a missing section is now worth an issue.
             d.erase("TexturePacks");
         },
         {{"Graphics.TexturePacks", "missing object restored from defaults"}}},
        {"Directories missing at v9",
         [&](json& d) {
             version(9)(d);
             // The issue speaks of defaults, but the value restored is the one in the base passed
             // to the reader, here "load/here".
             Remove(d, "/TexturePacks/Razizi/LoadDirectory");
         },
         {{"Graphics.TexturePacks.Razizi.LoadDirectory", "missing value restored from defaults"}},
         [](const auto& r) { EXPECT_EQ(r.Settings.TexturePacks.Razizi.LoadDirectory, "load/here"); }, OddBase()},
        {"an unnamed member", [](json& d) { d["AA"]["Sharpening"] = 3; }, {},
         [](const auto& r) {
             // A member the reader does not know brings neither an issue nor a change, and the
             // next write drops it.
             EXPECT_FALSE(r.Changed);
             EXPECT_FALSE(SerializeGraphicsSettings(r.Settings)["AA"].contains("Sharpening"));
         }},
    });
}

TEST(GraphicsSettingsDocumentTopLevel, ValuesOutsideTheirTablesWriteTheFirstName) {
    GraphicsSettings settings;
    // The numbers below have no name in their tables. The writer falls back to a table's first
    // name instead of failing, so quality 9 is written as "Native".
    settings.AA.Upscaler.Quality = static_cast<UpscalerQuality>(9);
    settings.FrameRate.Mode = static_cast<FrameRateMode>(4);
    settings.Preset = static_cast<GraphicsPreset>(200);
    settings.Effects.DirectionalShadows.Mode = static_cast<DirectionalShadowMode>(7);
    // The rule has to exist before its profile can be set.
    settings.Effects.Reflections.Materials.push_back({});
    settings.Effects.Reflections.Materials[0].Profile = static_cast<ReflectionMaterialProfile>(4);
    const json document = SerializeGraphicsSettings(settings);
    EXPECT_EQ(document["AA"]["Upscaler"]["Quality"], "Native");
    EXPECT_EQ(document["FrameRate"]["Mode"], "Original30") << "the alias row does not count";
    EXPECT_EQ(document["Preset"], "Authentic");
    EXPECT_EQ(document["Effects"]["DirectionalShadows"]["Mode"], "Off");
    EXPECT_EQ(document["Effects"]["Reflections"]["Materials"][0]["Profile"], "Water");
    // The odd number does not survive the trip: 9 was written as a name and comes back as that
    // name's value.
    EXPECT_EQ(DeserializeGraphicsSettingsFields(document, {}).Settings.AA.Upscaler.Quality, UpscalerQuality::Native);
}

TEST(GraphicsSettingsDocumentTopLevel, FloatsCarryTheirExactWidenedValue) {
    GraphicsSettings settings;
    settings.AA.TAA.HistoryWeight = 0.9f;
    const json document = SerializeGraphicsSettings(settings);
    // The nearest float to 0.9 is slightly smaller, and widening it to double keeps that
    // difference, so the shortest text for the double is not "0.9". Narrowing it again gives the
    // same float, which the next check relies on.
    EXPECT_EQ(document["AA"]["TAA"]["HistoryWeight"].dump(), "0.8999999761581421");
    EXPECT_EQ(DeserializeGraphicsSettingsFields(document, {}).Settings.AA.TAA.HistoryWeight, 0.9f);
    EXPECT_EQ(json::parse(document.dump()), document);
}

}  // namespace
}  // namespace Fast::Tavro::DocumentTest
