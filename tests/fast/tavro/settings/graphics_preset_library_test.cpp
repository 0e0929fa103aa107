/*
 * Covers a library of named graphics presets from name checks to its JSON block. Save stores the
 * look part of some settings under a trimmed name, Match finds the preset that the current
 * settings show, and Serialize and Deserialize carry the library to and from a document.
 * Host-owned settings, such as window, output and grass sources, are left out of stored presets
 * and taken from the current state when matching. Presets written by a newer version sit in a
 * separate list, preserved, which is written back but not offered by Find. A block that cannot be
 * understood makes the library read-only, with a reason.
 */
#include "fast/tavro/settings/graphics_preset_library.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_presets.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;
using Library = GraphicsPresetLibrary;

// Settings as the reader leaves them, so that a stored preset reads back without a correction.
GraphicsSettings Look(float fov) {
    GraphicsSettings s;
    // Match refuses settings that are not marked Custom, so the mark lets the result serve both as
    // a stored preset and as the current state.
    s.Preset = GraphicsPreset::Custom;
    s.Camera.FovMultiplier = fov;
    return DeserializeGraphicsSettings(SerializeGraphicsSettings(s), GraphicsSettings{}).Settings;
}

// Spaces and tabs at the ends are dropped before the length is checked, so 40 letters with padding
// pass. The limit counts bytes, not characters: 14 signs of three UTF-8 bytes make 42 and are too
// long. Built-in names are refused whatever their case, but only as whole names, so "Customs"
// passes. A single "#" is allowed; only the pair "##" is not.
TEST(GraphicsPresetLibrary, NamesAreCheckedTrimmedInOrder) {
    const struct {
        std::string name;
        GraphicsPresetNameError error;
    } cases[] = {
        {"", GraphicsPresetNameError::Empty},
        {" \t \t", GraphicsPresetNameError::Empty},
        {std::string(41, 'a'), GraphicsPresetNameError::TooLong},
        {std::string(40, 'a'), GraphicsPresetNameError::None},
        {"  " + std::string(40, 'a') + "\t", GraphicsPresetNameError::None},
        {[] { std::string s; for (int i = 0; i < 14; ++i) s += "\xE2\x82\xAC"; return s; }(),
         GraphicsPresetNameError::TooLong},
        {"a##b", GraphicsPresetNameError::InvalidCharacter},
        {"line\nfeed", GraphicsPresetNameError::InvalidCharacter},
        {"del\x7F", GraphicsPresetNameError::InvalidCharacter},
        {"#1", GraphicsPresetNameError::None},
        {" custom ", GraphicsPresetNameError::Reserved},
        {"TOON", GraphicsPresetNameError::Reserved},
        {"Customs", GraphicsPresetNameError::None},
        {"Caf\xC3\xA9", GraphicsPresetNameError::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Library::ValidateName(c.name), c.error) << c.name;
    }
    EXPECT_STREQ(Library::DescribeNameError(GraphicsPresetNameError::None), "");
    EXPECT_STREQ(Library::DescribeNameError(GraphicsPresetNameError::Empty), "Enter a preset name.");
    EXPECT_STREQ(Library::DescribeNameError(GraphicsPresetNameError::TooLong), "The name is longer than 40 characters.");
    EXPECT_STREQ(Library::DescribeNameError(GraphicsPresetNameError::InvalidCharacter),
                 "The name contains a control character or \"##\".");
    EXPECT_STREQ(Library::DescribeNameError(GraphicsPresetNameError::Reserved),
                 "Built-in presets cannot be changed: choose another name.");
    // A value outside the enum still gets a text, so a caller can show the result without checking
    // it first.
    EXPECT_STREQ(Library::DescribeNameError(static_cast<GraphicsPresetNameError>(9)), "Invalid preset name.");
    EXPECT_EQ(Library::NormalizeName(" \tFog \t"), "Fog");
    // Trimming stops at the newline, which is neither space nor tab. The name keeps it, and
    // ValidateName can then reject it as a control character.
    EXPECT_EQ(Library::NormalizeName("\n Fog"), "\n Fog");
}

