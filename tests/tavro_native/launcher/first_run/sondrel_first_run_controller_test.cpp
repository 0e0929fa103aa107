// The setup's steps without a window, against a python3 fake kit (tests/fixtures/launcher/fake_kit.py).

#include "tavro_native/launcher/first_run/sondrel_first_run_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/executable_path.h"
#include "tavro_native/launcher/first_run/sondrel_first_run_texts.h"
#include "tavro_test/machine_wait.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace texts = SondrelFrontend::FirstRunTexts;
using SondrelFrontend::FirstRunController;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so it
// shows up in the caller as a mismatch or a parse failure.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own kit and data directories inside one temporary directory. SetUp provides
// the fake script, but kit.json is left to the tests; without it the controller reports the kit as
// missing. The tests write the kit file first, then build the controller, set a ROM path, call
// PrepareGame and drive frames until the run is over.
class FirstRunControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Kit());
        fs::copy_file(tavro_test::FixturesDir() / "launcher" / "fake_kit.py", Kit() / "fake_kit.py");
    }

    fs::path Kit() const { return dir_.Path() / "kit"; }
    // SetUp does not create this directory, so the files that the tests read back from it can
    // exist only if the run created it.
    fs::path DataRoot() const { return dir_.Path() / "data"; }

    // A kit file whose python is Debian's and whose script sits beside it (a relative path).
    void WriteKit(const nlohmann::json& fake, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json kit = {{"python", TAVRO_PYTHON3}, {"script", "fake_kit.py"}, {"fake", fake}};
        // update replaces keys of the same name, so extra can override python, as the test with a
        // missing interpreter does, or add a key such as windows_tools.
        kit.update(extra);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a controller reads it.
        std::ofstream(Kit() / "kit.json") << kit.dump();
    }

    SondrelFrontend::FirstRunPaths Paths() const {
        // The data directory is not passed on its own; the one on the kit's command line is the
        // parent of this first path.
        return SondrelFrontend::MakeFirstRunPaths(DataRoot() / "native-launch.json", (Kit() / "kit.json").string(),
                                                  "/unused");
    }

    // Frames until the kit has finished (bounded by tavro_test::WaitUntil).
    void RunUntilIdleOrClosing(FirstRunController& controller) {
        // The result of the wait is not used here, so callers check Running or CloseRequested
        // afterwards.
        tavro_test::WaitUntil(
            [&] {
                // Checked before the frame calls because BeginFrame clears a close request. With
                // the order reversed, the request made by a finished kit would be lost before it
                // was seen.
                if (!controller.Running() || controller.CloseRequested()) return true;
                controller.BeginFrame();
                controller.PollProgress();
                controller.PollKit();
                return false;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(5));
    }

    tavro_test::TempDir dir_;
};

TEST_F(FirstRunControllerTest, TheKitGetsItsCommandLineAndASuccessWithAProfileCloses) {
    // Exit code 0 together with a written profile makes the setup close by itself; the next test
    // shows that 0 without a profile does not.
    WriteKit({{"message", "Building the title module"}, {"write_profile", true}, {"exit", 0}});
    FirstRunController controller(Paths(), false);
    EXPECT_EQ(controller.Heading(), texts::kFirstTimeHeading);
    EXPECT_EQ(controller.StatusText(), texts::kFirstTimePrompt);
    EXPECT_EQ(controller.HintText(), texts::kBuildToolsHint);
    EXPECT_FALSE(controller.PrepareEnabled()) << "no ROM yet";
    // The leading space, the inner spaces and the command substitution must reach the kit as one
    // unchanged argument. If a shell took part, it would create a file named pwned, which the end
    // of this test looks for.
    const std::string rom = " my $(touch pwned) rom.3ds";
    controller.SetRomPath(rom);
    ASSERT_TRUE(controller.PrepareEnabled());

    controller.PrepareGame();
    EXPECT_TRUE(controller.Running());
    EXPECT_FALSE(controller.RomControlsEnabled());
    // Neither event may take effect during a run: quitting must not request closing, and the
    // dropped file must not replace the ROM path.
    controller.OnQuit();
    controller.OnFileDropped("/other.cci");
    EXPECT_FALSE(controller.CloseRequested()) << "no closing while the kit runs";
    EXPECT_EQ(controller.RomPath(), rom);
    RunUntilIdleOrClosing(controller);
    EXPECT_TRUE(controller.CloseRequested());
    EXPECT_EQ(controller.Result(), 1);
    EXPECT_EQ(controller.Finish(), 1);

    // The arguments as recorded during the run. The first is the full path of the script although
    // kit.json gives it as a relative one, so it was resolved against the kit directory.
    const nlohmann::json argv = nlohmann::json::parse(Contents(DataRoot() / "kit-arguments.json"));
    const nlohmann::json expected = {(Kit() / "fake_kit.py").string(),
                                     "--kit",
                                     (Kit() / "kit.json").string(),
                                     "--host",
                                     tavro_platform::ExecutablePath()->string(),
                                     "--rom",
                                     rom,
                                     "--data-root",
                                     DataRoot().string(),
                                     "--progress-file",
                                     (DataRoot() / "setup-progress.json").string(),
                                     "--cancel-file",
                                     (DataRoot() / "setup-cancel").string()};
    EXPECT_EQ(argv, expected);
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_TRUE(fs::exists(DataRoot() / "setup-progress.json")) << "the progress file stays";
}

