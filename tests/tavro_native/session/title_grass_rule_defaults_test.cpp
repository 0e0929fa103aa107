/*
 * Checks the title's built-in grass rules as JSON, as seen by a separate Python process, and as
 * merged into a user's graphics settings. The first tests fix the shape of the JSON and the values
 * of selected rules. The last one reads the same document with and without the rules installed, so
 * a difference between the two reads comes from the rules. Installed rules stay in force between
 * calls, which is why that test clears them before and after.
 */
#include "tavro_native/session/title_grass_rule_defaults.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/grass_settings_document.h"
#include "fast/tavro/settings/title_grass_rule_defaults.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using nlohmann::json;

// Returns a pointer into `sources`, good only while that JSON lives unchanged, or null if no rule
// has the id. The callers below dereference it at once, so they must ask for ids that exist.
const json* RuleById(const json& sources, int id) {
    for (const json& rule : sources) {
        if (rule.at("RuleId") == id) return &rule;
    }
    return nullptr;
}

TEST(TavroTitleGrassRuleDefaults, HoldsTheSourcesAndNoMasks) {
    const json defaults = TavroTitleGrassRuleDefaults();
    ASSERT_TRUE(defaults.is_object());
    EXPECT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults.at("Masks"), json::array());
    const json& sources = defaults.at("Sources");
    ASSERT_EQ(sources.size(), 25u);
    // The list is not in id order: rule 7 stands last. Code that needs a certain rule has to
    // search by id or know its index.
    EXPECT_EQ(sources.back().at("RuleId"), 7);

    std::set<int> ids;
    for (const json& rule : sources) ids.insert(rule.at("RuleId").get<int>());
    // 25 distinct ids with a minimum of 1 and a maximum of 25 can only be 1 to 25 without a gap.
    EXPECT_EQ(ids.size(), 25u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 25);

    // The rules that differ from the common values.
    EXPECT_EQ(RuleById(sources, 1)->at("MaximumSlopeDegrees"), 65.0);
    EXPECT_EQ(RuleById(sources, 1)->at("NormalOffset"), -0.15);
    EXPECT_EQ(RuleById(sources, 2)->at("MaximumSlopeDegrees"), 48.0);
    EXPECT_EQ(RuleById(sources, 20)->at("OutputWhite"), 0.566);
    EXPECT_EQ(RuleById(sources, 25)->at("ActiveRects"), json::parse("[[0.5, 0.0, 1.0, 0.5]]"));
    // The key must be present with a null value, since at() throws for a missing key.
    EXPECT_TRUE(RuleById(sources, 24)->at("ActiveRects").is_null());
    EXPECT_EQ(RuleById(sources, 16)->at("Channel"), "Blue");
    EXPECT_EQ(RuleById(sources, 7)->at("Target").at("Rgba8Hash"), "8bbe4b35b0af27a9");
}

TEST(TavroTitleGrassRuleDefaults, RawDocumentIsTheGrassBlock) {
    const json document = TavroTitleGrassRuleDocument();
    ASSERT_EQ(document.size(), 1u);
    const json& grass = document.at("Grass");
    // Sources is the only key here; the empty Masks array appears only in
    // TavroTitleGrassRuleDefaults().
    EXPECT_EQ(grass.size(), 1u);
    EXPECT_EQ(grass.at("Sources"), TavroTitleGrassRuleDefaults().at("Sources"));
}

// The rules as an outside JSON reader sees them.
TEST(TavroTitleGrassRuleDefaults, PythonReadsEveryRule) {
    tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "grass.json";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python opens it.
    std::ofstream(path) << TavroTitleGrassRuleDefaults().dump();
    // A failed assert ends Python with a non-zero status and no line on standard output, so both
    // the status and the text are checked below.
    const std::string script =
        "import json, re, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "s = d['Sources']\n"
        "keys = {'RuleId', 'Channel', 'InputBlack', 'InputWhite', 'Invert', 'ResponseExponent', 'OutputBlack',\n"
        "        'OutputWhite', 'MaximumSlopeDegrees', 'NormalOffset', 'Wrap', 'ActiveRects', 'Target'}\n"
        "assert sorted(d) == ['Masks', 'Sources'] and d['Masks'] == []\n"
        "assert sorted(r['RuleId'] for r in s) == list(range(1, 26)) and s[-1]['RuleId'] == 7\n"
        "for r in s:\n"
        "    t = r['Target']\n"
        "    assert set(r) == keys, r['RuleId']\n"
        "    assert r['Channel'] in ('Green', 'Blue', 'Luminance') and r['Wrap'] == 'Material'\n"
        "    assert t['AssetName'] == '' and t['MapperSlotMask'] == 7 and t['Width'] in (128, 256)\n"
        "    assert re.fullmatch('[0-9a-f]{16}', t['Rgba8Hash']), r['RuleId']\n"
        "print(len(s), len({r['Target']['Rgba8Hash'] for r in s}))\n";
    std::ofstream(dir.Path() / "check.py") << script;
    const std::string command =
        std::string(TAVRO_PYTHON3) + " '" + (dir.Path() / "check.py").string() + "' '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // The line is read before pclose, which ends the stream and yields the exit status. The check
    // on `read` waits until after it, so an early return cannot leave the pipe open.
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(read);
    // The first number counts the rules, the second their distinct hashes, so two rules sharing a
    // hash would print "25 24".
    EXPECT_STREQ(line, "25 25\n");
}

