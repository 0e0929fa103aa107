#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_issue_log.h"
#include "runtime_test_support.h"

namespace Fast::Tavro {
namespace {

// Only members the block does not hold are named together; a list of the wrong kind, a missing value
// inside a rule and every other finding keep their own line.
TEST(GraphicsSettingsIssueLog, WhatABlockLeavesOutIsNamedInOneLine) {
    const nlohmann::json block = nlohmann::json::parse(
        R"({"Grass": {"Sources": {"not": "a list"}}, "Effects": {"Reflections": {}}})");
    const std::vector<GraphicsSettingsIssue> issues{
        {"Graphics.Window", "missing object restored from defaults", true},
        {"Graphics.Grass.Sources", "missing or invalid grass source array restored from defaults", true},
        {"Graphics.Effects.Reflections.Materials", "missing or invalid materials array restored from defaults", true},
        {"Graphics.Grass.Sources[0].Name", "missing value restored from defaults", true},
        {"Graphics.SchemaVersion", "newer schema preserved without loading", false},
    };
    TestRuntime::WarningCapture log(spdlog::level::info);
    LogGraphicsSettingsIssues("TAVRO graphics config", issues, &block);
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{
                  "TAVRO graphics config Graphics.Grass.Sources: missing or invalid grass source array restored "
                  "from defaults",
                  "TAVRO graphics config Graphics.Grass.Sources[0].Name: missing value restored from defaults",
                  "TAVRO graphics config Graphics.SchemaVersion: newer schema preserved without loading",
                  "TAVRO graphics config Graphics.Window, Graphics.Effects.Reflections.Materials: not given, restored "
                  "from defaults"}));
    // Without a block (an apply's findings) nothing is taken as left out.
    LogGraphicsSettingsIssues("TAVRO graphics config", {issues[0]});
    EXPECT_EQ(log.Take(),
              std::vector<std::string>{"TAVRO graphics config Graphics.Window: missing object restored from defaults"});
}

// At start-up what was replaced or left unread is said on standard error as well, under the file's name;
// what a partial block leaves out is no news there.
TEST(GraphicsSettingsIssueLog, TheEchoHasTheReplacedValuesOnly) {
    const nlohmann::json block = nlohmann::json::parse(R"({"AA": {"Mode": 7}})");
    const std::vector<GraphicsSettingsIssue> issues{
        {"Graphics.Window", "missing object restored from defaults", true},
        {"Graphics.AA.Mode", "wrong type restored from defaults", true},
        {"Graphics.SchemaVersion", "newer schema preserved without loading", false},
    };
    TestRuntime::WarningCapture log(spdlog::level::info);
    testing::internal::CaptureStderr();
    LogGraphicsSettingsIssues("TAVRO graphics config \"/home/p/tavro_native_game.json\"", issues, &block, true);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written,
              "TAVRO graphics config \"/home/p/tavro_native_game.json\" Graphics.AA.Mode: wrong type restored from "
              "defaults\n"
              "TAVRO graphics config \"/home/p/tavro_native_game.json\" Graphics.SchemaVersion: newer schema "
              "preserved without loading\n");
    EXPECT_EQ(log.Take().size(), 3u);
}

}  // namespace
}  // namespace Fast::Tavro
