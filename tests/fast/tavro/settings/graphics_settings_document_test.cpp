#include "fast/tavro/settings/graphics_settings_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/title_grass_rule_defaults.h"

namespace {

using namespace Fast::Tavro;
using nlohmann::json;

std::string Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "nothing thrown";
}

TEST(GraphicsSettingsDocument, EveryDocumentFunctionSaysItIsNotAvailable) {
    const std::string expected = "the graphics settings document is not available in this build";
    const json document = {{"SchemaVersion", 15}};
    EXPECT_EQ(Thrown([] { (void)SerializeGraphicsSettings(GraphicsSettings{}); }), expected);
    EXPECT_EQ(Thrown([&] { (void)DeserializeGraphicsSettings(document, GraphicsSettings{}); }), expected);
    EXPECT_EQ(Thrown([&] { (void)DeserializeGraphicsSettingsFields(document, GraphicsSettings{}); }), expected);
    for (const GraphicsPreset preset :
         {GraphicsPreset::Authentic, GraphicsPreset::Enhanced, GraphicsPreset::Toon, GraphicsPreset::Custom}) {
        EXPECT_EQ(Thrown([preset] { (void)GraphicsSettingsService::Preset(preset); }), expected);
    }
}

TEST(TitleGrassRuleDefaults, InstallKeepsACopyAndClearDropsIt) {
    ClearTitleGrassRuleDefaults();
    json out = "untouched";
    EXPECT_FALSE(CopyTitleGrassRuleDefaults(out));
    EXPECT_EQ(out, "untouched");

    json rules = {{"Sources", json::array({{{"Name", "meadow"}}})}, {"Masks", json::array()}};
    InstallTitleGrassRuleDefaults(rules);
    rules["Sources"].clear();  // the installed copy is independent of the caller
    ASSERT_TRUE(CopyTitleGrassRuleDefaults(out));
    EXPECT_EQ(out.at("Sources").size(), 1u);

    InstallTitleGrassRuleDefaults(json{{"Sources", json::array()}});
    ASSERT_TRUE(CopyTitleGrassRuleDefaults(out));
    EXPECT_TRUE(out.at("Sources").empty()) << "a later install replaces the earlier one";

    ClearTitleGrassRuleDefaults();
    EXPECT_FALSE(CopyTitleGrassRuleDefaults(out));
    ClearTitleGrassRuleDefaults();  // nothing installed: nothing happens
    EXPECT_FALSE(CopyTitleGrassRuleDefaults(out));
}

}  // namespace