// What a user's document of the previous schema ends with once a run has installed the rules.
TEST(TavroTitleGrassRuleDefaults, AnOlderDocumentTakesThemInBothGrassInstances) {
    Fast::Tavro::GraphicsSettings own;
    own.Grass.Budget.DrawDistance = 1500.0f;
    // Rules of the user's own, in different numbers for the two instances, which the title's rules
    // must replace. The draw distance above must survive.
    own.Grass.Sources.resize(2);
    own.Grass.Masks.resize(1);
    own.GrassSavedPreset.Masks.resize(3);
    json document = Fast::Tavro::SerializeGraphicsSettings(own);
    document["SchemaVersion"] = 14;

    // Without this, rules left installed earlier would also reach the plain read and hide the
    // difference.
    Fast::Tavro::ClearTitleGrassRuleDefaults();
    const Fast::Tavro::GraphicsSettingsLoadResult plain =
        Fast::Tavro::DeserializeGraphicsSettingsFields(document, Fast::Tavro::GraphicsSettings{});
    Fast::Tavro::InstallTitleGrassRuleDefaults(TavroTitleGrassRuleDefaults());
    const Fast::Tavro::GraphicsSettingsLoadResult read =
        Fast::Tavro::DeserializeGraphicsSettingsFields(document, Fast::Tavro::GraphicsSettings{});
    // Cleared before the first assertion, so a failing one cannot leave the rules installed for
    // later tests.
    Fast::Tavro::ClearTitleGrassRuleDefaults();

    for (const Fast::Tavro::InteractiveGrassSettings* grass : {&read.Settings.Grass, &read.Settings.GrassSavedPreset}) {
        ASSERT_EQ(grass->Sources.size(), 25u);
        EXPECT_EQ(grass->Sources.front().RuleId, 1u);
        EXPECT_EQ(grass->Sources.back().RuleId, 7u);
        EXPECT_EQ(grass->Sources.back().Target.Rgba8Hash, 0x8bbe4b35b0af27a9u);
        EXPECT_EQ(grass->Sources[0].MaximumSlopeDegrees, 65.0f);
        EXPECT_EQ(grass->Sources[0].NormalOffset, -0.15f);
        // Rule 7 closes the list of 25, which leaves rule 25 at index 23.
        const std::vector<Fast::Tavro::GrassMaskRect>& rects = grass->Sources[23].ActiveRects;  // rule 25
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].MinU, 0.5f);
        EXPECT_EQ(rects[0].MaxV, 0.5f);
        EXPECT_TRUE(grass->Masks.empty());
    }
    EXPECT_EQ(read.Settings.Grass.Budget.DrawDistance, 1500.0f);
    // Every other grass field is the document's.
    const auto withoutRules = [](Fast::Tavro::InteractiveGrassSettings grass) {
        grass.Sources.clear();
        grass.Masks.clear();
        return Fast::Tavro::SerializeInteractiveGrassSettings(grass);
    };
    // Compared with the plain read rather than with `own`, so changes that loading makes in both
    // reads do not count as differences.
    EXPECT_EQ(withoutRules(read.Settings.Grass), withoutRules(plain.Settings.Grass));
    EXPECT_EQ(withoutRules(read.Settings.GrassSavedPreset), withoutRules(plain.Settings.GrassSavedPreset));
    std::size_t replaced = 0;
    for (const Fast::Tavro::GraphicsSettingsIssue& issue : read.Issues) {
        // A prefix test, which also catches paths under Graphics.GrassSavedPreset. Both instances
        // together may therefore report just one issue.
        if (issue.Path.rfind("Graphics.Grass", 0) == 0) {
            EXPECT_EQ(issue.Path, "Graphics.Grass.Sources");
            EXPECT_EQ(issue.Message, "grass source and mask rules replaced by the title's defaults");
            ++replaced;
        }
    }
    EXPECT_EQ(replaced, 1u) << "the title's rules read without an issue of their own";
}

}  // namespace
}  // namespace TavroNativeGame
