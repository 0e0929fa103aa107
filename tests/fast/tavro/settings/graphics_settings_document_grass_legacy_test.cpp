/*
 * Decodes grass settings documents written under older schema versions and checks both the
 * resulting values and the issues reported along the way. Most tests merge a JSON fixture over the
 * default document, edit it where needed, pass it through Decode and compare the Grass block with
 * its GrassSavedPreset companion. Issue lists are mostly compared whole and in order, so a
 * reordered or additional report fails a test. The title's rule defaults are state that outlives a
 * single decode, which is why the test fixture class clears them around each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document_test_support.h"
#include "fast/tavro/settings/grass_settings_document.h"
#include "fast/tavro/settings/title_grass_rule_defaults.h"

namespace Fast::Tavro::DocumentTest {
namespace {

// The written default document with a fixture merged over it: each fixture holds only the
// members of its schema that matter.
json FixtureDocument(const std::string& name) {
    // A missing fixture is recorded as a failure but does not stop here; parsing the unopened
    // stream then throws. The merge follows JSON merge patch rules: objects merge member by
    // member, arrays in the fixture replace the default array whole, and a null removes the
    // member.
    std::ifstream in(std::string(TAVRO_GRAPHICS_SETTINGS_FIXTURES) + "/" + name + ".json");
    EXPECT_TRUE(in.good()) << name;
    json document = DefaultDocument();
    document.merge_patch(json::parse(in));
    return document;
}

// Keeps the reported order. The prefix has no trailing dot, so issues under
// "Graphics.GrassSavedPreset" are kept too, and the tests of the saved preset depend on that.
std::vector<Issue> GrassIssues(const GraphicsSettingsLoadResult& result) {
    std::vector<Issue> issues;
    for (Issue& issue : IssuesOf(result)) {
        if (issue.Path.rfind("Graphics.Grass", 0) == 0) issues.push_back(std::move(issue));
    }
    return issues;
}

// Decoding starts from default settings, so whatever the document does not supply falls back to
// those.
GraphicsSettingsLoadResult Decode(const json& document) {
    return DeserializeGraphicsSettingsFields(document, GraphicsSettings{});
}

// Blocks are compared through their written JSON, so an equality check covers exactly the fields
// the serializer writes.
json WrittenGrass(const InteractiveGrassSettings& grass) { return SerializeInteractiveGrassSettings(grass); }

// Fixtures decode without title defaults unless a test installs its own.
class GrassLegacyDocument : public ::testing::Test {
protected:
    // Installed defaults stay until cleared. Clearing before guards against leftovers from tests
    // outside this class, and clearing after keeps an installed set from leaking into them.
    void SetUp() override { ClearTitleGrassRuleDefaults(); }
    void TearDown() override { ClearTitleGrassRuleDefaults(); }
};

const std::string kG = "Graphics.Grass.Generation";
// Reported on the Generation object as a whole, in the tests where the generation values are
// lifted out of the first rule.
const Issue kUnified{kG, "per-source generation settings unified from the first grass source"};
const Issue kDensityMerged{kG + ".InstancesPerSquareMeter", "legacy density controls merged into one physical density"};

// Density and multiplier become one number: 3000 x 2 = 6000, which is cut to the upper limit of
// 4096. The saved preset ends up as a copy of the migrated grass, which the last check confirms
// through the written form.
TEST_F(GrassLegacyDocument, Version5MergesTheDensityControls) {
    const GraphicsSettingsLoadResult read = Decode(FixtureDocument("grass_v5"));
    EXPECT_EQ(GrassIssues(read),
              (std::vector<Issue>{kDensityMerged,
                                  {kG + ".Seed", "legacy cluster seed replaced by the unified distribution seed"},
                                  {kG + ".MaximumInstancesPerMesh", "legacy per-mesh cap replaced by the room budget"},
                                  kUnified,
                                  kPresetMigrated}));
    const InteractiveGrassSettings& grass = read.Settings.Grass;
    EXPECT_EQ(grass.Generation.InstancesPerSquareMeter, 4096.0f) << "3000 x 2, clamped";
    EXPECT_EQ(grass.Generation.Seed, 11u);
    EXPECT_EQ(grass.Generation.BladeWidthMax, 2.0f);
    ASSERT_EQ(grass.Sources.size(), 1u);
    const GrassPlacementRule& rule = grass.Sources[0];
    EXPECT_EQ(rule.Target.AssetName, "meadow");
    EXPECT_EQ(rule.Target.MapperSlotMask, 1u);
    EXPECT_EQ(rule.Channel, GrassSampleChannel::Green);
    EXPECT_EQ(rule.InputBlack, 0.1f);
    EXPECT_EQ(rule.ResponseExponent, 1.5f);
    EXPECT_EQ(WrittenGrass(read.Settings.GrassSavedPreset), WrittenGrass(grass));
}

// Isolates the density arithmetic from the other version 5 migrations by varying just the two
// density members of the first rule.
TEST_F(GrassLegacyDocument, Version5DensityCases) {
    struct Case {
        const char* Name;
        json Multiplier;  // null: absent
        double Density;
        float Expected;
        std::vector<Issue> Issues;
    };
    // The product is held to 0 through 4096: -1 x 10 = -10 becomes 0, and 1e38 x 1e38, far past
    // the largest float, becomes 4096 instead of an infinity. An absent or unreadable multiplier
    // leaves the density at 10. The merge is reported even when there was nothing to multiply.
    const std::vector<Case> cases{
        {"10 x 2", 2, 10, 20.0f, {kDensityMerged}},
        {"no multiplier", nullptr, 10, 10.0f, {kDensityMerged}},
        {"-1 x 10", -1, 10, 0.0f, {kDensityMerged}},
        {"invalid multiplier", "x", 10, 10.0f,
         {{kG + ".DensityMultiplier", "invalid value restored from defaults"}, kDensityMerged}},
        {"beyond single precision", 1e38, 1e38, 4096.0f, {kDensityMerged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        json document = FixtureDocument("grass_v5");
        // This is a reference into the document, so the edits below change what Decode receives.
        json& rule = document["Grass"]["Rules"][0];
        // Without these two members their own migration issues disappear, and the expected list
        // shrinks to the case's issues followed by the two common ones.
        rule.erase("ClusterSeed");
        rule.erase("MaximumInstancesPerMesh");
        rule["InstancesPerSquareMeter"] = c.Density;
        if (c.Multiplier.is_null()) {
            rule.erase("DensityMultiplier");
        } else {
            rule["DensityMultiplier"] = c.Multiplier;
        }
        const GraphicsSettingsLoadResult read = Decode(document);
        // Order matters in the comparison: the density issues come first, then the unified
        // generation, then the preset.
        std::vector<Issue> expected = c.Issues;
        expected.push_back(kUnified);
        expected.push_back(kPresetMigrated);
        EXPECT_EQ(GrassIssues(read), expected);
        EXPECT_EQ(read.Settings.Grass.Generation.InstancesPerSquareMeter, c.Expected);
    }
}

// The same keys that version 5 migrates are ignored from here on: the density stays 10 rather than
// becoming 10 x 2 = 20. Other issues may appear, but none whose message begins with "legacy".
TEST_F(GrassLegacyDocument, Version6KeysAreNotLegacyAnyMore) {
    json document = FixtureDocument("grass_v6");
    document["Grass"]["Rules"] = {json{{"InstancesPerSquareMeter", 10},
                                       {"DensityMultiplier", 2},
                                       {"ClusterSeed", 1},
                                       {"MaximumInstancesPerMesh", 1}}};
    const GraphicsSettingsLoadResult read = Decode(document);
    EXPECT_EQ(read.Settings.Grass.Generation.InstancesPerSquareMeter, 10.0f);
    for (const Issue& issue : GrassIssues(read)) {
        EXPECT_EQ(issue.Message.rfind("legacy", 0), std::string::npos) << issue;
    }
}

// The preset is replaced by a copy of the decoded grass. The comparison of the two written blocks
// shows that the 777 draw distance is the one Grass holds as well.
TEST_F(GrassLegacyDocument, Version6MigratesTheSavedPreset) {
    const GraphicsSettingsLoadResult read = Decode(FixtureDocument("grass_v6"));
    EXPECT_EQ(GrassIssues(read), std::vector<Issue>{kPresetMigrated});
    EXPECT_EQ(read.Settings.GrassSavedPreset.Budget.DrawDistance, 777.0f) << "its own block is not read";
    EXPECT_EQ(WrittenGrass(read.Settings.GrassSavedPreset), WrittenGrass(read.Settings.Grass));
}

// An absent preset is reported once, as a whole object, rather than once per member, and is then
// filled from the document's own grass.
TEST_F(GrassLegacyDocument, Version7WithoutSavedPresetCopiesTheGrass) {
    const GraphicsSettingsLoadResult read = Decode(FixtureDocument("grass_v7_without_preset"));
    EXPECT_EQ(GrassIssues(read),
              (std::vector<Issue>{{"Graphics.GrassSavedPreset", "missing object restored from defaults"}}));
    EXPECT_EQ(read.Settings.Grass.Budget.MaxInstancesPerRoom, 900u);
    EXPECT_EQ(WrittenGrass(read.Settings.GrassSavedPreset), WrittenGrass(read.Settings.Grass));
}

// A partial preset keeps what it states, here a draw distance of 4, and takes the rest, such as
// the seed, from the decoded grass. Inherited members are still reported as missing; only the
// first of those reports, Quality, is checked.
TEST_F(GrassLegacyDocument, Version7PresetInheritsWhatItLacks) {
    json document = FixtureDocument("grass_v7_without_preset");
    document["GrassSavedPreset"] = {{"Budget", {{"MaxInstancesPerRoom", 3}, {"DrawDistance", 4}}}};
    const GraphicsSettingsLoadResult read = Decode(document);
    EXPECT_EQ(read.Settings.GrassSavedPreset.Budget.DrawDistance, 4.0f);
    EXPECT_EQ(read.Settings.GrassSavedPreset.Generation.Seed, read.Settings.Grass.Generation.Seed);
    EXPECT_EQ(GrassIssues(read).at(0),
              (Issue{"Graphics.GrassSavedPreset.Quality", "missing value restored from defaults"}));
}

// Rules is the list that counts at this version, and its first element supplies the generation
// values for the whole block. The preset receives that generation too, but not the sources: its
// list stays empty while the grass has two.
TEST_F(GrassLegacyDocument, Version9TakesTheGenerationFromTheFirstRule) {
    const GraphicsSettingsLoadResult read = Decode(FixtureDocument("grass_v9"));
    EXPECT_EQ(GrassIssues(read), std::vector<Issue>{kUnified});
    const InteractiveGrassSettings& grass = read.Settings.Grass;
    EXPECT_EQ(grass.Generation.Seed, 5u) << "not the Generation member, not the second rule";
    EXPECT_EQ(grass.Generation.InstancesPerSquareMeter, 12.0f);
    ASSERT_EQ(grass.Sources.size(), 2u) << "Sources beside Rules is ignored";
    EXPECT_EQ(grass.Sources[0].RuleId, 1u);
    EXPECT_EQ(grass.Sources[0].InputBlack, 0.2f);
    EXPECT_EQ(grass.Sources[1].InputWhite, 0.7f);
    EXPECT_EQ(read.Settings.GrassSavedPreset.Generation.Seed, 5u) << "copied; its Generation member is not read";
    EXPECT_TRUE(read.Settings.GrassSavedPreset.Sources.empty());
}

// The levels come from the members Minimum, Maximum and Gamma. Output levels are not part of this
// schema, so they stay at 0 and 1, and nothing is reported for them.
TEST_F(GrassLegacyDocument, Version10ReadsTheOldLevelNames) {
    const GraphicsSettingsLoadResult read = Decode(FixtureDocument("grass_v10"));
    EXPECT_EQ(GrassIssues(read), std::vector<Issue>{});
    ASSERT_EQ(read.Settings.Grass.Sources.size(), 1u);
    const GrassPlacementRule& rule = read.Settings.Grass.Sources[0];
    EXPECT_EQ(rule.InputBlack, 0.2f) << "InputBlack is not a name of this schema";
    EXPECT_EQ(rule.InputWhite, 0.6f);
    EXPECT_EQ(rule.ResponseExponent, 2.0f);
    EXPECT_EQ(rule.OutputBlack, 0.0f);
    EXPECT_EQ(rule.OutputWhite, 1.0f);
    ASSERT_EQ(rule.ActiveRects.size(), 1u);
    EXPECT_EQ(rule.ActiveRects[0].MaxU, 0.5f);
}

// Two title rules and no masks, as the session installs them (in a smaller number).
json TitleDefaults() {
    // The ids 1 and 7 and the differing channels make the two rules distinguishable, so a swapped
    // or merged list would fail the comparison.
    GrassPlacementRule first;
    first.RuleId = 1;
    first.Target.Rgba8Hash = 0xbe15;
    GrassPlacementRule second;
    second.RuleId = 7;
    second.Channel = GrassSampleChannel::Green;
    return {{"Sources", {SerializeGrassRule(first), SerializeGrassRule(second)}}};
}

// Works on its own copy, so the caller's settings keep their rules.
InteractiveGrassSettings WithoutRules(InteractiveGrassSettings grass) {
    grass.Sources.clear();
    grass.Masks.clear();
    return grass;
}

// Decodes the same document twice, first without title defaults as a control and then with them.
// Only the rule lists may differ between the two results.
TEST_F(GrassLegacyDocument, Version14TakesTheTitleRulesInBothInstances) {
    const json document = FixtureDocument("grass_v14");
    const GraphicsSettingsLoadResult own = Decode(document);
    ASSERT_EQ(own.Settings.Grass.Masks.size(), 1u) << "without title defaults the document's rules stay";
    ASSERT_EQ(own.Settings.GrassSavedPreset.Masks.size(), 1u);

    // Must come after the control decode, which would otherwise take the title's rules as well.
    InstallTitleGrassRuleDefaults(TitleDefaults());
    const GraphicsSettingsLoadResult read = Decode(document);
    // One issue, on the grass path, stands for the replacement in both blocks.
    EXPECT_EQ(GrassIssues(read), (std::vector<Issue>{{"Graphics.Grass.Sources",
                                                      "grass source and mask rules replaced by the title's defaults"}}));
    for (const InteractiveGrassSettings* grass : {&read.Settings.Grass, &read.Settings.GrassSavedPreset}) {
        json sources = json::array();
        for (const GrassPlacementRule& rule : grass->Sources) sources.push_back(SerializeGrassRule(rule));
        EXPECT_EQ(sources, TitleDefaults().at("Sources"));
        EXPECT_TRUE(grass->Masks.empty());
    }
    // With the rule lists removed, both blocks must match the control exactly, so the replacement
    // touches nothing else.
    EXPECT_EQ(WrittenGrass(WithoutRules(read.Settings.Grass)), WrittenGrass(WithoutRules(own.Settings.Grass)));
    EXPECT_EQ(WrittenGrass(WithoutRules(read.Settings.GrassSavedPreset)),
              WrittenGrass(WithoutRules(own.Settings.GrassSavedPreset)));
    // The draw distances 1500 and 600 differ, which shows that at this version the preset is read
    // from its own block and not copied from the grass.
    EXPECT_EQ(read.Settings.Grass.Budget.DrawDistance, 1500.0f);
    EXPECT_EQ(read.Settings.GrassSavedPreset.Budget.DrawDistance, 600.0f);
    EXPECT_EQ(read.Settings.Grass.Wind.Strength, 2.0f);
}

// A document without a schema version is treated like an old one and gets the title's rules.
// Defaults that hold only masks still replace the sources, leaving them empty, and the mask
// strength of 3 comes back limited to 1.
TEST_F(GrassLegacyDocument, TitleMasksAndAMissingVersionAlsoTakeTheTitleRules) {
    GrassMaskRule mask;
    mask.Rule.Target.Rgba8Hash = 0x77;
    mask.Strength = 3.0f;  // normalised when read back
    InstallTitleGrassRuleDefaults({{"Masks", {SerializeGrassMaskRule(mask)}}});
    json document = FixtureDocument("grass_v14");
    document.erase("SchemaVersion");
    const GraphicsSettingsLoadResult read = Decode(document);
    for (const InteractiveGrassSettings* grass : {&read.Settings.Grass, &read.Settings.GrassSavedPreset}) {
        EXPECT_TRUE(grass->Sources.empty()) << "no Sources member: an empty list";
        ASSERT_EQ(grass->Masks.size(), 1u);
        EXPECT_EQ(grass->Masks[0].Rule.Target.Rgba8Hash, 0x77u);
        EXPECT_EQ(grass->Masks[0].Strength, 1.0f);
    }
    EXPECT_EQ(GrassIssues(read).back(),
              (Issue{"Graphics.Grass.Sources", "grass source and mask rules replaced by the title's defaults"}));
}

// Version 15 is the first at which installed title defaults no longer override the document. The
// content is the version 14 fixture with just the number changed, so the version alone decides.
TEST_F(GrassLegacyDocument, Version15KeepsItsOwnRules) {
    InstallTitleGrassRuleDefaults(TitleDefaults());
    json document = FixtureDocument("grass_v14");
    document["SchemaVersion"] = 15;
    const GraphicsSettingsLoadResult read = Decode(document);
    ASSERT_EQ(read.Settings.Grass.Sources.size(), 1u);
    EXPECT_EQ(read.Settings.Grass.Sources[0].RuleId, 40u);
    EXPECT_EQ(read.Settings.Grass.Masks.size(), 1u);
    EXPECT_EQ(read.Settings.GrassSavedPreset.Masks.at(0).Rule.Target.Rgba8Hash, 0x10u);
    // Other issues are tolerated here; only the replacement message must be absent.
    for (const Issue& issue : GrassIssues(read)) {
        EXPECT_NE(issue.Message, "grass source and mask rules replaced by the title's defaults");
    }
}

}  // namespace
}  // namespace Fast::Tavro::DocumentTest
