/*
 * Checks what loading a settings document does to a set of base settings: which values it
 * replaces, which issues it reports, and how it sets Loaded, Changed, Migrated and
 * PreservedNewerSchema. The input is a fixture file read by name or a small JSON value built in
 * the test, and some tests edit it after parsing. A load gets that JSON together with a base, so a
 * base value must differ from the document's for a check to tell the two apart. Whole settings are
 * compared through their serialized form. The tests share no changing state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document_test_support.h"

namespace Fast::Tavro::DocumentTest {
namespace {

json Fixture(const std::string& name) {
    std::ifstream in(std::string(TAVRO_GRAPHICS_SETTINGS_FIXTURES) + "/" + name + ".json");
    // The function returns a value, so a gtest ASSERT, which returns void, cannot be used here.
    // After a missing file has been reported by name, json::parse throws on the empty input and
    // gtest counts that as a test failure too.
    EXPECT_TRUE(in.good()) << name;
    return json::parse(in);
}

// Settings a load must visibly keep or replace; with every capability available they validate
// to themselves.
GraphicsSettings Base() {
    GraphicsSettings base;
    // Under Authentic a load can reset edited sections to defaults, as the last test shows, and
    // the values set below would then no longer show whether a load kept them.
    base.Preset = GraphicsPreset::Custom;
    // Under Custom, normalisation turns Native into NativePBR. Starting in that form keeps the
    // lighting from being a change of its own in the comparisons.
    base.Effects.SurfaceLighting = SurfaceLightingMode::NativePBR;
    // No check expects 1111 or 777 from a document, so either number in a result means that the
    // size of the base was left alone.
    base.Output.Width = 1111;
    base.Output.Height = 777;
    base.TexturePacks.Razizi.LoadDirectory = "kept/packs";
    base.Effects.DirectionalShadows.Resolution = 4096;
    // Unlike every legacy multisampling value, so that each of them changes it.
    base.AA.Mode = AntiAliasingMode::FXAA;
    return base;
}

// One fixture with its expected outcome. Loaded and Changed are separate because a document can be
// accepted without changing anything, as in the schema_16 row. There is no field for Migrated: the
// loop works it out from Name and Loaded. Check runs last, for what is special to the row.
struct FixtureCase {
    std::string Name;
    std::vector<Issue> Issues;
    bool Loaded;
    bool Changed;
    std::function<void(const GraphicsSettingsLoadResult&)> Check;
};

// The last member of Issue is left to its default here. The schema_16 row sets it to false, and
// that is the one row that is loaded but not changed.
const Issue kMigrated{"Graphics", "legacy Window/CVar settings migrated"};
const Issue kBadVersion{"Graphics.SchemaVersion", "missing or invalid schema version"};
// The fixtures hold no grass blocks.
const Issue kNoGrass{"Graphics.Grass", "missing object restored from defaults"};
const Issue kNoSavedPreset{"Graphics.GrassSavedPreset", "missing object restored from defaults"};

// Shared by the three rows whose schema version cannot be used. Base holds "kept/packs" and 4096,
// so an empty directory and 2048 show that these values no longer come from the base, while the
// width of 1280 shows that a bad version does not stop the load.
void ExpectReadAsVersionZero(const GraphicsSettingsLoadResult& r) {
    EXPECT_FALSE(r.PreservedNewerSchema);
    EXPECT_EQ(r.Settings.TexturePacks.Razizi.LoadDirectory, "");
    EXPECT_EQ(r.Settings.Effects.DirectionalShadows.Resolution, 2048u);
    EXPECT_EQ(r.Settings.Output.Width, 1280u) << "the rest of the document is read";
}

// The issue lists are compared as whole vectors, so an extra, missing or swapped report fails the
// row. To add a fixture, give its reports in the order in which IssuesOf returns them.
TEST(GraphicsSettingsDocumentLoading, Fixtures) {
    const std::vector<FixtureCase> cases{
        {"config", {kNoGrass, kNoSavedPreset}, true, true, [](const auto& r) { EXPECT_EQ(r.Settings.Output.Width, 1280u); }},
        {"graphics_not_object", {{"Graphics", "graphics settings block is not an object"}}, true, true,
         [](const auto& r) {
             // The block offers nothing to read, so size and shadow resolution stay those of the
             // base, although the load still counts as loaded and changed.
             EXPECT_EQ(r.Settings.Output.Width, 1111u);
             EXPECT_EQ(r.Settings.Effects.DirectionalShadows.Resolution, 4096u);
         }},
        {"schema_14", {kNoGrass, kNoSavedPreset}, true, true, [](const auto& r) { EXPECT_EQ(r.Settings.Output.Width, 1280u); }},
        {"schema_16", {{"Graphics.SchemaVersion", "newer schema preserved without loading", false}}, true, false,
         [](const auto& r) {
             // Nothing of a newer document is taken over: the settings stay those of the base and
             // Changed stays false, while Loaded is true.
             EXPECT_TRUE(r.PreservedNewerSchema);
             EXPECT_EQ(r.Settings.Output.Width, 1111u);
             EXPECT_EQ(r.Settings.TexturePacks.Razizi.LoadDirectory, "kept/packs");
         }},
        {"schema_string", {kBadVersion, kNoGrass, kPresetMigrated}, true, true, ExpectReadAsVersionZero},
        {"schema_negative", {kBadVersion, kNoGrass, kPresetMigrated}, true, true, ExpectReadAsVersionZero},
        {"schema_wide", {kBadVersion, kNoGrass, kPresetMigrated}, true, true, ExpectReadAsVersionZero},
        {"one_beyond_limit",
         {kNoGrass,
          kNoSavedPreset,
          {"Graphics", "out-of-range settings normalized"},
          {"Graphics.AA.MsaaSamples", "unsupported sample count reset to 1"}},
         true, true, [](const auto& r) { EXPECT_EQ(r.Settings.AA.MsaaSamples, 1u); }},
        {"legacy_borderless", {kMigrated}, true, true,
         [](const auto& r) {
             EXPECT_EQ(r.Settings.Window.Mode, GraphicsWindowMode::Borderless);
             EXPECT_EQ(r.Settings.Output.Width, 2560u);
             EXPECT_EQ(r.Settings.Output.Height, 1440u);
         }},
        {"legacy_windowed", {kMigrated}, true, true,
         [](const auto& r) {
             EXPECT_EQ(r.Settings.Window.Mode, GraphicsWindowMode::Windowed);
             EXPECT_EQ(r.Settings.Output.Width, 1600u);
             EXPECT_EQ(r.Settings.Output.Height, 900u);
         }},
        {"legacy_1080", {kMigrated}, true, true,
         [](const auto& r) {
             EXPECT_EQ(r.Settings.Output.Width, 1920u);
             EXPECT_EQ(r.Settings.Output.Height, 1080u);
         }},
        {"legacy_4x3", {kMigrated}, true, true,
         [](const auto& r) {
             // 1080 lines at 4:3 give 1080 * 4 / 3 = 1440 columns, where the row above gets 1920
             // for the same height.
             EXPECT_EQ(r.Settings.Output.Width, 1440u);
             EXPECT_EQ(r.Settings.Output.Height, 1080u);
         }},
        {"legacy_aspect_y0", {kMigrated}, true, true,
         [](const auto& r) {
             EXPECT_EQ(r.Settings.Output.Width, 1600u) << "the window size instead";
             EXPECT_EQ(r.Settings.Output.Height, 900u);
         }},
        {"legacy_msaa_1", {kMigrated}, true, true,
         [](const auto& r) {
             EXPECT_EQ(r.Settings.AA.MsaaSamples, 1u);
             // One sample means no multisampling, so the mode becomes Off. The base has FXAA,
             // which makes this a visible change.
             EXPECT_EQ(r.Settings.AA.Mode, AntiAliasingMode::Off);
             // Only the multisampling values move; a migration leaves settings alone for which it
             // finds no old key.
             EXPECT_EQ(r.Settings.Output.Width, 1111u);
         }},
        {"legacy_msaa_4", {kMigrated}, true, true,
         [](const auto& r) {
             EXPECT_EQ(r.Settings.AA.MsaaSamples, 4u);
             EXPECT_EQ(r.Settings.AA.Mode, AntiAliasingMode::MSAA);
         }},
        {"legacy_msaa_300", {kMigrated}, true, true,
         [](const auto& r) {
             EXPECT_EQ(r.Settings.AA.MsaaSamples, 2u) << "the second key";
             EXPECT_EQ(r.Settings.AA.Mode, AntiAliasingMode::MSAA);
         }},
        {"legacy_vsync_only", {kMigrated}, true, true,
         [](const auto& r) {
             EXPECT_FALSE(r.Settings.Presentation.VSync);
             // Migrating one value keeps the preset of the base, here Custom, and its size.
             EXPECT_EQ(r.Settings.Preset, GraphicsPreset::Custom);
             EXPECT_EQ(r.Settings.Output.Width, 1111u);
         }},
        {"legacy_nothing", {}, false, false,
         [](const auto& r) {
             EXPECT_FALSE(r.Migrated);
             // The serialized text also covers the settings that no single check names, so a stray
             // change anywhere in it is caught.
             EXPECT_EQ(SerializeGraphicsSettings(r.Settings), SerializeGraphicsSettings(Base()));
         }},
        // The vertical sync key holds the value the settings have: nothing to migrate.
        {"legacy_width_without_height", {}, false, false,
         [](const auto& r) {
             // Half a size is no size: neither number is replaced, so a result cannot mix the
             // width of one source with the height of another.
             EXPECT_EQ(r.Settings.Output.Width, 1111u);
             EXPECT_EQ(r.Settings.Output.Height, 777u);
             EXPECT_TRUE(r.Settings.Presentation.VSync);
         }},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row gets a fresh base, so no row sees what an earlier load did.
        const GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(Fixture(c.Name), Base());
        EXPECT_EQ(IssuesOf(result), c.Issues);
        EXPECT_EQ(result.Loaded, c.Loaded);
        EXPECT_EQ(result.Changed, c.Changed);
        // rfind with start position 0 matches only at the beginning, so this asks whether the name
        // starts with "legacy_". A fixture with that prefix that loads must therefore be a
        // migration, and one without it must not. legacy_nothing has the prefix but is not loaded,
        // so false is expected.
        EXPECT_EQ(result.Migrated, c.Name.rfind("legacy_", 0) == 0 && c.Loaded);
        c.Check(result);
    }
}

// Migrated settings go through the same normalisation as read ones: a value out of range is
// corrected and reported, while a change of form is made silently.
TEST(GraphicsSettingsDocumentLoading, MigrationIsNormalised) {
    GraphicsSettings base = Base();
    base.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    const GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(Fixture("legacy_vsync_only"), base);
    // The physically based form of the lighting model is the same choice: taken without a word.
    EXPECT_EQ(IssuesOf(result), (std::vector<Issue>{kMigrated}));
    EXPECT_EQ(result.Settings.Effects.SurfaceLighting, SurfaceLightingMode::PerPixelPBR);
    // The base still holds PerPixel, so this list also shows that the silent lighting change stays
    // silent when another value is corrected. One correction gives two reports, the general one
    // for the block and one that names the value.
    base.Camera.FovMultiplier = 3.0f;
    EXPECT_EQ(IssuesOf(LoadGraphicsSettingsConfig(Fixture("legacy_vsync_only"), base)),
              (std::vector<Issue>{kMigrated,
                                  {"Graphics", "out-of-range settings normalized"},
                                  {"Graphics.Camera.FovMultiplier", "value 3 out of range replaced by 1.5"}}));
}

// Sizes that do not fit the 32-bit fields are not migrated; a negative pixel count is no count.
TEST(GraphicsSettingsDocumentLoading, MigratedSizesFitTheirFields) {
    json root = Fixture("legacy_1080");
    // A ratio this large gives a width far beyond 4294967295. The expected result is no size at
    // all: unlike with the negative count below, the window size does not step in, and the base
    // keeps its 1111.
    root["CVars"]["gAdvancedResolution"]["AspectRatioX"] = 1e30;
    GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(root, Base());
    EXPECT_EQ(IssuesOf(result), std::vector<Issue>{}) << "no size, nothing else to migrate";
    EXPECT_FALSE(result.Loaded);
    EXPECT_EQ(result.Settings.Output.Width, 1111u);

    root = Fixture("legacy_1080");
    // A negative count is treated as if there were none, so the size comes from the window keys,
    // 1600 by 900.
    root["CVars"]["gAdvancedResolution"]["VerticalPixelCount"] = -1080;
    result = LoadGraphicsSettingsConfig(root, Base());
    EXPECT_EQ(result.Settings.Output.Width, 1600u) << "the window size instead";
    EXPECT_EQ(result.Settings.Output.Height, 900u);

    root = Fixture("legacy_windowed");
    // This is 2 to the power of 32, one more than a 32-bit field holds. Cut down to 32 bits it
    // would be 0, so the range has to be checked before narrowing.
    root["Window"]["Width"] = 4294967296ull;
    GraphicsSettings borderless = Base();
    // The fixture is windowed. A value counts as migrated only where it differs from the base, so
    // the base needs another mode for Migrated to be true without a size.
    borderless.Window.Mode = GraphicsWindowMode::Borderless;
    result = LoadGraphicsSettingsConfig(root, borderless);
    EXPECT_EQ(result.Settings.Output.Width, 1111u) << "a width past 32 bits counts as none";
    EXPECT_TRUE(result.Migrated) << "the window mode still is";
}

// The configuration of a first start as the settings runtime reads it: the launcher has written the
// window keys (windowed, the run's size) before the graphics settings are loaded.
json FirstStartRoot() {
    // The first case below loads this over the default settings and expects nothing to migrate, so
    // the mode and the size of 1280 by 720 have to equal the defaults. Changing a default size
    // means changing it here as well.
    return json::parse(R"json({"Window": {"AudioBackend": "sdl", "Backend": {"Id": 4, "Name": "Vulkan (TAVRO)"},
                                      "Fullscreen": {"Enabled": false}, "Width": 1280, "Height": 720,
                                      "PositionX": 100, "PositionY": 100}})json");
}

TEST(GraphicsSettingsDocumentLoading, OnlyAChangedValueIsReportedAsMigratedOrNormalised) {
    const Issue normalised{"Graphics", "out-of-range settings normalized"};
    // The settings runtime loads over the defaults: the Authentic preset with the title's lighting.
    const GraphicsSettings defaults;
    // Leaving Authentic for Custom takes the title's lighting in its physically based form: normalisation
    // changes that value, which corrects nothing.
    const auto leftAuthentic = [](GraphicsSettings& s) {
        // Cases that migrate something over the defaults expect this step as well as their own
        // value, because the result is no longer plain Authentic.
        s.Preset = GraphicsPreset::Custom;
        s.Effects.SurfaceLighting = SurfaceLightingMode::NativePBR;
    };
    // The edit is applied to a fresh first-start document, and the expected change to a copy of
    // the base. Both sides are then compared in full, so a case lists only what differs.
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        GraphicsSettings base;
        std::vector<Issue> issues;
        std::function<void(GraphicsSettings&)> expected;  // applied to the base; unused when nothing loads
    };
    const std::vector<Case> cases{
        {"a first start", [](json&) {}, defaults, {}, nullptr},
        {"vertical sync as the settings have it", [](json& root) { root["CVars"]["gVsyncEnabled"] = true; },
         defaults, {}, nullptr},
        {"multisampling as the settings have it", [](json& root) { root["CVars"]["gMSAAValue"] = 1; }, defaults, {},
         nullptr},
        {"a stored full screen",
         [](json& root) {
             // The assignment replaces the whole Fullscreen object. Its own width and height are
             // expected in the result, not the 1280 by 720 next to it.
             root["Window"]["Fullscreen"] = {{"Enabled", true}, {"Width", 1920}, {"Height", 1080}};
         },
         defaults, {kMigrated},
         [&](GraphicsSettings& s) {
             leftAuthentic(s);
             s.Window.Mode = GraphicsWindowMode::ExclusiveFullscreen;
             s.Output.Width = 1920;
             s.Output.Height = 1080;
         }},
        {"vertical sync off", [](json& root) { root["CVars"]["gVsyncEnabled"] = false; }, defaults,
         {kMigrated},
         [&](GraphicsSettings& s) {
             leftAuthentic(s);
             s.Presentation.VSync = false;
         }},
        {"a stored full screen beyond the range", [](json& root) {
             root["Window"]["Fullscreen"] = {{"Enabled", true}, {"Width", 100}, {"Height", 1080}};
         },
         defaults, {kMigrated, normalised, {"Graphics.Output.Width", "value 100 out of range replaced by 320"}},
         [&](GraphicsSettings& s) {
             leftAuthentic(s);
             s.Window.Mode = GraphicsWindowMode::ExclusiveFullscreen;
             // The stored 100 is below the smallest width, so it becomes 320, while the height of
             // 1080 is in range and stays. Normalisation works on each number alone and does not
             // keep the ratio.
             s.Output.Width = 320;
             s.Output.Height = 1080;
         }},
        // Over settings that validate to themselves the migrated value is the only change.
        {"another window size over valid settings", [](json& root) { root["Window"]["Width"] = 1600; }, Base(),
         {kMigrated}, [](GraphicsSettings& s) { s.Output = {1600, 720, s.Output.RefreshRate}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json root = FirstStartRoot();
        c.edit(root);
        const GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(root, c.base);
        EXPECT_EQ(IssuesOf(result), c.issues);
        // In this table the reports come only from migrating, so all three flags must be true
        // exactly when something is reported.
        EXPECT_EQ(result.Loaded, !c.issues.empty());
        EXPECT_EQ(result.Changed, !c.issues.empty());
        EXPECT_EQ(result.Migrated, !c.issues.empty());
        GraphicsSettings expected = c.base;
        // An empty std::function tests false, so a case with nullptr expects the base back
        // unchanged.
        if (c.expected) c.expected(expected);
        EXPECT_EQ(SerializeGraphicsSettings(result.Settings), SerializeGraphicsSettings(expected));
    }
}

// The settings runtime starts from the window the launcher opened: a first start at another size keeps
// that size and has nothing to migrate; a layout's own values over it still are.
TEST(GraphicsSettingsDocumentLoading, AFirstStartAtAnotherSizeStartsThereWithNothingToMigrate) {
    // The root is taken by value, so the caller's document stays as it was. Width and height are
    // json rather than numbers so that a case can also store text, as with "900" below.
    const auto sized = [](json root, json width, json height) {
        root["Window"]["Width"] = std::move(width);
        root["Window"]["Height"] = std::move(height);
        return root;
    };
    const json firstStart = sized(FirstStartRoot(), 1600, 900);
    // The window size has to enter the settings before the load. Loaded over plain defaults, 1600
    // by 900 would differ from 1280 by 720 and count as migrated.
    const GraphicsSettings start = WithLaunchWindow(firstStart, GraphicsSettings{});
    GraphicsSettings expected;
    expected.Output = {1600, 900, expected.Output.RefreshRate};
    EXPECT_EQ(SerializeGraphicsSettings(start), SerializeGraphicsSettings(expected));
    const GraphicsSettingsLoadResult first = LoadGraphicsSettingsConfig(firstStart, start);
    EXPECT_TRUE(first.Issues.empty());
    EXPECT_FALSE(first.Loaded);
    EXPECT_FALSE(first.Migrated);

    // Only the vertical sync key differs from the start settings, so it alone makes this a
    // migration, and the size must come through unchanged.
    json layout = firstStart;
    layout["CVars"]["gVsyncEnabled"] = false;
    const GraphicsSettingsLoadResult migrated = LoadGraphicsSettingsConfig(layout, start);
    EXPECT_TRUE(migrated.Migrated);
    EXPECT_EQ(migrated.Settings.Output.Width, 1600u);
    EXPECT_EQ(migrated.Settings.Output.Height, 900u);
    EXPECT_FALSE(migrated.Settings.Presentation.VSync);

    // A size the display cannot take starts in range; keys that hold no windowed size change nothing.
    EXPECT_EQ(WithLaunchWindow(sized(FirstStartRoot(), 100, 900), {}).Output.Width, 320u);
    json fullscreen = firstStart;
    // Only the flag changes; Width and Height still hold 1600 by 900. They are no longer a
    // windowed size, so they must be ignored.
    fullscreen["Window"]["Fullscreen"]["Enabled"] = true;
    // In turn: full screen on, a width of zero, a height stored as text, a root without window
    // keys, and a root that is no object. In all five the settings must come back as Base gives
    // them.
    for (const json& root : {fullscreen, sized(FirstStartRoot(), 0, 900), sized(FirstStartRoot(), 1600, "900"),
                             json::object(), json(nullptr)}) {
        SCOPED_TRACE(root.dump());
        EXPECT_EQ(SerializeGraphicsSettings(WithLaunchWindow(root, Base())), SerializeGraphicsSettings(Base()));
    }
}

TEST(GraphicsSettingsDocumentLoading, ARootThatIsNoObjectHasNothingToMigrate) {
    // The array holds an object with a "Graphics" key, which must not be found one level down.
    // This differs from the graphics_not_object fixture, where the key is in the root with a wrong
    // value and is reported.
    for (const json& root : {json(nullptr), json(5), json::array({json::object({{"Graphics", 1}})})}) {
        const GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(root, Base());
        EXPECT_FALSE(result.Loaded);
        EXPECT_TRUE(result.Issues.empty());
    }
}

TEST(GraphicsSettingsDocumentLoading, SurfaceLightingAbsentThenNormalised) {
    json document = DefaultDocument();
    // The physically based form checked below belongs to Custom; the Authentic defaults keep the
    // title's own lighting.
    document["Preset"] = "Custom";
    Remove(document, "/Effects/SurfaceLighting");
    GraphicsSettings base;
    // The base differs from both expected values, so the results show that an absent key reads as
    // Native and is not filled from the base.
    base.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    // The first call only reads fields and stops before normalisation, so it shows Native. The
    // second does both steps and ends at NativePBR.
    EXPECT_EQ(DeserializeGraphicsSettingsFields(document, base).Settings.Effects.SurfaceLighting,
              SurfaceLightingMode::Native);
    // Native is taken as NativePBR, the same choice: no value is corrected, but the block is rewritten so.
    const GraphicsSettingsLoadResult normalised = DeserializeGraphicsSettings(document, base);
    EXPECT_EQ(normalised.Settings.Effects.SurfaceLighting, SurfaceLightingMode::NativePBR);
    EXPECT_EQ(IssuesOf(normalised), std::vector<Issue>{});
    // Changed can be true with an empty issue list, so a caller that decides about saving must
    // look at the flag and not at the issues.
    EXPECT_TRUE(normalised.Changed);
}

// A document without "Preset" reads as Authentic; the reset of that preset names each edited
// section it replaced, once, and only then.
TEST(GraphicsSettingsDocumentLoading, WithoutAPresetTheAuthenticResetNamesTheEditedSections) {
    struct PresetCase {
        std::string Name;
        json Document;
        GraphicsPreset BasePreset;
        std::string Replaced;  // empty: no note
    };
    // The three documents differ only in "Preset": absent, Custom or Authentic. The note is
    // expected only for the absent one, and only if the base is not Custom.
    const json medium = json::parse(R"({"SchemaVersion": 15, "Grass": {"Quality": "Medium"}})");
    json custom = medium;
    custom["Preset"] = "Custom";
    json authentic = medium;
    authentic["Preset"] = "Authentic";
    // The look row expects its section names in alphabetical order, not in the order of the
    // document, where RenderScale comes first. Output is not reset by the preset, so the row with
    // only a size expects no note.
    const std::vector<PresetCase> cases{
        {"grass", medium, GraphicsPreset::Authentic, "Grass"},
        {"look", json::parse(R"({"SchemaVersion": 15, "RenderScale": 2.0, "Grass": {"Quality": "High"},
                               "Effects": {"AO": {"Mode": "GTAO"}, "Toon": {"Mode": "PostProcessPreview"}}})"),
         GraphicsPreset::Authentic, "Effects.AO, Effects.Toon, Grass, RenderScale"},
        {"machine settings only", json::parse(R"({"SchemaVersion": 15, "Output": {"Width": 1920, "Height": 1080}})"),
         GraphicsPreset::Authentic, ""},
        {"custom", custom, GraphicsPreset::Authentic, ""},
        {"authentic chosen", authentic, GraphicsPreset::Authentic, ""},
        {"over a custom base", medium, GraphicsPreset::Custom, ""},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GraphicsSettings base;
        base.Preset = c.BasePreset;
        const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(c.Document, base);
        std::vector<std::string> notes;
        for (const Issue& issue : IssuesOf(result)) {
            // These short documents leave out most keys, so many reports about missing values
            // arrive as well. Reports for other paths are dropped, and so is the one saying that
            // "Preset" itself is missing.
            if (issue.Path == "Graphics.Preset" && issue.Message != kMissing) notes.push_back(issue.Message);
        }
        if (c.Replaced.empty()) {
            // gtest evaluates the streamed text only if the expectation fails, so front() is not
            // called on an empty vector.
            EXPECT_TRUE(notes.empty()) << notes.front();
            continue;
        }
        // Comparing with a vector of one element also checks that the note appears once.
        EXPECT_EQ(notes, std::vector<std::string>{"read as Authentic, whose reset replaced the edited " + c.Replaced +
                                                  " with defaults; \"Preset\": \"Custom\" keeps them"});
        EXPECT_EQ(result.Settings.Preset, GraphicsPreset::Authentic) << "the preset's rule holds";
        EXPECT_EQ(result.Settings.Grass.Quality, GraphicsSettings{}.Grass.Quality);
    }
    // The same edit under Custom is kept.
    EXPECT_NE(DeserializeGraphicsSettings(custom, GraphicsSettings{}).Settings.Grass.Quality,
              GraphicsSettings{}.Grass.Quality);
}

}  // namespace
}  // namespace Fast::Tavro::DocumentTest