TEST_F(FirstRunControllerTest, FailedOrProfilelessRunsReturnToIdle) {
    struct Case {
        const char* name;
        nlohmann::json fake;
        std::string status;
    };
    // The final status is the last message if there was one, the starting text if no progress was
    // written, and the did-not-finish text if the message was empty. Exit code 0 without a profile
    // ends like exit code 3.
    for (const Case& c : {
             Case{"zero without a profile", {{"message", "Almost there"}, {"exit", 0}}, "Almost there"},
             Case{"failure after a message", {{"message", "Extracting"}, {"exit", 3}}, "Extracting"},
             Case{"failure without progress", {{"exit", 3}}, texts::kStarting},
             Case{"failure after an empty message", {{"message", ""}, {"exit", 3}}, texts::kDidNotFinish},
         }) {
        // The cases share one data directory, and the progress file outlives a run. The third case
        // therefore also checks that "Extracting" from the second does not show up again.
        WriteKit(c.fake);
        FirstRunController controller(Paths(), true);
        controller.SetRomPath("rom.cci");
        controller.PrepareGame();
        RunUntilIdleOrClosing(controller);
        EXPECT_FALSE(controller.Running()) << c.name;
        EXPECT_FALSE(controller.CloseRequested()) << c.name;
        EXPECT_EQ(controller.Result(), 0) << c.name;
        EXPECT_EQ(controller.StatusText(), c.status) << c.name;
        EXPECT_TRUE(controller.PrepareEnabled()) << c.name << ": ready for another try";
        EXPECT_EQ(controller.Finish(), 0);
    }
}

TEST_F(FirstRunControllerTest, AKitThatCannotStartFailsLikeMinusOne) {
    // The override names an interpreter that does not exist, so no script runs to write progress
    // and the status keeps the starting text.
    WriteKit({}, {{"python", (Kit() / "no-such-python").string()}});
    FirstRunController controller(Paths(), false);
    controller.SetRomPath("rom.3ds");
    controller.PrepareGame();
    RunUntilIdleOrClosing(controller);
    EXPECT_FALSE(controller.Running());
    EXPECT_EQ(controller.Result(), 0);
    EXPECT_EQ(controller.StatusText(), texts::kStarting);
}

TEST_F(FirstRunControllerTest, CancelWritesTheMarkerAndWaitsForTheKit) {
    // The fake kit waits for the cancel marker, up to a limit, before it exits with 4, so the run
    // is still going when CancelSetup is called.
    WriteKit({{"wait_for_cancel", tavro_test::MachineBoundSeconds(60)}, {"exit", 4}});
    FirstRunController controller(Paths(), false);
    controller.SetRomPath("rom.3ds");
    controller.PrepareGame();
    ASSERT_TRUE(controller.Running());
    // Cancelling is a request: it changes the status at once, but the kit is still running
    // afterwards and ends by itself when it finds the marker.
    controller.CancelSetup();
    EXPECT_EQ(controller.StatusText(), texts::kCancelling);
    // Close is refused as long as the kit runs, even after a cancel.
    controller.Close();
    EXPECT_FALSE(controller.CloseRequested());
    RunUntilIdleOrClosing(controller);
    EXPECT_FALSE(controller.Running());
    EXPECT_EQ(Contents(DataRoot() / "cancel-seen"), "cancel");
    EXPECT_EQ(Contents(DataRoot() / "setup-cancel"), "cancel");
    // The nonzero exit code does not replace the cancelling text with the did-not-finish text.
    EXPECT_EQ(controller.StatusText(), texts::kCancelling);
    controller.Finish();
    EXPECT_FALSE(fs::exists(DataRoot() / "setup-cancel")) << "closing removes the marker";
}

