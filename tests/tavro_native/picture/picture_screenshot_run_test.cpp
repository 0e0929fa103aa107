// The README's run command with a screenshot sequence appended, judged by the fixture's oracle
// (check_picture.py) from host frame k on, k being "first_frames" of the run's
// "CORVANE_INITIAL_PREPARATION" line: every picture faithful with the moving triangle one step further
// (a delta just above one 30 Hz step makes every host frame due one refresh); two runs on the Right
// timeline with equal picture hashes; a neutral run differing only where the textured triangle moved;
// and a run whose controls file binds dpad_right to the D key, held on the window itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_test/temp_dir.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 90;
constexpr int kFirstFrames = 10;

class PictureScreenshotRun : public vorn_test::AppDirectoryTest {
protected:
    // The README's command with the screenshot arguments (and extra ones) appended, run from the build
    // folder; the pictures go to Dir()/name, standard error to Dir()/name.errors.
    // `before` is a shell fragment put in front of the command.
    vorn_test::ProgramRun Run(const std::string& name, const std::string& extra = {}, const std::string& before = {}) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const std::string line = before + command + " --frames " + std::to_string(kFrames) +
                                 " --fixed-delta-seconds 0.0333334 --screenshot " +
                                 picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                                 " --screenshot-sequence --max-seconds 120" + extra;
        vorn_test::ProgramRun run = picture_run::RunShellLine(
            TAVRO_BUILD_DIR, line, Dir(),
            {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kFirstFrames)});
        vorn_test::WriteFile(Errors(name), run.errors);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        EXPECT_NE(run.errors.find("CORVANE_INITIAL_PREPARATION "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(" first_frames=" + std::to_string(kFirstFrames) + " "), std::string::npos)
            << run.errors;
        return run;
    }
    fs::path Errors(const std::string& name) const { return Dir() / (name + ".errors"); }

    // The oracle over the given arguments; its report is part of a failure.
    void ExpectOracle(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
                         {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE});
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(arguments, {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
    }

    static std::size_t PictureCount(const fs::path& folder) {
        std::size_t count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".bmp") ++count;
        }
        return count;
    }
};

TEST_F(PictureScreenshotRun, EveryPictureShowsTheSceneWithTheMovingTriangleOneStepFurther) {
    Run("sequence");
    // The frame limit closed the window: one picture per presented frame.
    EXPECT_EQ(PictureCount(Dir() / "sequence"), static_cast<std::size_t>(kFrames));
    ExpectOracle({"--sequence", (Dir() / "sequence").string(), "--errors", Errors("sequence").string()});
}

TEST_F(PictureScreenshotRun, TimelineRunsRepeatAndDifferFromNeutralOnlyWhereTheTexturedTriangleMoved) {
    const std::string right = " --input-timeline " + picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_RIGHT);
    Run("right_a", right);
    Run("right_b", right);
    Run("neutral", " --input-timeline " + picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_NEUTRAL));
    ExpectOracle({"--repeat", (Dir() / "right_a").string(), (Dir() / "right_b").string(), "--errors",
                  Errors("right_a").string(), Errors("right_b").string()});
    ExpectOracle({"--compare", (Dir() / "neutral").string(), (Dir() / "right_a").string(), "--timeline",
                  TAVRO_PICTURE_TIMELINE_RIGHT, "--errors", Errors("neutral").string(), Errors("right_a").string()});
}

TEST_F(PictureScreenshotRun, TheKeyTheControlsFileBindsToDpadRightMovesTheTexturedTriangle) {
    // Once the window shows, it is given the keyboard focus (no window manager here) and D is held
    // for a stretch of frames; the run's own exit status is kept. The file takes D from move_right.
    // A copy: the run may save its controls file.
    const fs::path controls = Dir() / "tavro_controls_d.json";
    fs::copy_file(tavro_test::FixturesDir() / "launcher" / "controls" / "dpad_right_on_d.json", controls);
    const std::string holder =
        "( w=$(timeout 60 xdotool search --sync --onlyvisible --name 'Velluna Sondrel' | head -n 1) && "
        "[ -n \"$w\" ] && xdotool windowfocus --sync \"$w\" && sleep 1 && xdotool keydown d && sleep 1.5; "
        "xdotool keyup d ) & ";
    Run("held", " --controls-config " + picture_run::ShellQuoted(controls.string()) + " ; status=$?; wait; exit $status",
        holder);
    Run("neutral");
    // No timeline says when the key was down: any step that does not go back fits, and the triangle
    // must have moved by the last picture.
    ExpectOracle({"--compare", (Dir() / "neutral").string(), (Dir() / "held").string(), "--errors",
                  Errors("neutral").string(), Errors("held").string()});
}

}  // namespace
