// The README's run command, taken from between its markers and run exactly as written from the build
// folder, headless, under `timeout` (picture_run::RunShellLine). The pictures of the same run are checked
// by the screenshot tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "picture_run.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = TAVRO_BUILD_DIR;
const fs::path kReadme = TAVRO_README;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReadmeRunCommand, NamesTheProgramAndTheProfileThisBuildFolderHolds) {
    const std::string line = picture_run::ReadmeRunCommand(kReadme);
    ASSERT_EQ(line, "src/app/VellunaSondrel --launch-profile tests/fixtures/picture/picture.launch.json");
    EXPECT_TRUE(fs::equivalent(kBuild / "src/app/VellunaSondrel", TAVRO_VELLUNA_SONDREL));
    EXPECT_TRUE(fs::equivalent(kBuild / "tests/fixtures/picture/picture.launch.json", TAVRO_PICTURE_PROFILE));
    // The headless form runs the same line.
    const std::string readme = ReadText(kReadme);
    EXPECT_NE(readme.find("xvfb-run -a " + line + "\n"), std::string::npos);
    EXPECT_NE(readme.find("VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"), std::string::npos);
}

TEST(ReadmeRunCommand, OneLineBetweenTheMarkersOrNone) {
    tavro_test::TempDir dir;
    const auto command = [&](const std::string& text) {
        vorn_test::WriteFile(dir.Path() / "README.md", text);
        return picture_run::ReadmeRunCommand(dir.Path() / "README.md");
    };
    EXPECT_EQ(command("x\n<!-- run-command begin -->\n```\nrun it\n```\n<!-- run-command end -->\n"), "run it");
    EXPECT_EQ(command("<!-- run-command begin -->\n```\none\ntwo\n```\n<!-- run-command end -->\n"), "");
    EXPECT_EQ(command("```\nrun it\n```\n"), "");
    EXPECT_EQ(command("<!-- run-command end -->\nrun it\n"), "");
}

class ReadmeRunCommandRun : public vorn_test::AppDirectoryTest {};

// Without --frames or --max-seconds nothing but the guest's own exit ends the loop: exit 0 inside the
// bound means every guest thread exited after the fixture's 600 guest frames. The preparation line
// comes only from a title run, so no setup window took its place.
TEST_F(ReadmeRunCommandRun, RunsToTheGuestsExitFromTheBuildFolder) {
    const std::string line = picture_run::ReadmeRunCommand(kReadme);
    ASSERT_FALSE(line.empty());
    const vorn_test::ProgramRun run = picture_run::RunShellLine(kBuild, line, Dir());
    picture_run::ExpectCleanExit(run, kBuild, Dir());
    EXPECT_NE(run.errors.find("CORVANE_INITIAL_PREPARATION "), std::string::npos) << run.errors;
}

}  // namespace
