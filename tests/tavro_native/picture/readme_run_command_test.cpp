// The README's commands, taken from between their markers and run exactly as written from the build
// folder under `timeout` (picture_run::RunShellLine): the headless run of the fixture, which holds the
// plain run command, and the help command. The pictures of the same run are checked by the screenshot
// tests.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "picture_run.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kReadmeBuildDir = TAVRO_BUILD_DIR;
const fs::path kReadme = TAVRO_README;
const fs::path kArchitecture = TAVRO_ARCHITECTURE_DOC;

struct Screen {
    long width = 0;
    long height = 0;
};

// The virtual screen an xvfb-run line asks for ("-s \"-screen 0 <width>x<height>x<depth>\""); zero
// without one (xvfb-run's own default is 640 x 480).
Screen XvfbScreen(const std::string& line) {
    const std::size_t xvfb = line.find("xvfb-run ");
    if (xvfb == std::string::npos) return {};
    const std::string option = "-s \"-screen 0 ";
    const std::size_t at = line.find(option, xvfb);
    if (at == std::string::npos) return {};
    std::istringstream size(line.substr(at + option.size()));
    Screen screen;
    char x1 = 0;
    char x2 = 0;
    if (!(size >> screen.width >> x1 >> screen.height >> x2) || x1 != 'x' || x2 != 'x') return {};
    return screen;
}

// Every "--name" the text holds as an option (not inside a longer word).
std::set<std::string> NamedOptions(const std::string& text) {
    std::set<std::string> options;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-')) continue;
        // A code span that runs one of the repository's scripts gives that script's options.
        const std::size_t span = text.rfind('`', at);
        if (span != std::string::npos && text.compare(span + 1, 8, "scripts/") == 0) continue;
        std::size_t end = at + 2;
        if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
        while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) ||
                                     std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
            ++end;
        }
        options.insert(text.substr(at, end - at));
    }
    return options;
}

// Whether the window the run stored in its configuration lies on the screen.
void ExpectScreenHoldsTheStoredWindow(const Screen& screen, const fs::path& configuration) {
    const nlohmann::json document = nlohmann::json::parse(vorn_test::ReadFile(configuration));
    const nlohmann::json& window = document.at("Window");
    const long right = window.at("PositionX").get<long>() + window.at("Width").get<long>();
    const long bottom = window.at("PositionY").get<long>() + window.at("Height").get<long>();
    EXPECT_GE(screen.width, right) << window.dump();
    EXPECT_GE(screen.height, bottom) << window.dump();
}

TEST(ReadmeRunCommand, NamesTheProgramAndTheProfileThisBuildFolderHolds) {
    const std::string line = picture_run::ReadmeRunCommand(kReadme);
    ASSERT_EQ(line, "src/app/VellunaSondrel --launch-profile tests/fixtures/picture/picture.launch.json");
    EXPECT_TRUE(fs::equivalent(kReadmeBuildDir / "src/app/VellunaSondrel", TAVRO_VELLUNA_SONDREL));
    EXPECT_TRUE(fs::equivalent(kReadmeBuildDir / "tests/fixtures/picture/picture.launch.json", TAVRO_PICTURE_PROFILE));
    // The headless form runs the same line on the software device.
    const std::string headless = picture_run::ReadmeCommand(kReadme, "headless-command");
    ASSERT_FALSE(headless.empty());
    EXPECT_TRUE(headless.ends_with(" " + line)) << headless;
    EXPECT_NE(headless.find("VK_ICD_FILENAMES=" TAVRO_LAVAPIPE_ICD " "), std::string::npos) << headless;
    EXPECT_GT(XvfbScreen(headless).width, 0) << "no -screen size in: " << headless;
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
// comes only from a title run, so no setup window took its place. The virtual screen must hold the
// window the run placed, as its stored configuration says.
TEST_F(ReadmeRunCommandRun, HeadlessRunReachesTheGuestsExitFromTheBuildFolder) {
    const std::string line = picture_run::ReadmeCommand(kReadme, "headless-command");
    ASSERT_FALSE(line.empty());
    const vorn_test::ProgramRun run = picture_run::RunShellLine(kReadmeBuildDir, line, Dir());
    picture_run::ExpectCleanExit(run, kReadmeBuildDir, Dir());
    EXPECT_NE(run.errors.find("CORVANE_INITIAL_PREPARATION "), std::string::npos) << run.errors;
    ExpectScreenHoldsTheStoredWindow(XvfbScreen(line), picture_run::RunDataFolder(Dir()) / "tavro_native_game.json");
}

// The help command as written prints the usage, and every option either document names is one the
// program lists.
TEST_F(ReadmeRunCommandRun, HelpCommandListsEveryOptionTheDocumentsName) {
    const std::string line = picture_run::ReadmeCommand(kReadme, "help-command");
    ASSERT_EQ(line, "src/app/VellunaSondrel --help");
    const vorn_test::ProgramRun run = picture_run::RunShellLine(kReadmeBuildDir, line, Dir());
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(run.output.starts_with("usage: src/app/VellunaSondrel ")) << run.output;
    std::set<std::string> named;
    for (const fs::path& document : {kReadme, kArchitecture}) named.merge(NamedOptions(vorn_test::ReadFile(document)));
    EXPECT_TRUE(named.contains("--launch-profile"));
    for (const std::string& option : named) {
        const bool listed = run.output.find("  " + option + " ") != std::string::npos ||
                            run.output.find("  " + option + "\n") != std::string::npos;
        EXPECT_TRUE(listed) << option << " is named in the documents but not listed by --help";
    }
}

}  // namespace
