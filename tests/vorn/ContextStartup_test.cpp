// The launcher's start-up order, performed by a driver program on a private X server: every service
// appears at its step, and teardown releases them in the context's order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

class ContextStartupTest : public vorn_test::AppDirectoryTest {
protected:
    // Runs the driver with the archive root as its only argument. With onDisplay the display
    // program goes in front and receives the driver's command line as its own arguments.
    vorn_test::ProgramRun RunDriver(const fs::path& root, std::vector<std::string> environment, bool onDisplay) {
        std::vector<std::string> args{VORN_STARTUP_DRIVER, root.string()};
        if (onDisplay) args.insert(args.begin(), VORN_PRIVATE_DISPLAY);
        return vorn_test::RunProgram(args, environment, 120);
    }
};

// getline drops the line ends and yields no empty entry after a final newline, so back() is the
// last line really printed. Empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The messages of the log's records that are in the wanted list, in the order they were written.
std::vector<std::string> LoggedInOrder(const std::string& log, const std::vector<std::string>& wanted) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(log)) {
        // A record starts with three bracketed parts: time, source and level. The first "] [" ends
        // the time and the second ends the source, so the next "] " ends the level and the message
        // follows. In a line without any "] [", npos + 3 wraps round to 2, the second search finds
        // nothing either, and the line is skipped.
        const std::size_t level = line.find("] [", line.find("] [") + 3);
        const std::size_t message = level == std::string::npos ? level : line.find("] ", level + 3);
        if (message == std::string::npos) continue;
        const std::string text = line.substr(message + 2);
        // The whole message must match, so "destruct window" is not taken for "destruct
        // fast3dwindow". Repeats are kept, which makes a service released twice fail the
        // comparison.
        if (std::find(wanted.begin(), wanted.end(), text) != wanted.end()) found.push_back(text);
    }
    return found;
}

TEST_F(ContextStartupTest, TheThirteenStepsCreateEachServiceInOrderAndTeardownReleasesThemInOrder) {
    fs::create_directories(Dir() / "root");
    vorn_test::WriteFile(Dir() / "root" / "version", "1");
    vorn_test::WriteFile(Dir() / "root" / "gamecontrollerdb.txt", "");
    const vorn_test::ProgramRun run = RunDriver(Dir() / "root", {"CORVANE_NO_MESSAGE_BOX=1"}, true);
    // Checked before the exit code, which says nothing useful about a run that was cut off.
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited && run.exitCode == 0) << run.output << run.errors;

    // Each printed step lists the services that exist by then, so the lines share growing
    // prefixes. Comparing the complete output catches a service that appears too early as well as
    // one that is late.
    const std::string early = " logger config cvars";
    const std::string set = early + " resources deck crash console events filedrop";
    EXPECT_EQ(Lines(run.output), (std::vector<std::string>{
                                     "step 1:", "step 2:", "step 3:" + early, "step 4:" + early, "step 5:" + early,
                                     "step 6:" + early + " resources", "step 7:" + early + " resources",
                                     "step 8:" + early + " resources deck", "step 9:" + set,
                                     "step 10:" + set + " window", "step 11:" + set + " window",
                                     "step 12:" + set + " window audio", "cursor shown: 1",
                                     "step 13:" + set + " window audio"}));

    const std::vector<std::string> releases{"destruct context",       "destruct audio",
                                            "destruct fast3dwindow",  "destruct window",
                                            "destruct console",       "destruct crash handler",
                                            "destruct control deck",  "destruct ResourceManager",
                                            "destruct console variables", "destruct config"};
    // Equality with the filtered log demands every release exactly once and in this order. Other
    // messages in between are ignored.
    EXPECT_EQ(LoggedInOrder(vorn_test::ReadFile(Dir() / "logs" / "startup.log"), releases), releases);

    // The configuration was saved with the window's start values.
    const nlohmann::json saved = nlohmann::json::parse(vorn_test::ReadFile(Dir() / "startup.json"));
    // Read after the driver has ended, so these values come from the file it left behind.
    EXPECT_EQ(saved["Window"]["Width"], 640);
    EXPECT_EQ(saved["Window"]["Backend"]["Id"], 2);
}

TEST_F(ContextStartupTest, WithoutAnArchiveStartUpStopsAtStepSixWithoutBlocking) {
    // Both ways of running without a message box must end alike: switched off by the variable, or
    // impossible because the display variables are emptied.
    const struct {
        std::vector<std::string> environment;
        bool onDisplay;
    } cases[] = {
        {{"CORVANE_NO_MESSAGE_BOX=1"}, true},                          // a display, boxes switched off
        {{"CORVANE_NO_MESSAGE_BOX=", "DISPLAY=", "WAYLAND_DISPLAY="}, false},  // no display at all
    };
    for (const auto& c : cases) {
        // This folder is never created, so the driver finds no archive.
        const vorn_test::ProgramRun run = RunDriver(Dir() / "absent", c.environment, c.onDisplay);
        // A box waiting for a click would show up here as a timeout.
        ASSERT_FALSE(run.timedOut) << c.onDisplay;
        EXPECT_TRUE(run.exited && run.exitCode == 1) << run.output << run.errors;
        ASSERT_FALSE(Lines(run.output).empty());
        // Step 6 is where the resources would appear in a complete start-up, so nothing after it
        // may have run.
        EXPECT_EQ(Lines(run.output).back(), "start-up stopped at step 6");
        // The user's message goes to standard error, and the log gets a record of its own.
        EXPECT_NE(run.errors.find("VKA file not found: Main VKA file not found. Please generate one"),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(vorn_test::ReadFile(Dir() / "logs" / "startup.log").find("[error] Main VKA file not found!"),
                  std::string::npos);
    }
}

}  // namespace
