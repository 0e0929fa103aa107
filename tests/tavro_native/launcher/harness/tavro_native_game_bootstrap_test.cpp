/*
 * Checks how a command line becomes a launch record: the record's starting values, what parsing
 * stores, the two number readers, the reasons given for a refusal, and the usage text. Parsing
 * ends in true for a runnable line, false for a refused one, or a std::runtime_error for a wrong
 * value or combination, and the tests keep these apart. The parsing tests share a fixture with a
 * fresh working folder and data folder, since the result depends on the environment and on files
 * found there. Most options are rows of one table, run by one loop.
 */
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/launcher/harness/tavro_native_game_application_id.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using TavroNativeGame::GameplayTimingMode;
using TavroNativeGame::TavroUiProfile;
using Action = TavroNativeGameLaunch::ScriptedSavestateAction;

// These are the values of a record that no parser has touched. Parsing changes some of them even
// when no option is given: the window title and the backend id differ in the first case of the
// option table.
TEST(LaunchRecord, DefaultsBeforeParsing) {
    const TavroNativeGameLaunch launch;
    EXPECT_EQ(launch.args.windowTitle, "TAVRO Native Fast3D Demo");
    EXPECT_EQ(launch.args.shortName, "tavro_native_fast3d_demo");
    EXPECT_EQ(launch.args.configFile, "tavro_native_fast3d_demo.json");
    EXPECT_EQ(launch.args.screenshotInterval, 1u);
    EXPECT_EQ(launch.args.width, 1280u);
    EXPECT_EQ(launch.args.height, 720u);
    EXPECT_EQ(launch.args.audioSampleRate, 44100u);
    EXPECT_EQ(launch.args.audioSampleLength, 1024u);
    EXPECT_EQ(launch.args.audioDesiredBuffered, 2480u);
    // No backend is chosen yet; parsing sets the id, to 4 when no renderer option is given.
    EXPECT_EQ(launch.args.windowBackendId, -1);
    EXPECT_EQ(launch.args.renderer, "nri");
    EXPECT_TRUE(launch.args.resourceRoot.empty());
    EXPECT_TRUE(launch.args.extraArchives.empty());
    EXPECT_TRUE(launch.args.output.empty());
    EXPECT_TRUE(launch.processManifest.empty());
    EXPECT_TRUE(launch.controlsConfig.empty());
    EXPECT_TRUE(launch.convertState.empty());
    EXPECT_TRUE(launch.parallelPresentation);
    EXPECT_TRUE(launch.massAotDisabled);
    // The two rates belong to the timing mode below: 30 simulation steps a second, shown at 60
    // with interpolation. Changing one default without the others would make the record contradict
    // itself.
    EXPECT_EQ(launch.simulationRate, 30u);
    EXPECT_EQ(launch.presentationRate, 60u);
    EXPECT_EQ(launch.wholeAotBlockBudget, 1000000u);
    EXPECT_EQ(launch.uiProfile, TavroUiProfile::Tavro);
    EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Native30Interpolated);
    // Compared as a whole with a default-constructed object, so a changed default in the launch
    // record shows up without a check for each field.
    EXPECT_EQ(launch.topscreenUi, TavroNativeGame::TopScreenUiConfig{});
    EXPECT_EQ(launch.controls, TavroNativeGame::NativeControlDefaults());
    EXPECT_TRUE(launch.savestateActions.empty());
}

TEST(LaunchRecord, DefaultControlsAreAFreshInstallationsAndPlayFromEveryDevice) {
    const TavroNativeGame::NativeControlConfig controls = TavroNativeGameLaunch{}.controls;
    EXPECT_TRUE(controls.keyboard && controls.mouse && controls.controller);
    EXPECT_FALSE(controls.capture_mouse);
    EXPECT_TRUE(controls.controller_touchpad_enabled);
    EXPECT_EQ(controls.profile, Quarrow::Input::ControlProfile::Custom);
    EXPECT_EQ(controls.aim_source, Quarrow::Input::MotionSource::Automatic);
    EXPECT_EQ(controls.free_camera_source, Quarrow::Input::MotionSource::Automatic);
    // An ASSERT, because the lines below index entry 17 and must not run on a shorter list.
    ASSERT_EQ(controls.bindings.size(), 25u);
    // dpad_right (action 17) on the right arrow key and the gamepad's D-pad.
    EXPECT_EQ(static_cast<std::uint32_t>(controls.bindings[17].keyboard_primary), 333u);
    EXPECT_EQ(controls.bindings[17].gamepad, Quarrow::Input::GamepadButton::DpadRight);
    // The defaults must pass the same validation as a loaded file. The null pointer is for a
    // caller that wants no error text.
    EXPECT_TRUE(TavroNativeGame::ValidateNativeControlConfig(controls, nullptr));
    std::string error;
    // A copy of the defaults, so a failed load can be seen to leave the caller's settings in
    // place.
    TavroNativeGame::NativeControlConfig loaded = controls;
    loaded.keyboard = true;
    // A missing file is reported by false and a message that names the path, not by an exception.
    EXPECT_FALSE(TavroNativeGame::LoadNativeControlConfig("missing/tavro_controls.json", &loaded, &error));
    EXPECT_EQ(error, "cannot open native control config: missing/tavro_controls.json");
    EXPECT_TRUE(loaded.keyboard);
}

