/*
 * Writes a settings.json with one Window block per case, loads it into Vorn::Config and lets
 * ConfigValueReport check the stored values against those the run uses. The checks collect issues,
 * which Issues() returns as path and message and Say() prints to standard error, one line each,
 * after the config's path. Both tests compare the list and the printed text exactly, so wording
 * and order count.
 */
#include "tavro_native/launcher/harness/config_value_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/config/Config.h"
#include "vorn_test_support.h"

namespace TavroNativeGame {
namespace {

class ConfigValueReportTest : public vorn_test::AppDirectoryTest {};

// The start replaces the stored window size by the run's: one that is no whole number of pixels is
// said with the file and the key, beside what the run uses.
TEST_F(ConfigValueReportTest, AStoredWindowSizeThatIsNoWholeNumberOfPixelsIsSaid) {
    struct Case {
        const char* window;
        std::vector<std::string> said;
    };
    const std::string width = "Window.Width: invalid value replaced by the run's 1280 pixels";
    const std::string height = "Window.Height: invalid value replaced by the run's 720 pixels";
    // Accepted sizes run from 1 to 2147483647, the largest 32-bit signed integer; one more is
    // refused, as are zero, negatives, fractions, strings and null. A missing key is no issue, and
    // a Width nested under Fullscreen is not taken for Window.Width.
    const std::vector<Case> cases{
        {R"({"Width": 99999999999999, "Height": "tall"})", {width, height}},
        {R"({"Width": 0, "Height": -720})", {width, height}},
        {R"({"Width": 1280.5, "Height": null})", {width, height}},
        {R"({"Width": 2147483648, "Height": 18446744073709551615})", {width, height}},
        {R"({"Width": 2147483647, "Height": 1})", {}},
        {R"({"Width": 1600})", {}},
        {R"({"Fullscreen": {"Width": "wide"}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        vorn_test::WriteFile(Dir() / "settings.json", std::string(R"({"Window": )") + c.window + "}");
        Vorn::Config config((Dir() / "settings.json").string());
        ConfigValueReport stored(config);
        // Issues keep the order of the checks, so width comes before height in the expected list.
        stored.WindowSize("Window.Width", 1280);
        stored.WindowSize("Window.Height", 720);
        std::vector<std::string> said;
        for (const Fast::Tavro::GraphicsSettingsIssue& issue : stored.Issues()) said.push_back(issue.Path + ": " + issue.Message);
        EXPECT_EQ(said, c.said);
        testing::internal::CaptureStderr();
        stored.Say();
        std::string lines;
        for (const std::string& line : c.said) lines += "TAVRO config \"" + config.GetPath() + "\" " + line + "\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), lines);
    }
}

// The start writes the run's window backend and "not full screen" over the stored ones: one that
// names no backend, or is no true or false, is said. What the window and audio readers noted they
// replaced is said with them, once.
TEST_F(ConfigValueReportTest, TheStartsOtherWindowValuesAndTheReadersNotesAreSaidOnce) {
    struct Case {
        const char* window;
        std::vector<std::string> said;
    };
    const std::string id = "Window.Backend.Id: invalid value replaced by the run's window backend 4";
    const std::string fullscreen = "Window.Fullscreen.Enabled: invalid value restored from defaults";
    const std::string position = "Window.PositionX: invalid value replaced by 100";
    // Ids 2 and -1 pass although the run uses 4: a stored value is said only when it is invalid,
    // not when it merely differs. For the flag, 1 and null are as wrong as "yes", while a missing
    // key is silent.
    const std::vector<Case> cases{
        {R"({"Backend": {"Id": 77}, "Fullscreen": {"Enabled": "yes"}})", {id, fullscreen, position}},
        {R"({"Backend": {"Id": "vulkan"}, "Fullscreen": {"Enabled": 1}})", {id, fullscreen, position}},
        {R"({"Backend": {"Id": 1}, "Fullscreen": {"Enabled": null}})", {id, fullscreen, position}},
        {R"({"Backend": {"Id": 2}, "Fullscreen": {"Enabled": true}})", {position}},
        {R"({"Backend": {"Id": -1}})", {position}},
        {R"({"Width": 1280})", {position}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        vorn_test::WriteFile(Dir() / "settings.json", std::string(R"({"Window": )") + c.window + "}");
        Vorn::Config config((Dir() / "settings.json").string());
        ConfigValueReport stored(config);
        stored.WindowBackend("Window.Backend.Id", 4);
        stored.Flag("Window.Fullscreen.Enabled", false);
        // Two notes for one key end as one issue with the later value, 100.
        config.NoteReplaced("Window.PositionX", "7");
        config.NoteReplaced("Window.PositionX", "100");
        stored.TakeReplaced();
        // The second take must add nothing, or the position would be listed twice.
        stored.TakeReplaced();
        std::vector<std::string> said;
        for (const Fast::Tavro::GraphicsSettingsIssue& issue : stored.Issues()) said.push_back(issue.Path + ": " + issue.Message);
        EXPECT_EQ(said, c.said);
        testing::internal::CaptureStderr();
        stored.Say();
        std::string lines;
        for (const std::string& line : c.said) lines += "TAVRO config \"" + config.GetPath() + "\" " + line + "\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), lines);
    }
}

}  // namespace
}  // namespace TavroNativeGame
