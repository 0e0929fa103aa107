// The README's run command with a graphics settings schedule whose step switches FXAA on: the run
// ends cleanly, and its pictures from the step on differ from those of a run without the schedule
// along the triangle edges and nowhere inside flat areas (check_edge_smoothing.py).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 60;
constexpr int kFirstFrames = 10;
constexpr int kStepFrame = 30;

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
}

}  // namespace
