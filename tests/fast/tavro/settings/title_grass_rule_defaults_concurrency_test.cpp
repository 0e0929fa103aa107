/*
 * Races title-wide grass rule defaults being installed and cleared on two threads against a decode
 * loop on the test thread. The decoded document carries one rule of its own and the defaults carry
 * three, so the length of the decoded list tells which set was used. Any other length would mean
 * that a half-written set had been read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/grass_settings_document.h"
#include "fast/tavro/settings/title_grass_rule_defaults.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

// Install, clear and decode race each other; every decode sees either no defaults or a whole set.
TEST(TitleGrassRuleDefaultsConcurrency, InstallClearAndDecodeFromThreeThreads) {
    GraphicsSettings own;
    own.Grass.Sources.resize(1);
    own.Grass.Sources[0].RuleId = 40;
    json document = SerializeGraphicsSettings(own);
    document["SchemaVersion"] = 14;

    json defaults = {{"Sources", json::array()}};
    for (std::uint32_t id = 1; id <= 3; ++id) {
        GrassPlacementRule rule;
        rule.RuleId = id;
        defaults["Sources"].push_back(SerializeGrassRule(rule));
    }

    // The defaults outlive a single test, so they are cleared before the threads start and again
    // after both have joined.
    ClearTitleGrassRuleDefaults();
    std::atomic<bool> done{false};
    std::thread installer([&] {
        while (!done.load()) InstallTitleGrassRuleDefaults(defaults);
    });
    std::thread clearer([&] {
        while (!done.load()) ClearTitleGrassRuleDefaults();
    });
    int replaced = 0;
    for (int i = 0; i < 200; ++i) {
        const GraphicsSettingsLoadResult read = DeserializeGraphicsSettingsFields(document, GraphicsSettings{});
        const std::size_t count = read.Settings.Grass.Sources.size();
        ASSERT_TRUE(count == 1 || count == 3) << count;
        // Comparing both lists of one decode catches an install or clear that lands between
        // filling the first and the second.
        EXPECT_EQ(read.Settings.GrassSavedPreset.Sources.size(), count == 3 ? 3u : 0u)
            << "one copy serves both instances";
        replaced += count == 3 ? 1 : 0;
    }
    done.store(true);
    installer.join();
    clearer.join();
    ClearTitleGrassRuleDefaults();
    // How often the defaults were seen depends on scheduling, so the number is recorded and not
    // asserted.
    RecordProperty("decodes_with_title_rules", replaced);
}

}  // namespace
}  // namespace Fast::Tavro