TEST(LaunchRecord, ArgsCopyAssignment) {
    Args source;
    source.windowTitle = "title";
    source.resourceRoot = "res";
    // Three entries give the vector its own storage, so the copy has something to duplicate.
    source.extraArchives = {"a.zip", "b.zip", "c"};
    source.maxSeconds = 2.5;
    source.windowBackendId = 4;

    Args target;
    target = source;
    EXPECT_EQ(target.extraArchives, source.extraArchives);
    EXPECT_EQ(target.windowTitle, "title");
    EXPECT_EQ(target.resourceRoot, "res");
    EXPECT_EQ(target.maxSeconds, 2.5);
    EXPECT_EQ(target.windowBackendId, 4);

    // Assigning an object to itself must keep its contents; an assignment that freed the old list
    // before copying would lose the three archives.
    Args& self = target;
    target = self;
    EXPECT_EQ(target.extraArchives.size(), 3u);
    EXPECT_EQ(target.extraArchives[2], "c");
    EXPECT_EQ(target.windowTitle, "title");
}

// Each case runs in a fresh working directory, so no configuration or controls file lies around.
class ParseTavroNativeGameArgsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the change, since TearDown needs the folder that the process came from.
        previous_ = fs::current_path();
        fs::current_path(folder_.Path());
        // Read back from the system and not taken from the temporary folder's path: where that
        // path holds a symbolic link the two can differ, and the parser's absolute paths are
        // compared with this one.
        cwd_ = fs::current_path();
        // The per-user data folder: a folder of the test's own.
        for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
            // A variable that is not set is not recorded, so TearDown can tell "unset" from "set
            // to nothing".
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        }
        // Both variables can name the data folder, so one is removed and the other points into the
        // test's folder. Without this, the parser could find the controls file of whoever runs the
        // test.
        unsetenv("LOCALAPPDATA");
        setenv("XDG_DATA_HOME", (cwd_ / "data").c_str(), 1);
    }
    void TearDown() override {
        // Both are cleared first and then the recorded ones are set again, so a variable that was
        // absent before the test is absent after it.
        unsetenv("LOCALAPPDATA");
        unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        // The process leaves the temporary folder here, before the member that owns it is
        // destroyed.
        fs::current_path(previous_);
    }

    // Calls the parser the way main would. The options are copied into strings of the helper's own
    // because argv has to point at writable characters.
    static bool Parse(const std::vector<std::string>& options, TavroNativeGameLaunch& launch,
                      std::string* refusal = nullptr) {
        // The program name takes index 0, so the options start at index 1.
        std::vector<std::string> storage{"tavro_native_game"};
        storage.insert(storage.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of storage, which therefore must not grow or change
        // after this loop.
        for (std::string& argument : storage) argv.push_back(argument.data());
        // The list ends in a null pointer like a real argv, and the count passed on does not
        // include it.
        argv.push_back(nullptr);
        return ParseTavroNativeGameArgs(static_cast<int>(storage.size()), argv.data(), launch, refusal);
    }

    tavro_test::TempDir folder_;
    fs::path previous_;
    fs::path cwd_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// RuntimeError is a separate outcome from False: the first is thrown for a wrong value or
// combination, the second is returned when the line is not runnable or not understood.
enum class Outcome { True, False, RuntimeError };

struct Case {
    const char* name;
    std::vector<std::string> options;
    // Decides which other fields are used: the message for RuntimeError, the check for the other
    // two.
    Outcome outcome;
    std::string message;  // of a std::runtime_error
    // Runs after a refused line as well as an accepted one, since a refused launch can still hold
    // resolved values. A null function means there is nothing more to check; cwd is the folder
    // that relative paths start from.
    std::function<void(const TavroNativeGameLaunch&, const fs::path& cwd)> check;
};

// Puts the two required options in front, so a case lists just what it is about. The case's own
// words stay last, which is how Runnable({"--config"}) ends in an option without a value.
std::vector<std::string> Runnable(std::vector<std::string> options) {
    options.insert(options.begin(), {"--a32-process-manifest", "manifest.json", "--resource-root", "res"});
    return options;
}

// The path is built once here so that the options and the expected messages contain the same text.
std::string Fixture(const char* name) { return (tavro_test::FixturesDir() / "launcher" / name).string(); }

TEST_F(ParseTavroNativeGameArgsTest, OptionsChecksAndMessages) {
    // Texts that several cases expect are kept in one place; the comparison covers the whole
    // message, so they must match to the letter.
    const std::string expects = "--savestate-action expects FRAME:save|save+settings|load|load+settings[:PATH]";
    const std::string belowNative = "presentation rates below the native 30 Hz simulation clock are not supported yet";
    // The file and what it holds are named.
    const auto invalidConfig = [](const char* fixture, const std::string& found) {
        // Builds the expected text from the file and from what was found in it, so a case gives
        // only the part that differs, such as "mode 2".
        return "gameplay_timing.mode in the runtime config " + Fixture(fixture) + " is invalid (" + found +
               "): it takes \"native30_interpolated\", \"native30_no_interpolation\" or \"enhanced60\"";
    };
    const std::string convert = "--convert-state requires --load-state and excludes other savestate options";
    const std::string saveTogether = "--save-state and --save-state-frame must be specified together";
    const std::string fixedRange = "fixed delta seconds must be in (0, 0.05]";

    const Case cases[] = {
        {"no option at all", {}, Outcome::False, "",
         [](const TavroNativeGameLaunch& l, const fs::path& cwd) {
             // The line is refused because the required options are missing, yet the backend,
             // title and file paths are already settled.
             EXPECT_EQ(l.args.windowBackendId, 4);
             EXPECT_EQ(l.args.windowTitle, "Velluna Sondrel");
             EXPECT_EQ(l.args.shortName, TavroNativeGame::kTavroNativeGameApplicationId);
             // The run's files go to the per-user data folder, not the working folder.
             const fs::path data = cwd / "data" / "Velluna Sondrel";
             // XDG_DATA_HOME is cwd/data in this fixture, and the application's folder is added
             // below it.
             EXPECT_EQ(l.args.configFile, (data / "tavro_native_game.json").string());
             EXPECT_EQ(l.controlsConfig, data / "tavro_controls.json");
             // Checked separately, because the working folder is where the controls file goes when
             // the configuration file lies there.
             EXPECT_NE(l.controlsConfig, cwd / "tavro_controls.json");
             EXPECT_EQ(l.controls, TavroNativeGame::NativeControlDefaults());
         }},
        {"manifest without resource root", {"--a32-process-manifest", "m.json"}, Outcome::False, "", nullptr},
        {"runnable", Runnable({}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             EXPECT_EQ(l.processManifest, "manifest.json");
             EXPECT_EQ(l.args.resourceRoot, "res");
             EXPECT_EQ(l.simulationRate, 30u);
             EXPECT_FALSE(l.visualInterpolationDisabled);
             // Zero means that no fixed step was asked for.
             EXPECT_EQ(l.args.fixedDeltaSeconds, 0.0);
         }},
        {"--config without value", Runnable({"--config"}), Outcome::False, "", nullptr},
        {"unknown argument ends the walk", {"--bogus", "--frames", "x"}, Outcome::False, "", nullptr},
        {"--launch-profile reaching the parser", Runnable({"--launch-profile", "p.json"}), Outcome::False, "",
         nullptr},
        {"case-sensitive renderer", Runnable({"--renderer", "Vulkan"}), Outcome::False, "", nullptr},
        {"vulkan renderer", Runnable({"--renderer", "vulkan"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.args.windowBackendId, 4); }},
        {"opengl renderer", Runnable({"--renderer", "opengl"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.args.windowBackendId, 2); }},
        {"unknown UI profile", Runnable({"--ui-profile", "TopScreen"}), Outcome::False, "", nullptr},
        {"halvoric UI profile", Runnable({"--ui-profile", "halvoric"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.uiProfile, TavroUiProfile::Halvoric); }},

        {"presentation rate 29", Runnable({"--presentation-rate", "29"}), Outcome::RuntimeError, belowNative,
         nullptr},
        {"presentation rate free", Runnable({"--presentation-rate", "free"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.presentationRate, 0u); }},
        {"presentation rate 0", Runnable({"--presentation-rate", "0"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.presentationRate, 0u); }},
        {"presentation rate 144", Runnable({"--presentation-rate", "144"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.presentationRate, 144u); }},
        {"benchmark forces an unpaced presentation and one step",
         Runnable({"--presentation-rate", "144", "--throughput-benchmark", "--frames", "100"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // The 144 that was asked for is replaced by 0, the unpaced setting, and the step is
             // one simulation step at 30 Hz. The benchmark thus runs as fast as it can while the
             // game still advances evenly.
             EXPECT_EQ(l.presentationRate, 0u);
             EXPECT_EQ(l.args.fixedDeltaSeconds, 1.0 / 30.0);
         }},
        {"benchmark step of the enhanced mode",
         Runnable({"--throughput-benchmark", "--max-seconds", "3", "--gameplay-timing", "enhanced60",
                   "--fixed-delta-seconds", "0.0166666666667"}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // The option gave 0.0166666666667, which is close enough to one step to be accepted,
             // and the exact 1.0 / 60.0 is stored in its place. In the case further down, 0.02 is
             // too far from 1/30 and is refused.
             EXPECT_EQ(l.args.fixedDeltaSeconds, 1.0 / 60.0);
             EXPECT_EQ(l.simulationRate, 60u);
         }},
        {"benchmark without a limit", Runnable({"--throughput-benchmark"}), Outcome::RuntimeError,
         "--throughput-benchmark requires --frames or --max-seconds", nullptr},
        {"benchmark with another fixed delta",
         Runnable({"--throughput-benchmark", "--frames", "100", "--fixed-delta-seconds", "0.02"}),
         Outcome::RuntimeError, "--throughput-benchmark fixed delta must equal one native simulation step", nullptr},

        {"simulation rate 30 without interpolation",
         Runnable({"--simulation-rate", "30", "--disable-visual-interpolation"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // Rate 30 alone selects the interpolated mode; the second option then turns it into
             // the one without interpolation.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Native30NoInterpolation);
             EXPECT_TRUE(l.visualInterpolationDisabled);
         }},
        {"simulation rate against the timing mode",
         Runnable({"--simulation-rate", "30", "--disable-visual-interpolation", "--gameplay-timing",
                   "native30_interpolated"}),
         Outcome::RuntimeError, "--simulation-rate conflicts with --gameplay-timing", nullptr},
        {"simulation rate 60", Runnable({"--simulation-rate", "60"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // Rate 60 is another way to ask for the enhanced mode, and it switches interpolation
             // off without the separate option.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Enhanced60);
             EXPECT_EQ(l.simulationRate, 60u);
             EXPECT_TRUE(l.visualInterpolationDisabled);
         }},
        {"simulation rate 45", Runnable({"--simulation-rate", "45"}), Outcome::RuntimeError,
         "--simulation-rate supports only 30 or 60; use --gameplay-timing", nullptr},
        {"simulation rate 0", Runnable({"--simulation-rate", "0"}), Outcome::RuntimeError,
         "simulation rate must be positive", nullptr},
        {"no interpolation keeps the enhanced mode",
         Runnable({"--disable-visual-interpolation", "--gameplay-timing", "enhanced60"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // The enhanced mode already runs without interpolation, so the switch has nothing to
             // change and must not pull the mode down to 30 Hz.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Enhanced60);
             EXPECT_TRUE(l.visualInterpolationDisabled);
         }},
        {"no interpolation turns mode 0 into mode 1", Runnable({"--disable-visual-interpolation"}), Outcome::True,
         "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // Here the switch meets the default mode and does change it, unlike in the case
             // above.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Native30NoInterpolation);
         }},
        {"dashed timing name", Runnable({"--gameplay-timing", "native30-no-interpolation"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // Dashes are accepted in place of underscores, and the mode sets the interpolation
             // flag with it.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Native30NoInterpolation);
             EXPECT_TRUE(l.visualInterpolationDisabled);
         }},
        {"unknown timing name", Runnable({"--gameplay-timing", "fast"}), Outcome::RuntimeError,
         "unknown TAVRO gameplay timing mode", nullptr},

        {"configuration file selects the mode", Runnable({"--config", Fixture("config_timing_enhanced.json")}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // With no timing option on the command line the file decides, and the simulation rate
             // follows the mode.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Enhanced60);
             EXPECT_EQ(l.simulationRate, 60u);
             // The controls file is looked for beside the configuration file.
             EXPECT_EQ(l.controlsConfig, tavro_test::FixturesDir() / "launcher" / "tavro_controls.json");
         }},
        {"command line mode beats the configuration file",
         Runnable({"--config", Fixture("config_timing_enhanced.json"), "--gameplay-timing",
                   "native30_no_interpolation"}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // The same file asks for the enhanced mode, so this result can come only from the
             // command line.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Native30NoInterpolation);
         }},
        {"simulation rate beats the configuration file",
         Runnable({"--config", Fixture("config_timing_enhanced.json"), "--simulation-rate", "30"}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // The older way of giving the rate also outranks the file: 30 wins over the 60 of the
             // enhanced mode.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Native30Interpolated);
         }},
        {"configuration mode as a number", Runnable({"--config", Fixture("config_timing_number.json")}),
         Outcome::RuntimeError, invalidConfig("config_timing_number.json", "mode 2"), nullptr},
        {"invalid configuration mode even with --gameplay-timing",
         Runnable({"--gameplay-timing", "enhanced60", "--config", Fixture("config_timing_number.json")}),
         Outcome::RuntimeError, invalidConfig("config_timing_number.json", "mode 2"), nullptr},
        {"configuration timing not an object", Runnable({"--config", Fixture("config_timing_not_object.json")}),
         Outcome::RuntimeError, invalidConfig("config_timing_not_object.json", "gameplay_timing is a string"),
         nullptr},
        // The configuration reader says it and runs on the defaults; so does the timing.
        {"configuration with a number too big to read", Runnable({"--config", Fixture("config_number_overflow.json")}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // The file is there, but its values are not used, so the mode is the default and
             // parsing goes on.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Native30Interpolated);
         }},
        {"damaged configuration file", Runnable({"--config", Fixture("config_syntax_error.json")}),
         Outcome::RuntimeError,
         "cannot parse configuration file " + Fixture("config_syntax_error.json") +
             ": [json.exception.parse_error.101] parse error at line 3, column 23: syntax error while parsing "
             "object separator - unexpected string literal; expected ':'",
         nullptr},
        {"configuration root not an object", Runnable({"--config", Fixture("config_root_array.json")}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // Valid JSON with the wrong kind of root falls back to the defaults, while the syntax
             // error in the case before stops the start.
             EXPECT_EQ(l.gameplayTiming, GameplayTimingMode::Native30Interpolated);
         }},
        {"empty configuration name", Runnable({"--config", ""}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path& cwd) {
             EXPECT_EQ(l.args.configFile, "");
             EXPECT_EQ(l.controlsConfig, cwd / "tavro_controls.json");
         }},
        {"missing configuration file", Runnable({"--config", "sub/../absent.json"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path& cwd) {
             // Absolute but not normalised; the controls default is normalised.
             EXPECT_EQ(l.args.configFile, (cwd / "sub/../absent.json").string());
             EXPECT_EQ(l.controlsConfig, cwd / "tavro_controls.json");
         }},

        {"fixed delta 0.05", Runnable({"--fixed-delta-seconds", "0.05"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.args.fixedDeltaSeconds, 0.05); }},
        {"fixed delta 0.0500001", Runnable({"--fixed-delta-seconds", "0.0500001"}), Outcome::RuntimeError,
         fixedRange, nullptr},
        {"fixed delta 0", Runnable({"--fixed-delta-seconds", "0"}), Outcome::RuntimeError, fixedRange, nullptr},
        {"fixed delta with trailing text", Runnable({"--fixed-delta-seconds", "0.01s"}), Outcome::RuntimeError,
         "invalid fixed delta seconds: 0.01s", nullptr},
        {"negative maximum seconds", Runnable({"--max-seconds", "-5"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.args.maxSeconds, 0.0); }},

        {"save action", Runnable({"--savestate-action", "120:save"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // The fields are the frame, whether it loads, whether settings are included, and the
             // path. A plain save has both flags off and no path.
             EXPECT_EQ(l.savestateActions, (std::vector<Action>{{120, false, false, {}}}));
         }},
        {"load with settings and a path holding colons",
         Runnable({"--savestate-action", "120:load+settings:C:/states/a:b.tavrosav", "--savestate-action",
                   "7:save+settings"}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // Only the first two colons separate parts; the rest is the path, so
             // "C:/states/a:b.tavrosav" stays whole. The actions keep the order of the command
             // line, frame 120 before frame 7, and are not sorted.
             EXPECT_EQ(l.savestateActions, (std::vector<Action>{{120, true, true, "C:/states/a:b.tavrosav"},
                                                                {7, false, true, {}}}));
         }},
        {"action without colon", Runnable({"--savestate-action", "120"}), Outcome::RuntimeError, expects, nullptr},
        {"unknown action", Runnable({"--savestate-action", "120:jump:x"}), Outcome::RuntimeError, expects,
         nullptr},
        {"action frame not a number", Runnable({"--savestate-action", "x:save"}), Outcome::RuntimeError,
         "invalid savestate action frame: x", nullptr},
        {"action frame with trailing text", Runnable({"--savestate-action", "12a:save"}), Outcome::RuntimeError,
         "invalid savestate action frame: 12a", nullptr},

        {"frame count beyond 32 bits", Runnable({"--frames", "4294967296"}), Outcome::RuntimeError,
         "invalid frame count: 4294967296", nullptr},
        {"frame count 5000000000", Runnable({"--frames", "5000000000"}), Outcome::RuntimeError,
         "invalid frame count: 5000000000", nullptr},
        {"frame count abc", Runnable({"--frames", "abc"}), Outcome::RuntimeError, "invalid frame count: abc", nullptr},
        {"frame count -5", Runnable({"--frames", "-5"}), Outcome::RuntimeError, "invalid frame count: -5", nullptr},
        {"frame count 4294967295", Runnable({"--frames", "4294967295"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.args.frames, 4294967295u); }},
        {"simulation rate -30", Runnable({"--simulation-rate", "-30"}), Outcome::RuntimeError,
         "invalid simulation rate: -30", nullptr},
        {"presentation rate 60hz", Runnable({"--presentation-rate", "60hz"}), Outcome::RuntimeError,
         "invalid presentation rate: 60hz", nullptr},
        {"whole-AOT block budget -1", Runnable({"--whole-aot-block-budget", "-1"}), Outcome::RuntimeError,
         "invalid whole-AOT block budget: -1", nullptr},
        {"savestate frame +3", Runnable({"--save-state-frame", "+3"}), Outcome::RuntimeError,
         "invalid savestate frame: +3", nullptr},
        {"screenshot start frame -1", Runnable({"--screenshot-start-frame", "-1"}), Outcome::RuntimeError,
         "invalid screenshot start frame: -1", nullptr},
        {"screenshot interval 1e2", Runnable({"--screenshot-interval", "1e2"}), Outcome::RuntimeError,
         "invalid screenshot interval: 1e2", nullptr},
        {"warm-up frames x", Runnable({"--benchmark-warmup-frames", "x"}), Outcome::RuntimeError,
         "invalid benchmark warm-up frame count: x", nullptr},
        {"width 99999999999", Runnable({"--width", "99999999999"}), Outcome::RuntimeError,
         "invalid width: 99999999999", nullptr},
        {"height -720", Runnable({"--height", "-720"}), Outcome::RuntimeError, "invalid height: -720", nullptr},
        {"maximum seconds ten", Runnable({"--max-seconds", "ten"}), Outcome::RuntimeError,
         "invalid maximum seconds: ten", nullptr},
        {"maximum seconds 1e999", Runnable({"--max-seconds", "1e999"}), Outcome::RuntimeError,
         "invalid maximum seconds: 1e999", nullptr},
        {"fixed delta seconds abc", Runnable({"--fixed-delta-seconds", "abc"}), Outcome::RuntimeError,
         "invalid fixed delta seconds: abc", nullptr},
        {"zero interval and size are stored as 1",
         Runnable({"--screenshot-interval", "0", "--width", "0", "--height", "0"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // Zero is raised to 1 instead of refused, so later code can divide by the interval
             // and work with a picture that has a size.
             EXPECT_EQ(l.args.screenshotInterval, 1u);
             EXPECT_EQ(l.args.width, 1u);
             EXPECT_EQ(l.args.height, 1u);
         }},
        {"whole-AOT block budget 0", Runnable({"--whole-aot-block-budget", "0"}), Outcome::RuntimeError,
         "whole-AOT block budget must be positive", nullptr},

        {"later occurrence wins; switches",
         Runnable({"--frames", "5", "--frames", "9", "--serial-presentation", "--enable-mass-aot", "--disable-audio",
                   "--screenshot-sequence", "--output", "a/../summary.json", "--pica-aot-shader-pack",
                   "a/../pack.tvps"}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path& cwd) {
             // A repeated option overwrites the earlier value: 5, then 9.
             EXPECT_EQ(l.args.frames, 9u);
             // The serial and mass-AOT switches act on fields that default to true, so giving them
             // turns the fields off.
             EXPECT_FALSE(l.parallelPresentation);
             EXPECT_FALSE(l.massAotDisabled);
             EXPECT_TRUE(l.audioDisabled);
             EXPECT_TRUE(l.args.screenshotSequence);
             // The output path is kept as typed, while the shader pack below becomes absolute and
             // normalised: "a/../pack.tvps" turns into pack.tvps in the working folder.
             EXPECT_EQ(l.args.output, "a/../summary.json");
             EXPECT_EQ(l.picaAotShaderPack, cwd / "pack.tvps");
         }},

        {"missing controls file keeps the defaults", Runnable({"--controls-config", "x/../absent.json"}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path& cwd) {
             // Naming a file that does not exist is no error; its path is still resolved and kept,
             // and the controls stay at their defaults.
             EXPECT_EQ(l.controlsConfig, cwd / "absent.json");
             EXPECT_EQ(l.controls, TavroNativeGame::NativeControlDefaults());
         }},
        // A file that does not load stops the start: running on defaults would overwrite it at the next save.
        {"a controls file without its schema stops the start",
         Runnable({"--controls-config", Fixture("controls/tavro_controls.json")}), Outcome::RuntimeError,
         Fixture("controls/tavro_controls.json") + ": native control config schema must be tavro_native_controls_v1",
         nullptr},
        {"the default controls file beside the configuration is read too",
         Runnable({"--config", Fixture("controls/tavro_native_game.json")}), Outcome::RuntimeError,
         Fixture("controls/tavro_controls.json") + ": native control config schema must be tavro_native_controls_v1",
         nullptr},
        {"a controls file with an unknown member stops the start",
         Runnable({"--controls-config", Fixture("controls/unknown_field.json")}), Outcome::RuntimeError,
         Fixture("controls/unknown_field.json") + ": unknown native control config field: zebra", nullptr},
        {"a controls file is read", Runnable({"--controls-config", Fixture("controls/dpad_right_on_d.json")}),
         Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             EXPECT_EQ(l.controls.profile, Quarrow::Input::ControlProfile::Custom);
             // Action 17 is on key 333 by default, so 32 shows that the file's binding was really
             // taken over.
             EXPECT_EQ(l.controls.bindings[17].keyboard_primary, Quarrow::Input::KeyboardKey{32});
             EXPECT_EQ(l.controls.bindings[3].keyboard_primary, Quarrow::Input::KeyboardKey::None);
             EXPECT_FALSE(l.controls.capture_mouse);
         }},

        {"top-screen configuration needs the profile", Runnable({"--topscreen-config", Fixture("topscreen_ui.json")}),
         Outcome::RuntimeError, "--topscreen-config requires --ui-profile topscreen", nullptr},
        {"missing top-screen configuration", Runnable({"--ui-profile", "topscreen", "--topscreen-config", "ui.json"}),
         Outcome::RuntimeError, "TopScreen UI config does not exist: ui.json", nullptr},
        {"a top-screen configuration is read into the launch",
         Runnable({"--ui-profile", "topscreen", "--topscreen-config", Fixture("topscreen_ui.json")}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) {
             // Starts from the defaults and changes two fields, so the comparison also requires
             // the remaining fields to be untouched by the file.
             TavroNativeGame::TopScreenUiConfig expected;
             expected.hud_scale = 1.0f;
             expected.roll_dash = false;
             EXPECT_EQ(l.topscreenUi, expected);
         }},
        {"a damaged top-screen configuration ends with the decoder's message",
         Runnable({"--ui-profile", "topscreen", "--topscreen-config", Fixture("topscreen_ui_damaged.json")}),
         Outcome::RuntimeError, "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps", nullptr},
        {"texture overrides need the profile", Runnable({"--topscreen-texture-overrides", "t.tvtu"}),
         Outcome::RuntimeError, "--topscreen-texture-overrides requires --ui-profile topscreen", nullptr},
        {"missing texture overrides", Runnable({"--ui-profile", "topscreen", "--topscreen-texture-overrides", "t.tvtu"}),
         Outcome::RuntimeError, "TopScreen texture override pack does not exist: t.tvtu", nullptr},
        {"missing player animations",
         Runnable({"--ui-profile", "topscreen", "--topscreen-jorv-animations", "j.xjq"}), Outcome::RuntimeError,
         "TopScreen Jorv animations do not exist: j.xjq", nullptr},
        {"HD atlas needs the overrides", Runnable({"--ui-profile", "topscreen", "--topscreen-ui-atlas-hd", "a.png"}),
         Outcome::RuntimeError,
         "--topscreen-ui-atlas-hd requires --ui-profile topscreen and --topscreen-texture-overrides", nullptr},

        {"scenario without catalog", Runnable({"--scenario", "intro"}), Outcome::RuntimeError,
         "--scenario-catalog and --scenario must be specified together", nullptr},
        {"strict without scenario", Runnable({"--scenario-strict"}), Outcome::RuntimeError,
         "--scenario-strict requires a structural scenario", nullptr},
        {"auto exit without scenario", Runnable({"--scenario-auto-exit"}), Outcome::RuntimeError,
         "--scenario-auto-exit requires a structural scenario", nullptr},
        {"save state without frame", Runnable({"--save-state", "s.tavrosav"}), Outcome::RuntimeError, saveTogether,
         nullptr},
        {"save frame without state", Runnable({"--save-state-frame", "10"}), Outcome::RuntimeError, saveTogether,
         nullptr},
        {"convert with load settings",
         Runnable({"--convert-state", "n.tavrosav", "--load-state", "o.tavrosav", "--load-state-with-settings"}),
         Outcome::RuntimeError, convert, nullptr},
        {"convert with an action",
         Runnable({"--convert-state", "n.tavrosav", "--load-state", "o.tavrosav", "--savestate-action", "1:save"}),
         Outcome::RuntimeError, convert, nullptr},
        {"convert", Runnable({"--convert-state", "n.tavrosav", "--load-state", "o.tavrosav"}), Outcome::True, "",
         [](const TavroNativeGameLaunch& l, const fs::path&) { EXPECT_EQ(l.convertState, "n.tavrosav"); }},
    };

    for (const Case& c : cases) {
        // Adds the case name to a failure; without it a message would give the same line for the
        // whole table.
        SCOPED_TRACE(c.name);
        // A new record for each case, so nothing an earlier command line stored can satisfy a
        // later check.
        TavroNativeGameLaunch launch;
        switch (c.outcome) {
            case Outcome::True:
            case Outcome::False: {
                // Declared outside the macro because the assignment happens inside its block and
                // the value is needed after it.
                bool result = false;
                // An ASSERT leaves the whole test, so an unexpected exception here also skips the
                // cases that follow.
                ASSERT_NO_THROW(result = Parse(c.options, launch));
                EXPECT_EQ(result, c.outcome == Outcome::True);
                // Cases without a check hold a null function, and calling that would throw
                // std::bad_function_call.
                if (c.check) c.check(launch, cwd_);
                break;
            }
            case Outcome::RuntimeError:
                try {
                    Parse(c.options, launch);
                    // Reached only if parsing returned, whether with true or with false; a case
                    // that expects an exception accepts neither.
                    ADD_FAILURE() << "no exception";
                } catch (const std::runtime_error& error) {
                    // One side is a std::string, so the characters are compared and not the
                    // addresses. An exception of another type is not caught here and fails the
                    // test.
                    EXPECT_EQ(error.what(), c.message);
                }
                break;
        }
    }
}

// A wrong number names its option and the text: no conversion exception, no wrap-around.
void ExpectInvalid(double (*parse)(const std::string&, const char*), const char* label, const char* text) {
    // std::invalid_argument and std::out_of_range, which the standard conversions throw, are not
    // runtime errors. They would pass this handler by and fail the test, so a conversion error
    // that leaks out is noticed.
    try {
        parse(text, label);
        ADD_FAILURE() << "accepted: '" << text << "'";
    } catch (const std::runtime_error& error) {
        // The text is repeated exactly as given, with its blanks, so "1 " is reported with the
        // trailing space.
        EXPECT_EQ(error.what(), std::string("invalid ") + label + ": " + text);
    }
}

// Gives ParseU32 the signature that ExpectInvalid takes. A double holds each 32-bit value exactly,
// so the conversion loses nothing.
double ParseU32AsDouble(const std::string& text, const char* label) { return ParseU32(text, label); }

TEST(ParseU32, PlainDigitsWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // Leading zeros are plain decimal, so "007" is 7, and the limit is on the value and not on the
    // length: twenty digits are fine as long as they amount to 4294967295.
    for (const Case& c : {Case{"0", 0}, Case{"42", 42}, Case{"007", 7}, Case{"4294967295", 4294967295u},
                          Case{"00000000004294967295", 4294967295u}}) {
        EXPECT_EQ(ParseU32(c.text, "frame count"), c.value) << c.text;
    }
    // Signs and blanks are refused even where a C conversion would take them, as with "-0" and "
    // \t7". The large values guard against narrowing: cut to 32 bits, 4294967296 would become 0
    // and 5000000000 would become 705032704. The last one does not even fit in 64 bits.
    for (const char* text : {"", "x", "abc", " ", "-", "-1", "-5", "-0", "+5", " \t7", "1 ", "12x", "0x10", "1.5",
                             "1e3", "4294967296", "5000000000", "18446744073709551615", "99999999999999999999999"}) {
        ExpectInvalid(ParseU32AsDouble, "frame count", text);
    }
}

TEST(ParseDouble, PlainDecimalAndFinite) {
    struct Case {
        const char* text;
        double value;
    };
    // Either side of the decimal point may be empty, as in "2." and ".5", and both cases of the
    // exponent letter are accepted.
    for (const Case& c : {Case{"0.25", 0.25}, Case{"-5", -5.0}, Case{"1e2", 100.0}, Case{"2.", 2.0}, Case{".5", 0.5},
                          Case{"0.0333334", 0.0333334}, Case{"1E-2", 0.01}}) {
        // Compared exactly: the reader must give the same double as the compiler does for the
        // literal.
        EXPECT_EQ(ParseDouble(c.text, "maximum seconds"), c.value) << c.text;
    }
    // Several of these would pass a plain C conversion: "inf", "nan", the hexadecimal "0x1p3", a
    // leading blank or a plus sign. 1e999 is too large for a double and 1e-400 too small, and both
    // are refused instead of becoming infinity or zero.
    for (const char* text : {"", "inf", "-infinity", "nan", "2s", "seconds", " -5", "+1", "0x1p3", "1e999", "1e-400",
                             "1e", ".", "-", "1.2.3", "1e+"}) {
        ExpectInvalid(ParseDouble, "maximum seconds", text);
    }
}

// A refused command line says what was refused; "--help" is a refusal of its own kind.
TEST_F(ParseTavroNativeGameArgsTest, ARefusalNamesWhatWasRefused) {
    struct Refusal {
        std::vector<std::string> options;
        std::string reason;
        // The call returns false both for a mistake and for a request for help, so a caller needs
        // this flag to tell them apart.
        bool help;
    };
    // Words are read in order, and an option takes the next word as its value whatever it looks
    // like. In the last row "--help" is therefore the output path and not a request for help, and
    // the line is refused for its missing resource root.
    const Refusal refusals[] = {
        {Runnable({"--bogus"}), "unknown option: --bogus", false},
        {Runnable({"--frames", "1", "-x", "2"}), "unknown option: -x", false},
        {Runnable({"--frames"}), "--frames needs a value", false},
        {Runnable({"--bogus-switch"}), "unknown option: --bogus-switch", false},
        // The entry's first-argument words are said to belong first, not unknown.
        {Runnable({"--frames", "10", "--product-info"}), "--product-info must be the first argument, as a command of its own",
         false},
        {Runnable({"--game-language-info", "title.3ds"}),
         "--game-language-info must be the first argument, as a command of its own", false},
        {Runnable({"--launch-profile", "p.json"}), "--launch-profile must be the first argument", false},
        {Runnable({"--ui-profile", "TopScreen"}), "unknown --ui-profile value: TopScreen", false},
        {Runnable({"--renderer", "metal"}), "unknown --renderer value: metal", false},
        {{"--resource-root", "res"}, "--a32-process-manifest is required", false},
        {{"--a32-process-manifest", "m.json"}, "--resource-root is required", false},
        {Runnable({"--help"}), "the usage was asked for", true},
        // The walk stops at "--help": a wrong option after it is not looked at.
        {{"--help", "--bogus"}, "the usage was asked for", true},
        {{"--output", "--help", "--a32-process-manifest", "m.json"}, "--resource-root is required", false},
    };
    for (const Refusal& r : refusals) {
        // The reason doubles as the name of the case in a failure message.
        SCOPED_TRACE(r.reason);
        TavroNativeGameLaunch launch;
        std::string refusal;
        EXPECT_FALSE(Parse(r.options, launch, &refusal));
        EXPECT_EQ(refusal, r.reason);
        // Checked in each row, so an ordinary mistake must also leave the flag off.
        EXPECT_EQ(launch.helpRequested, r.help);
    }
    TavroNativeGameLaunch accepted;
    // A marker: an accepted line must not write to the refusal text, not even to clear it.
    std::string untouched = "before";
    EXPECT_TRUE(Parse(Runnable({}), accepted, &untouched));
    EXPECT_EQ(untouched, "before");
    EXPECT_FALSE(accepted.helpRequested);
}

// Splits at line feeds and drops them. "a\nb\n" gives "a" and "b" and leaves start at 4, the size
// of the text. A last line without a line feed is not added, and the check at the end fails for
// it.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop header searches again from the new start, which the body has moved past the line
    // feed just found.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the text ends with a line feed";
    return lines;
}

TEST(TavroNativeGameUsage, NamesTheProgramAsRunAndListsEveryOptionOnALineOfItsOwn) {
    const std::string text = TavroNativeGameUsage("/opt/velluna/VellunaSondrel");
    const std::vector<std::string> lines = TextLines(text);
    // Stops the test before the lines are indexed, since reading past the end of a short list is
    // undefined.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "usage: /opt/velluna/VellunaSondrel [--launch-profile <profile.json>] [options]");
    EXPECT_EQ(lines[1],
              "       /opt/velluna/VellunaSondrel --a32-process-manifest <manifest.json> --resource-root <directory> "
              "[options]");
    // An empty program name falls back to a fixed one. Searching backwards from position 0 can
    // match only at the start, so the result 0 means "begins with".
    EXPECT_EQ(TavroNativeGameUsage("").rfind("usage: tavro_native_game [--launch-profile", 0), 0u);
    // The bare command line runs the player's profile from the data folder, not a file beside the program.
    EXPECT_NE(text.find("the player's launch profile (native-launch.json in the data"), std::string::npos) << text;
    // The opposite of the check before: the usage must not send the player to a file next to the
    // program.
    EXPECT_EQ(text.find("beside it"), std::string::npos) << text;
    // The summary's frame times come with a variable, which the usage names.
    EXPECT_NE(text.find("(frame_times, slow_frames) are filled only with\nCORVANE_PACING_TRACE=1"), std::string::npos)
        << text;

    // What the usage offers is what the command line takes: the parser's options and the entry's own.
    const std::vector<std::string_view> usageOptions = TavroNativeGameUsageOptions();
    const std::vector<std::string_view> parserOptions = TavroNativeGameParserOptions();
    // Copied into strings so that both lists have the same element type for sorting and comparing.
    std::vector<std::string> offered(usageOptions.begin(), usageOptions.end());
    std::vector<std::string> taken(parserOptions.begin(), parserOptions.end());
    // The parser does not know these words as options of its own, so they are added by hand. A new
    // command of this kind has to be added here as well as to the usage.
    for (const char* own : {"--launch-profile", "--title-plugin", "--product-info", "--game-language-info",
                            "--verify-title-plugin", "--prebuild-interior-sun"}) {
        taken.emplace_back(own);
    }
    // The two lists may be in different orders, so both are sorted first. An option listed twice
    // still shows, because the lengths would then differ.
    std::sort(offered.begin(), offered.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(offered, taken);

    // Each option starts exactly one line, with a few words after it; headings end in a colon.
    for (const std::string& option : offered) {
        int starts = 0;
        for (const std::string& line : lines) {
            const std::string head = "  " + option;
            // The name must be followed by a space or by the end of the line. Otherwise
            // "--save-state" would also match the line of "--save-state-frame" and be counted
            // twice.
            if (line.rfind(head, 0) != 0 || (line.size() > head.size() && line[head.size()] != ' ')) continue;
            ++starts;
            // Two blanks after the option mark the column where its description starts, so a line
            // without them has no words of explanation.
            EXPECT_NE(line.find("  ", head.size()), std::string::npos) << line;
            EXPECT_FALSE(line.ends_with(" ")) << line;
        }
        EXPECT_EQ(starts, 1) << option;
    }
    for (const std::string& line : lines) {
        // The width limit is for the option lines, which begin with two blanks and a dash; the
        // first usage lines hold the program's path and can be longer.
        if (line.rfind("  -", 0) == 0) {
            EXPECT_LE(line.size(), 100u) << line;
        }
    }
    // Grouped: the savestate options follow their heading, the sub-commands come last.
    const auto at = [&lines](const std::string& wanted) {
        return std::find_if(lines.begin(), lines.end(),
                            [&wanted](const std::string& line) { return line.rfind(wanted, 0) == 0; }) -
               lines.begin();
    };
    // The savestate group starts with this option. A missing heading cannot pass by accident: it
    // would give the number of lines plus one, which no index reaches.
    EXPECT_EQ(at("  --load-state <checkpoint.tavrosav>"), at("Savestates:") + 1);
    EXPECT_LT(at("Other commands (first argument):"), at("  --help "));
    // Nothing may follow the last sub-command, so a line added at the end of the usage has to go
    // above it.
    EXPECT_EQ(at("  --prebuild-interior-sun "), static_cast<std::ptrdiff_t>(lines.size()) - 1);
}

TEST(TavroNativeGameUsage, IsWrittenToTheStreamAsked) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Without a stream the text goes to stderr. Both streams are captured before either call, so
    // text sent to the wrong one would show as a doubled or an empty capture.
    PrintTavroNativeGameUsage("prog");
    PrintTavroNativeGameUsage("prog", stdout);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();
    // Compared with the function that builds the text, so printing must add nothing, not even
    // another line feed.
    EXPECT_EQ(errors, TavroNativeGameUsage("prog"));
    EXPECT_EQ(output, TavroNativeGameUsage("prog"));
}

}  // namespace
