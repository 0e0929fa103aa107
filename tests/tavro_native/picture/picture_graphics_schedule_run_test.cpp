// The README's run command with a graphics settings schedule whose step switches FXAA on, and with a
// configuration file whose stored settings have it on from the start: the runs end cleanly, and their
// pictures (from the step on, or all of them) differ from those of a plain run along the triangle
// edges and nowhere inside flat areas (check_edge_smoothing.py).

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 60;
constexpr int kFirstFrames = 10;
constexpr int kStepFrame = 30;

nlohmann::json EmptyListsAsNull(nlohmann::json value) {
    if (value.is_array() && value.empty()) return nullptr;
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) member = EmptyListsAsNull(member);
    }
    return value;
}

class PictureGraphicsScheduleRun : public vorn_test::AppDirectoryTest {
protected:
    vorn_test::ProgramRun Run(const std::string& name, const std::string& extra = {}) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const std::string line = command + " --frames " + std::to_string(kFrames) +
                                 " --fixed-delta-seconds 0.0333334 --screenshot " +
                                 picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                                 " --screenshot-sequence --max-seconds 120" + extra;
        vorn_test::ProgramRun run = picture_run::RunShellLine(
            TAVRO_BUILD_DIR, line, Dir(),
            {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kFirstFrames)});
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        return run;
    }
};

TEST_F(PictureGraphicsScheduleRun, AStepSwitchingFxaaOnSmoothsOnlyTheEdges) {
    // Authentic settings keep anti-aliasing off, so the step leaves the preset as well.
    const fs::path schedule = Dir() / "fxaa_schedule.json";
    vorn_test::WriteFile(schedule, R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [{"frame": )" +
                                       std::to_string(kStepFrame) +
                                       R"(, "graphics": {"Preset": "Custom", "AA": {"Mode": "FXAA"}}}]})");
    Run("plain");
    const vorn_test::ProgramRun smoothed =
        Run("fxaa", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()));
    EXPECT_NE(smoothed.errors.find("CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(kStepFrame) +
                                   " accepted=1 "),
              std::string::npos)
        << smoothed.errors;

    const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_EDGE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--plain", (Dir() / "plain").string(),
         "--smoothed", (Dir() / "fxaa").string(), "--first", std::to_string(kFirstFrames), "--switch",
         std::to_string(kStepFrame)},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;

    // Stored settings with FXAA on, as the settings writer leaves them (read back once, so that the
    // block is taken over unchanged).
    using namespace Fast::Tavro;
    GraphicsSettings fxaa;
    fxaa.Preset = GraphicsPreset::Custom;
    fxaa.AA.Mode = AntiAliasingMode::FXAA;
    const nlohmann::json block =
        SerializeGraphicsSettings(DeserializeGraphicsSettings(SerializeGraphicsSettings(fxaa), {}).Settings);
    const fs::path config = Dir() / "configured.json";
    vorn_test::WriteFile(config, nlohmann::json{{"Graphics", block}}.dump(4));
    Run("configured", " --config " + picture_run::ShellQuoted(config.string()));
    const vorn_test::ProgramRun fromStart = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_EDGE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--plain", (Dir() / "plain").string(),
         "--smoothed", (Dir() / "configured").string(), "--first", std::to_string(kFirstFrames), "--from-start"},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(fromStart.exitCode, 0) << fromStart.output << fromStart.errors;
    // Afterwards the block is the one written (the configuration stores an empty list as null) and
    // reads back as the same settings without a correction.
    const nlohmann::json after = nlohmann::json::parse(vorn_test::ReadFile(config), nullptr, false);
    ASSERT_TRUE(after.is_object());
    EXPECT_EQ(after.value("Graphics", nlohmann::json()), EmptyListsAsNull(block));
    const GraphicsSettingsLoadResult reread = LoadGraphicsSettingsConfig(after, {});
    EXPECT_TRUE(reread.Issues.empty());
    EXPECT_FALSE(reread.Changed);
    EXPECT_EQ(SerializeGraphicsSettings(reread.Settings), block);
}

}  // namespace