TEST(GraphicsPresetLibrary, SaveFindAndRemoveCompareNamesWithoutCase) {
    Library library;
    library.Save(" Fog ", Look(1.1f));
    library.Save("Night", Look(1.2f));
    ASSERT_NE(library.Find("FOG"), nullptr);
    EXPECT_EQ(library.Find("FOG")->name, "Fog");
    // Saving under a name that differs only in case replaces the entry where it stands: the count
    // stays 2, index 0 keeps its place, and the new spelling "fog" takes over from "Fog".
    library.Save("fog", Look(1.3f));
    ASSERT_EQ(library.presets.size(), 2u);
    EXPECT_EQ(library.presets[0].name, "fog");
    EXPECT_EQ(library.presets[0].settings.Camera.FovMultiplier, 1.3f);
    EXPECT_EQ(library.Find("nothing"), nullptr);
    EXPECT_FALSE(library.Remove("day"));
    // Remove trims and ignores case as Find does, and returns whether it found something.
    EXPECT_TRUE(library.Remove(" FOG"));
    ASSERT_EQ(library.presets.size(), 1u);
    EXPECT_EQ(library.presets[0].name, "Night");
}

// The host state differs from the defaults in several host-owned settings and in one look setting,
// the field of view. Storing must keep the latter and reset the former; matching must then ignore
// the former.
TEST(GraphicsPresetLibrary, PresetsStoreTheLookAndMatchWhateverTheHostSettings) {
    GraphicsSettings host = Look(1.4f);
    host.Window.Mode = GraphicsWindowMode::Borderless;
    host.Output = {2560, 1440, 120};
    host.Grass.Sources.resize(2);
    host.Effects.Reflections.Materials.resize(1);
    host.TexturePacks.Razizi.LoadDirectory = "/packs";
    Library library;
    library.Save("Wide", host);
    const GraphicsSettings& stored = library.presets[0].settings;
    // 1280 is the default width, not the 2560 of the host, so saving reset the output instead of
    // copying it.
    EXPECT_EQ(stored.Output.Width, 1280u);
    EXPECT_TRUE(stored.Grass.Sources.empty());
    EXPECT_TRUE(stored.TexturePacks.Razizi.LoadDirectory.empty());
    EXPECT_EQ(stored.Camera.FovMultiplier, 1.4f);

    EXPECT_EQ(library.Match(host), &library.presets[0]);
    GraphicsSettings elsewhere = host;
    elsewhere.Window.Mode = GraphicsWindowMode::Windowed;
    elsewhere.Output.Width = 800;
    EXPECT_EQ(library.Match(elsewhere), &library.presets[0]);
    // The values still equal the stored look, but the mark names a built-in preset, and that alone
    // rules out a user preset.
    GraphicsSettings authentic = host;
    authentic.Preset = GraphicsPreset::Authentic;
    EXPECT_EQ(library.Match(authentic), nullptr);
    GraphicsSettings other = host;
    other.Camera.FovMultiplier = 1.5f;
    EXPECT_EQ(library.Match(other), nullptr);

    // Written without any host-owned member; read back with their defaults and no finding.
    const json block = library.Serialize();
    EXPECT_EQ(block.at("SchemaVersion"), 1);
    const json& graphics = block.at("Presets").at(0).at("Graphics");
    // The check walks the shared path list, so a path added to kHostOwnedPaths is covered without
    // touching this test.
    for (const std::string_view path : kHostOwnedPaths) {
        EXPECT_FALSE(graphics.contains(json::json_pointer(std::string(path)))) << path;
    }
    // Only the host-owned members inside the grass block are left out; the block itself stays,
    // because it also holds look settings.
    EXPECT_TRUE(graphics.at("Grass").is_object());
    std::vector<std::string> warnings;
    const Library read = Library::Deserialize(block, &warnings);
    // An empty list shows that the reader does not report the omitted host-owned members as
    // missing, so a freshly saved library loads silently.
    EXPECT_EQ(warnings, std::vector<std::string>{});
    ASSERT_EQ(read.presets.size(), 1u);
    EXPECT_EQ(SerializeGraphicsSettings(read.presets[0].settings), SerializeGraphicsSettings(stored));
}

