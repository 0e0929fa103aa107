// A step to Original30 with temporal anti-aliasing, taken under Interpolated2x at a 60 Hz host step,
// shows from the picture after it what a run that stayed at Original30 and made the same step shows:
// whether the step's host frame shows a picture between two guest frames or a whole one, with and
// without a load before it. One run of each kind makes all four steps, each followed by a return to
// its first mode without anti-aliasing; the pictures of each step up to its return are compared by
// host frame, whole, the savestate requests' corner notice included.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTaaStepHostFrameSeconds = "0.0166666667";
constexpr int kTaaStepFirstFrames = 10;
constexpr int kTaaStepFrames = 220;
constexpr int kTaaStepInterpolationFrame = 12;
constexpr int kTaaStepSaveFrame = 5;
constexpr int kTaaStepLoadFrames[] = {100, 160};

// A step to Original30 with TAA on, and the return to the run's first mode without anti-aliasing.
struct TaaStep {
    const char* what;
    int frame;
    bool inBetween;  // the step's own host frame shows a picture between two guest frames
    int returnFrame;  // the last step's is the end of the run
};

constexpr TaaStep kTaaSteps[] = {
    {"no load, on an in-between picture", 29, true, 50},
    {"no load, on a whole picture", 70, false, 90},
    {"after a load, on an in-between picture", 130, true, 150},
    {"after a load, on a whole picture", 189, false, kTaaStepFrames},
};

class PictureTaaStepRun : public vorn_test::AppDirectoryTest {
protected:
    // The README's command on the Right timeline, with the steps from `mode` and a state saved early
    // and loaded twice; the screenshot sequence goes into Dir()/name, standard error to Errors(name).
    void Run(const std::string& name, const std::string& mode) {
        // The history weight is 0: leaving an interpolated mode starts a new history one picture after the
        // step (the step's own picture still ends the old mode), which a run that stayed at Original30 has no
        // reason to do, so accumulated pictures would differ by where their history began.
        const auto step = [](int frame, const std::string& frameRate, const char* antiAliasing) {
            return R"({"frame": )" + std::to_string(frame) + R"(, "graphics": {"Preset": "Custom", )" +
                   R"("FrameRate": {"Mode": ")" + frameRate + R"("}, "AA": {"Mode": ")" + antiAliasing +
                   R"(", "TAA": {"HistoryWeight": 0}}}})";
        };
        std::string steps = step(kTaaStepInterpolationFrame, mode, "Off");
        for (const TaaStep& taa : kTaaSteps) {
            steps += ", " + step(taa.frame, "Original30", "TAA");
            if (taa.returnFrame < kTaaStepFrames) steps += ", " + step(taa.returnFrame, mode, "Off");
        }
        const fs::path schedule = Dir() / (name + "_schedule.json");
        vorn_test::WriteFile(schedule,
                             R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [)" + steps + "]}");
        // One file name for both runs: the notices name it.
        const fs::path state = Dir() / (name + "_state") / "state.tavrosav";
        fs::create_directories(state.parent_path());
        const auto action = [](const std::string& text) { return " --savestate-action " + picture_run::ShellQuoted(text); };
        std::string savestates = action(std::to_string(kTaaStepSaveFrame) + ":save:" + state.string());
        for (const int frame : kTaaStepLoadFrames) savestates += action(std::to_string(frame) + ":load:" + state.string());

        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        ASSERT_FALSE(command.empty());
        const std::string line = command + " --frames " + std::to_string(kTaaStepFrames) + " --fixed-delta-seconds " +
                                 kTaaStepHostFrameSeconds + " --screenshot " +
                                 picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                                 " --screenshot-sequence" + picture_run::MaxSeconds(120) + " --input-timeline " +
                                 picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_RIGHT) +
                                 " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()) +
                                 savestates;
        // Each run starts from the defaults: a run stores the settings its schedule left.
        std::error_code absent;
        fs::remove(picture_run::RunDataFolder(Dir()) / "tavro_native_game.json", absent);
        const vorn_test::ProgramRun run = picture_run::RunShellLine(
            TAVRO_BUILD_DIR, line, Dir(),
            {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kTaaStepFirstFrames)});
        vorn_test::WriteFile(Errors(name), run.errors);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "") << name;
        EXPECT_NE(run.output.find("savestate request succeeded: State saved: state.tavrosav\n"), std::string::npos)
            << run.output;
        const std::string loaded = "savestate request succeeded: State loaded: state.tavrosav\n";
        std::size_t loads = 0;
        for (std::size_t at = run.output.find(loaded); at != std::string::npos; at = run.output.find(loaded, at + 1)) {
            ++loads;
        }
        EXPECT_EQ(loads, std::size(kTaaStepLoadFrames)) << run.output;
        for (const TaaStep& taa : kTaaSteps) {
            EXPECT_NE(run.errors.find("CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(taa.frame) +
                                      " accepted=1 "),
                      std::string::npos)
                << taa.frame << "\n" << run.errors;
        }
    }
    fs::path Errors(const std::string& name) const { return Dir() / (name + ".errors"); }
};

TEST_F(PictureTaaStepRun, AStepToTaaFromInterpolationShowsWhatTheSameStepAtOriginal30ShowsWhereverItLands) {
    Run("original", "Original30");
    Run("interpolated", "Interpolated2x");
    for (const TaaStep& taa : kTaaSteps) {
        SCOPED_TRACE(taa.what);
        // The step's own picture still shows the mode before it: the comparison leaves it out, and its
        // presentation again after it.
        EXPECT_EQ(picture_run::PictureIsInBetween(Dir() / "interpolated", taa.frame), taa.inBetween);
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
            {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--repeat",
             (Dir() / "original").string(), (Dir() / "interpolated").string(), "--from-host-frame",
             std::to_string(taa.frame), "--to-host-frame", std::to_string(taa.returnFrame - 1), "--except-host-frames",
             std::to_string(taa.frame), "--errors", Errors("original").string(), Errors("interpolated").string()},
            {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
    }
}

}  // namespace
