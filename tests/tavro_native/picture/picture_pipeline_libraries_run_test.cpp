// The README's run command with a screenshot sequence, once with graphics pipeline libraries forced on
// and once off ("CORVANE_NRI_PIPELINE_LIBRARIES"): the capability line reports each, both sequences pass
// the fixture's oracle, and the two are the same bytes picture for picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLibrariesFrames = 60;
constexpr int kLibrariesFirstFrames = 10;

class PicturePipelineLibrariesRun : public vorn_test::AppDirectoryTest {
protected:
    vorn_test::ProgramRun Run(const std::string& name, const std::string& libraries) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const std::string line = command + " --frames " + std::to_string(kLibrariesFrames) +
                                 " --fixed-delta-seconds 0.0333334 --screenshot " +
                                 picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                                 " --screenshot-sequence" + picture_run::MaxSeconds(120);
        vorn_test::ProgramRun run = picture_run::RunShellLine(
            TAVRO_BUILD_DIR, line, Dir(),
            {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kLibrariesFirstFrames),
             "CORVANE_NRI_PIPELINE_LIBRARIES=" + libraries});
        vorn_test::WriteFile(Errors(name), run.errors);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        return run;
    }
    fs::path Errors(const std::string& name) const { return Dir() / (name + ".errors"); }

    static std::vector<fs::path> Pictures(const fs::path& folder) {
        std::vector<fs::path> pictures;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".bmp") pictures.push_back(entry.path().filename());
        }
        std::sort(pictures.begin(), pictures.end());
        return pictures;
    }
};

TEST_F(PicturePipelineLibrariesRun, LibrariesOnAndOffGiveTheSamePictures) {
    const vorn_test::ProgramRun on = Run("libraries_on", "1");
    const vorn_test::ProgramRun off = Run("libraries_off", "0");
    EXPECT_NE(on.errors.find("CORVANE_NRI_GPL_CAPABILITY supported=1 requested=1 enabled=1 "), std::string::npos)
        << on.errors;
    EXPECT_NE(off.errors.find("CORVANE_NRI_GPL_CAPABILITY supported=1 requested=0 enabled=0 "), std::string::npos)
        << off.errors;
    for (const char* name : {"libraries_on", "libraries_off"}) {
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
            {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--sequence",
             (Dir() / name).string(), "--errors", Errors(name).string()},
            {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << name << ": " << oracle.output << oracle.errors;
    }
    const std::vector<fs::path> pictures = Pictures(Dir() / "libraries_on");
    EXPECT_EQ(pictures.size(), static_cast<std::size_t>(kLibrariesFrames));
    ASSERT_EQ(pictures, Pictures(Dir() / "libraries_off"));
    // The first pictures show the preparation screen, whose progress follows the clock (two runs with
    // the same setting differ there too); the scene from "first_frames" on is the same bytes.
    for (std::size_t i = kLibrariesFirstFrames; i < pictures.size(); ++i) {
        EXPECT_TRUE(vorn_test::ReadFile(Dir() / "libraries_on" / pictures[i]) ==
                    vorn_test::ReadFile(Dir() / "libraries_off" / pictures[i]))
            << pictures[i];
    }
}

}  // namespace