// The rule as stated: the first preset whose settings, completed with the current host-owned ones
// and marked Custom, write the current document.
const UserGraphicsPreset* ReferenceMatch(const Library& library, const GraphicsSettings& current) {
    // Slow counterpart of Match, used to confirm its answers. The returned pointer refers into the
    // given library, so it is valid only while that library's list is unchanged.
    if (current.Preset != GraphicsPreset::Custom) return nullptr;
    for (const UserGraphicsPreset& preset : library.presets) {
        // The look comes from the first argument and the host-owned part from the second, so a
        // difference that remains in the documents can only be one of look.
        GraphicsSettings candidate = GraphicsSettingsService::KeepHostOwnedSettings(preset.settings, current);
        candidate.Preset = GraphicsPreset::Custom;
        if (SerializeGraphicsSettings(candidate) == SerializeGraphicsSettings(current)) return &preset;
    }
    return nullptr;
}

// Three fields of view give four states each, twelve in total: plain, with other host-owned
// values, with a changed grass wind as well, and finally marked Toon. No preset has 1.3, so its
// states cover the case without a match.
TEST(GraphicsPresetLibrary, MatchAgreesWithTheRuleAsStated) {
    Library library;
    library.Save("One", Look(1.1f));
    library.Save("Two", Look(1.2f));
    library.Save("Again", Look(1.2f));
    std::vector<GraphicsSettings> currents;
    for (const float fov : {1.1f, 1.2f, 1.3f}) {
        GraphicsSettings s = Look(fov);
        currents.push_back(s);
        s.Grass.Sources.resize(40);
        s.Grass.Masks.resize(3);
        // The saved grass preset is host-owned as a whole, so its wind must not affect the match,
        // unlike the wind of the active grass block changed below.
        s.GrassSavedPreset.Wind.Speed = 3.0f;
        s.Effects.Reflections.Materials.resize(5);
        s.TexturePacks.Razizi.DumpDirectory = "/dump";
        s.Presentation.VSync = false;
        currents.push_back(s);
        s.Grass.Wind.Speed = 3.0f;  // a look setting of the grass
        currents.push_back(s);
        s.Preset = GraphicsPreset::Toon;
        currents.push_back(s);
    }
    for (std::size_t i = 0; i < currents.size(); ++i) {
        EXPECT_EQ(library.Match(currents[i]), ReferenceMatch(library, currents[i])) << i;
    }
    // Each field of view adds four states, so index 4 is the plain one for 1.2. Both "Two" and
    // "Again" fit it.
    EXPECT_EQ(library.Match(currents[4]), &library.presets[1]);  // the first of two equal presets
}

// The name is passed on untrimmed and unchecked, so rows can hold names that Save would alter or
// refuse.
json Element(const json& name, json graphics) { return {{"Name", name}, {"Graphics", std::move(graphics)}}; }

