// The README's run command with D-pad Up held from the first guest frame: the title draws its lit
// perspective floor and box through its model transform program, and the last picture shows the box's
// front face and the floor in front of it where the camera's projection puts them
// (check_lit_scene.py).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 30;
constexpr int kFirstFrames = 10;

class PictureLitSceneRun : public vorn_test::AppDirectoryTest {};

TEST_F(PictureLitSceneRun, HoldingUpShowsTheFloorAndTheBoxWhereTheCameraPutsThem) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const fs::path pictures = Dir() / "lit";
    const std::string line = command + " --frames " + std::to_string(kFrames) +
                             " --fixed-delta-seconds 0.0333334 --screenshot " +
                             picture_run::ShellQuoted((pictures / "run.bmp").string()) +
                             " --screenshot-sequence --max-seconds 120 --input-timeline " +
                             picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_UP);
    const vorn_test::ProgramRun run = picture_run::RunShellLine(
        TAVRO_BUILD_DIR, line, Dir(),
        {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kFirstFrames)});
    vorn_test::WriteFile(Dir() / "lit.errors", run.errors);
    picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());

    // The last picture of the sequence: the title has long been drawing the lit scene by then.
    fs::path last;
    for (const fs::directory_entry& entry : fs::directory_iterator(pictures)) {
        if (entry.path().extension() == ".bmp" && entry.path() > last) last = entry.path();
    }
    ASSERT_FALSE(last.empty());
    const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture", last.string()}, {},
        picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << last << ": " << oracle.output << oracle.errors;
}

}  // namespace