TEST_F(FirstRunControllerTest, AMissingKitDisablesTheRomControlsButNotClosing) {
    FirstRunController controller(Paths(), true);
    EXPECT_FALSE(controller.KitPresent());
    EXPECT_EQ(controller.StatusText(), texts::kKitMissing);
    EXPECT_EQ(controller.Heading(), texts::kExistingGameHeading);
    // A path is set so that the missing kit, and not an empty path, is what keeps PrepareEnabled
    // false.
    controller.SetRomPath("rom.3ds");
    EXPECT_FALSE(controller.RomControlsEnabled());
    EXPECT_FALSE(controller.PrepareEnabled());
    // Called although PrepareEnabled is false: the method has to refuse by itself and not rely on
    // a disabled button.
    controller.PrepareGame();
    EXPECT_FALSE(controller.Running());
    controller.ContinueWithExistingGame();
    EXPECT_TRUE(controller.CloseRequested());
    // Continuing with the existing game returns 1, the same value as a completed setup.
    EXPECT_EQ(controller.Finish(), 1);
}

TEST_F(FirstRunControllerTest, KitFileTextsAndItsFaultsOnPrepare) {
    // The presence of the key is enough: even with a null value it selects the hint about included
    // tools.
    WriteKit({}, {{"windows_tools", nullptr}});
    EXPECT_EQ(FirstRunController(Paths(), false).HintText(), texts::kIncludedToolsHint);

    // Cut-off JSON still counts as a present kit, and the hint falls back to the build tools one.
    // The parse error appears in PrepareGame as status text and does not leave the controller as
    // an exception.
    std::ofstream(Kit() / "kit.json") << "{\"python\": ";
    FirstRunController broken(Paths(), false);
    EXPECT_TRUE(broken.KitPresent());
    EXPECT_EQ(broken.HintText(), texts::kBuildToolsHint);
    broken.SetRomPath("rom.3ds");
    broken.PrepareGame();
    EXPECT_FALSE(broken.Running());
    EXPECT_NE(broken.StatusText().find("parse error"), std::string::npos) << broken.StatusText();

    // Valid JSON with a number where a string is needed is reported in the same way, through the
    // status text.
    std::ofstream(Kit() / "kit.json", std::ios::trunc) << R"({"python": 3, "script": "fake_kit.py"})";
    FirstRunController numeric(Paths(), false);
    numeric.SetRomPath("rom.3ds");
    numeric.PrepareGame();
    EXPECT_FALSE(numeric.Running());
    EXPECT_NE(numeric.StatusText().find("type must be string"), std::string::npos) << numeric.StatusText();
}

TEST_F(FirstRunControllerTest, RomPathsAreCutToTheBufferAndEmptyChoicesChangeNothing) {
    FirstRunController controller(Paths(), false);
    // 9000 characters do not fit, so the path is cut and one place of the buffer stays free.
    controller.OnFileDropped(std::string(9000, 'r'));
    EXPECT_EQ(controller.RomPath().size(), FirstRunController::kRomBufferSize - 1);
    // A shorter path must replace the long one completely, with nothing of the old text left
    // behind it.
    controller.OnFileDropped("/roms/game.bin");
    EXPECT_EQ(controller.RomPath(), "/roms/game.bin");
    controller.RomChosen({});
    EXPECT_EQ(controller.RomPath(), "/roms/game.bin");
    controller.RomChosen("/roms/other.3ds");
    EXPECT_EQ(controller.RomPath(), "/roms/other.3ds");
    // With no kit running, quitting takes effect at once, unlike in the first test.
    controller.OnQuit();
    EXPECT_TRUE(controller.CloseRequested());
    // A close request lasts until the next BeginFrame, so a caller has to read it before starting
    // another frame.
    controller.BeginFrame();
    EXPECT_FALSE(controller.CloseRequested());
    controller.Close();
    // Closing without a completed setup or the choice of the existing game gives 0.
    EXPECT_EQ(controller.Finish(), 0);
}

}  // namespace
