#include "tavro_native/session/title_grass_rule_defaults.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using nlohmann::json;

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
    EXPECT_EQ(sources.back().at("RuleId"), 7);

    std::set<int> ids;
    for (const json& rule : sources) ids.insert(rule.at("RuleId").get<int>());
    EXPECT_EQ(ids.size(), 25u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 25);

    // The rules that differ from the common values.
    EXPECT_EQ(RuleById(sources, 1)->at("MaximumSlopeDegrees"), 65.0);
    EXPECT_EQ(RuleById(sources, 1)->at("NormalOffset"), -0.15);
    EXPECT_EQ(RuleById(sources, 2)->at("MaximumSlopeDegrees"), 48.0);
    EXPECT_EQ(RuleById(sources, 20)->at("OutputWhite"), 0.566);
    EXPECT_EQ(RuleById(sources, 25)->at("ActiveRects"), json::parse("[[0.5, 0.0, 1.0, 0.5]]"));
    EXPECT_TRUE(RuleById(sources, 24)->at("ActiveRects").is_null());
    EXPECT_EQ(RuleById(sources, 16)->at("Channel"), "Blue");
    EXPECT_EQ(RuleById(sources, 7)->at("Target").at("Rgba8Hash"), "8bbe4b35b0af27a9");
}

TEST(TavroTitleGrassRuleDefaults, RawDocumentIsTheGrassBlock) {
    const json document = TavroTitleGrassRuleDocument();
    ASSERT_EQ(document.size(), 1u);
    const json& grass = document.at("Grass");
    EXPECT_EQ(grass.size(), 1u);
    EXPECT_EQ(grass.at("Sources"), TavroTitleGrassRuleDefaults().at("Sources"));
}

// The rules as an outside JSON reader sees them.
TEST(TavroTitleGrassRuleDefaults, PythonReadsEveryRule) {
    tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "grass.json";
    std::ofstream(path) << TavroTitleGrassRuleDefaults().dump();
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
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(read);
    EXPECT_STREQ(line, "25 25\n");
}

}  // namespace
}  // namespace TavroNativeGame