// Each row gives a block, the exact warnings in order, the names offered, the number of presets
// preserved and whether the library is frozen. A null block or null list means an empty library
// that can be written, and version 0 is accepted like 1. In the "elements" row one bad entry does
// not stop the rest: the number 5 reads as an empty name, and "later" is a duplicate although the
// "Later" before it was only preserved.
TEST(GraphicsPresetLibrary, BlocksAreReadWithOneWarningPerProblem) {
    const json good = Library{}.Serialize();  // an empty, valid block
    const json look = SerializeGraphicsSettings(PresetPart(Look(1.2f)));
    json newer = look;
    // A version above the supported one makes the reader keep the preset unread. The unknown
    // member and its non-ASCII text let the test below see whether the content survives untouched.
    newer["SchemaVersion"] = 16;
    newer["Future"] = {{"Key", "\xC3\xA9"}};
    const struct {
        const char* name;
        json block;
        std::vector<std::string> warnings;
        std::vector<std::string> names;
        std::size_t preserved;
        bool readOnly;
    } cases[] = {
        {"null", nullptr, {}, {}, 0, false},
        // A block that is there but unreadable is frozen, not read as an empty library.
        {"not an object", json::array(), {"GraphicsPresets is not an object"}, {}, 0, true},
        {"no version", {{"Presets", json::array()}}, {"GraphicsPresets.SchemaVersion is missing"}, {}, 0, true},
        {"version 1.0", {{"SchemaVersion", 1.0}, {"Presets", json::array()}},
         {"GraphicsPresets.SchemaVersion is missing"}, {}, 0, true},
        {"negative version", {{"SchemaVersion", -1}}, {"GraphicsPresets.SchemaVersion is missing"}, {}, 0, true},
        {"version 2", {{"SchemaVersion", 2}, {"Presets", json::array({Element("A", look)})}},
         {"GraphicsPresets: The graphics presets were saved by a newer version of Corvane."}, {}, 0, true},
        {"version 0", {{"SchemaVersion", 0}, {"Presets", json::array({Element("A", look)})}}, {}, {"A"}, 0, false},
        {"null list", {{"SchemaVersion", 1}, {"Presets", nullptr}}, {}, {}, 0, false},
        {"no list", {{"SchemaVersion", 1}}, {"GraphicsPresets.Presets is not a list"}, {}, 0, true},
        {"list of another kind", {{"SchemaVersion", 1}, {"Presets", {{"A", 1}}}},
         {"GraphicsPresets.Presets is not a list"}, {}, 0, true},
        {"elements",
         {{"SchemaVersion", 1},
          {"Presets", json::array({Element("Night", look), Element("night ", look), 5, Element("Toon", look),
                                   Element(" Bad##", look), Element("Empty", json::array()),
                                   json{{"Name", "Bare"}}, Element("Later", newer), Element("later", look)})}},
         {"GraphicsPresets: skipped duplicate preset \"night \"", "GraphicsPresets: skipped preset \"\": Enter a preset name.",
          "GraphicsPresets: skipped preset \"Toon\": Built-in presets cannot be changed: choose another name.",
          "GraphicsPresets: skipped preset \" Bad##\": The name contains a control character or \"##\".",
          "GraphicsPresets: skipped preset \"Empty\": no settings", "GraphicsPresets: skipped preset \"Bare\": no settings",
          "GraphicsPresets: preset \"Later\" was saved by a newer version; kept, not offered",
          "GraphicsPresets: skipped duplicate preset \"later\""},
         {"Night"}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        const Library library = Library::Deserialize(c.block, &warnings);
        EXPECT_EQ(warnings, c.warnings);
        std::vector<std::string> names;
        for (const UserGraphicsPreset& preset : library.presets) names.push_back(preset.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(library.preserved.size(), c.preserved);
        EXPECT_EQ(library.readOnlyReason.empty(), !c.readOnly);
        if (c.readOnly) {
            // The reason is the last warning, with or without its "GraphicsPresets: " prefix; the
            // version 2 row is one without. A read-only row therefore needs at least one warning,
            // since back() on an empty list is undefined.
            EXPECT_TRUE(library.readOnlyReason == c.warnings.back() ||
                        "GraphicsPresets: " + library.readOnlyReason == c.warnings.back());
        }
        // A null sink takes the same path without output.
        EXPECT_EQ(Library::Deserialize(c.block, nullptr).presets.size(), c.names.size());
    }
    // An empty library writes an empty list rather than null, so its own block has the list that
    // the reader asks for.
    EXPECT_EQ(good.at("Presets"), json::array());
}

// Follows presets from a newer version through load, save and removal. Losing or rewriting them
// would destroy settings that the newer version can still read.
TEST(GraphicsPresetLibrary, NewerPresetsAreKeptWrittenBackAndDroppedWhenSavedOver) {
    json newer = SerializeGraphicsSettings(PresetPart(Look(1.2f)));
    newer["SchemaVersion"] = 16;
    newer["Future"] = {{"Key", "\xC3\xA9"}};
    const json block = {{"SchemaVersion", 1},
                        {"Presets", json::array({Element(" Later ", newer), Element("Now", newer)})}};
    Library library = Library::Deserialize(block, nullptr);
    ASSERT_EQ(library.preserved.size(), 2u);
    EXPECT_EQ(library.preserved[0].name, "Later");
    // The preset is held as JSON text. The comparison with dump() works because this json type
    // sorts object keys, so equal content gives equal text.
    EXPECT_EQ(library.preserved[0].graphics, newer.dump());
    EXPECT_EQ(library.Find("Later"), nullptr);
    library.Save("First", Look(1.1f));
    json written = library.Serialize();
    ASSERT_EQ(written.at("Presets").size(), 3u);
    // Usable presets are written before the preserved ones, so "First" leads although it was added
    // last. The preserved name comes back trimmed, as "Later".
    EXPECT_EQ(written.at("Presets").at(0).at("Name"), "First");
    EXPECT_EQ(written.at("Presets").at(1), Element("Later", newer));
    EXPECT_EQ(written.at("Presets").at(2), Element("Now", newer));
    // Saving under the same name, ignoring case, drops the preserved entry; otherwise the written
    // list would hold two presets with one name.
    library.Save("LATER", Look(1.3f));
    ASSERT_EQ(library.preserved.size(), 1u);
    EXPECT_EQ(library.preserved[0].name, "Now");
    // Remove looks only at the usable presets, so a preserved one is neither deleted nor reported
    // as found.
    EXPECT_FALSE(library.Remove("Now"));
    EXPECT_EQ(library.preserved.size(), 1u);
}

// An unreadable value inside a preset does not cost the whole preset: it is still loaded, and the
// warning puts the preset's name before the path of the corrected setting.
TEST(GraphicsPresetLibrary, CorrectionsOfAStoredPresetAreReported) {
    json look = SerializeGraphicsSettings(PresetPart(Look(1.2f)));
    look["AA"]["Mode"] = "NoSuchMode";
    std::vector<std::string> warnings;
    const Library library =
        Library::Deserialize({{"SchemaVersion", 1}, {"Presets", json::array({Element("Odd", look)})}}, &warnings);
    ASSERT_EQ(library.presets.size(), 1u);
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(warnings[0].starts_with("GraphicsPresets \"Odd\" Graphics.AA.Mode: ")) << warnings[0];
}

// Filling works per host-owned path, not member by member below it: Output is present with only a
// width, so no height is added. The null Masks counts as missing. Where a parent is not an object,
// as with Effects set to 4, the value is left alone for the reader to judge, and so is a root that
// is not an object.
TEST(GraphicsPresetLibrary, HostOwnedMembersAreFilledOnlyWhereMissingOrNull) {
    const json defaults = SerializeGraphicsSettings(GraphicsSettings{});
    json document = {{"Output", {{"Width", 3}}}, {"Grass", {{"Masks", nullptr}}}, {"Effects", 4}};
    const json filled = WithHostOwnedDefaults(document);
    EXPECT_EQ(filled.at("Output"), json({{"Width", 3}}));
    EXPECT_EQ(filled.at("Window"), defaults.at("Window"));
    EXPECT_EQ(filled.at("Grass").at("Masks"), defaults.at("Grass").at("Masks"));
    EXPECT_EQ(filled.at("Grass").at("Sources"), defaults.at("Grass").at("Sources"));
    EXPECT_EQ(filled.at("GrassSavedPreset"), defaults.at("GrassSavedPreset"));
    EXPECT_EQ(filled.at("Effects"), 4);
    EXPECT_EQ(WithHostOwnedDefaults(json::array({1})), json::array({1}));
    EXPECT_EQ(WithHostOwnedDefaults(json::object()).at("Effects").at("Reflections").at("Materials"),
              defaults.at("Effects").at("Reflections").at("Materials"));
}

}  // namespace
}  // namespace Fast::Tavro
