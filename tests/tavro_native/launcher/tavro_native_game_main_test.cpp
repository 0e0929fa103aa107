// The program entry as a player meets it: the executable's exit code and standard-error line for each
// command line that needs no first-run window, and the renderer's environment in a child process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/launcher/tavro_native_game_main.h"
#include "tavro_test/child_process.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

// The gate's line names the module it looked at.
std::string ModuleGate(const std::string& module = TAVRO_TITLE_AOT_PLACEHOLDER) {
    return "tavro_native_game: the packaged whole-AOT ABI-v2 title module is missing or incompatible (memory "
           "visibility ABI 2 required); install a matching runtime/title package: " +
           fs::absolute(module).lexically_normal().string() + "\n";
}

constexpr char kInteriorSunUsage[] =
    "tavro_native_game: usage: --prebuild-interior-sun --romfs PATH --renderer-cache-directory PATH --manifest PATH "
    "[--mask-table PATH] [--export-mask-table PATH]\n";

class ProgramEntryTest : public vorn_test::AppDirectoryTest {
protected:
    vorn_test::ProgramRun Start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TAVRO_VELLUNA_SONDREL);
        vorn_test::ProgramRun run =
            vorn_test::RunProgram(arguments, {"CORVANE_NO_MESSAGE_BOX=1", "SDL_AUDIODRIVER=dummy"}, 120);
        EXPECT_FALSE(run.timedOut);
        EXPECT_TRUE(run.exited) << run.errors;
        return run;
    }

    // The usage as this executable shows it: it names the program as it was run.
    static std::string Usage() { return TavroNativeGameUsage(TAVRO_VELLUNA_SONDREL); }

    // A command line the parser accepts.
    std::vector<std::string> RunOptions() const {
        return {"--a32-process-manifest", (Dir() / "manifest.json").string(), "--resource-root", Dir().string()};
    }
};

TEST_F(ProgramEntryTest, TheProductInformationIsWrittenWithTheEnhancedDefaults) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool titleLoaded;
    };
    const std::vector<Case> cases{
        {"the product information", {"--product-info"}, false},
        {"a valid module verified", {"--verify-title-plugin", TAVRO_MINITITLE_MODULE}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vorn_test::ProgramRun run = Start(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        const nlohmann::json document = nlohmann::json::parse(run.output, nullptr, false);
        ASSERT_TRUE(document.is_object()) << run.output;
        EXPECT_EQ(document.at("format"), "corvane_product_info_v1");
        EXPECT_EQ(document.at("private_title_loaded"), c.titleLoaded);
        EXPECT_EQ(document.at("default_config").at("Graphics").at("Preset"), "Enhanced");
    }
}

TEST_F(ProgramEntryTest, CommandLinesEndWithTheirExitCodeAndMessage) {
    const std::string placeholder = TAVRO_TITLE_AOT_PLACEHOLDER;
    const fs::path profile = Dir() / "profile.json";
    vorn_test::WriteFile(profile, nlohmann::json{{"format", "tavro_native_game_launch_profile_v1"},
                                                 {"arguments", {"--title-plugin", placeholder}}}
                                      .dump());
    std::vector<std::string> placeholderRun{"--title-plugin", placeholder};
    for (const std::string& option : RunOptions()) placeholderRun.push_back(option);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string errors;  // with exit code 2 followed by the usage text
    };
    const std::vector<Case> cases{
        {"a sub-command word with an operand reaches the parser", {"--product-info", "x"}, 2,
         "tavro_native_game: --product-info is a command of its own and takes no other argument: x cannot follow "
         "it\n"},
        {"a command first, with options after it", {"--product-info", "--frames", "10"}, 2,
         "tavro_native_game: --product-info is a command of its own and takes no other argument: --frames cannot "
         "follow it\n"},
        {"a one-operand command with a second", {"--game-language-info", "title.3ds", "--frames", "10"}, 2,
         "tavro_native_game: --game-language-info is a command of its own and takes only one argument: --frames "
         "cannot follow it\n"},
        {"a command after another option", {"--frames", "10", "--product-info"}, 2,
         "tavro_native_game: --product-info must be the first argument, as a command of its own\n"},
        {"a profile option without its path", {"--launch-profile"}, 1,
         "tavro_native_game: --launch-profile requires a path\n"},
        {"an empty profile path", {"--launch-profile", ""}, 1, "tavro_native_game: --launch-profile requires a path\n"},
        {"an invalid option", {"--no-such-option"}, 2, "tavro_native_game: unknown option: --no-such-option\n"},
        {"an option without its value", {"--frames"}, 2, "tavro_native_game: --frames needs a value\n"},
        {"a named profile that is not there", {"--launch-profile", (Dir() / "absent.json").string()}, 1,
         "tavro_native_game: could not open native game launch profile: " + (Dir() / "absent.json").string() +
             "\n"},
        {"the module twice, from the profile and the command line",
         {"--launch-profile", profile.string(), "--title-plugin", placeholder}, 1,
         "tavro_native_game: --title-plugin requires exactly one path\n"},
        {"the module option as the last argument", {"--extended-diagnostics", "--title-plugin"}, 1,
         "tavro_native_game: --title-plugin requires exactly one path\n"},
        // The module is bound before parsing: the invalid option after it is never seen.
        {"a missing module file", {"--title-plugin", (Dir() / "absent.so").string(), "--no-such-option"}, 1,
         "tavro_native_game: Selected title plugin is missing: " + (Dir() / "absent.so").string() + "\n"},
        {"the placeholder module at the gate", placeholderRun, 1, ModuleGate()},
        {"the placeholder module verified", {"--verify-title-plugin", placeholder}, 1,
         "tavro_native_game: Selected title plugin does not expose a valid whole-AOT ABI v2\n"},
        {"the interior-sun tool alone", {"--prebuild-interior-sun"}, 1, kInteriorSunUsage},
        {"the interior-sun tool with only a RomFS", {"--prebuild-interior-sun", "--romfs", "x"}, 1, kInteriorSunUsage},
        {"an interior-sun option twice", {"--prebuild-interior-sun", "--romfs", "x", "--romfs", "y"}, 1,
         "tavro_native_game: unknown or repeated interior-sun tool argument\n"},
        {"an interior-sun option without its value", {"--prebuild-interior-sun", "--romfs", "x", "--manifest"}, 1,
         "tavro_native_game: missing interior-sun tool argument\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vorn_test::ProgramRun run = Start(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.errors, c.exitCode == 2 ? c.errors + Usage() : c.errors);
        const bool profileRead = c.arguments.size() > 1 && c.arguments[0] == "--launch-profile" &&
                                 !c.arguments[1].empty() && fs::exists(c.arguments[1]);
        EXPECT_EQ(run.output.find("Using native game launch profile") != std::string::npos, profileRead) << run.output;
    }
}

// A named profile that cannot run, given alone as the README runs one, opens no setup window (on this
// private display nobody would answer it): the start ends on the file the profile lacks.
TEST_F(ProgramEntryTest, ANamedProfileGivenAloneEndsOnTheFileItLacks) {
    const fs::path manifest = Dir() / "manifest.json";
    vorn_test::WriteFile(manifest, "{}");
    const fs::path absent = Dir() / "nope.json";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string errorLine;
    };
    const std::vector<Case> cases{
        {"a profile naming no module: the one beside the program is looked at",
         {"--a32-process-manifest", manifest.string(), "--resource-root", Dir().string()},
         ModuleGate((fs::path(TAVRO_VELLUNA_SONDREL).parent_path() / "corvane_title_aot.so").string())},
        {"a profile naming a missing manifest",
         {"--title-plugin", TAVRO_MINITITLE_MODULE, "--a32-process-manifest", absent.string(), "--resource-root",
          Dir().string()},
         "tavro_native_game: cannot open native process manifest: " + absent.string() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path profile = Dir() / "alone.launch.json";
        vorn_test::WriteFile(profile,
                             nlohmann::json{{"format", "tavro_native_game_launch_profile_v1"}, {"arguments", c.arguments}}
                                 .dump());
        const vorn_test::ProgramRun run =
            vorn_test::RunProgram({TAVRO_VELLUNA_SONDREL, "--launch-profile", profile.string()},
                                  {"CORVANE_NO_MESSAGE_BOX=1", "SDL_AUDIODRIVER=dummy"}, 60);
        if (run.timedOut) {
            ADD_FAILURE() << "still running after a minute: " << run.output << run.errors;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.errorLine), std::string::npos) << run.errors;
    }
}

// A start refused before the window opens says why on standard error, and the README's troubleshooting
// table quotes the line, with the value that differs from run to run in its place-holder.
TEST_F(ProgramEntryTest, StartRefusalsHaveTheirRowInTheReadme) {
    const fs::path controls = Dir() / "tavro_controls.json";
    vorn_test::WriteFile(controls, "");
    std::vector<std::string> damagedControls{"--controls-config", controls.string()};
    for (const std::string& option : RunOptions()) damagedControls.push_back(option);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string value;        // the part of the line a row quotes by its place-holder
        std::string placeholder;
        std::string quotedUpTo;   // the row quotes the line this far
    };
    const std::vector<Case> cases{
        {{"--frames", "10", "--product-info"}, 2, "--product-info", "<option>", ", as a command of its own"},
        {{"--product-info", "--frames", "10"}, 2, "--product-info", "<command>", " takes no other argument: "},
        {{"--frames", "10", "--launch-profile", "p.json"}, 2, "", "", "--launch-profile must be the first argument"},
        {damagedControls, 1, controls.string(), "<file>", ": cannot parse native control config: "},
    };
    const std::string readme = vorn_test::ReadFile(TAVRO_README);
    for (const Case& c : cases) {
        const vorn_test::ProgramRun run = Start(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        const std::string prefix = "tavro_native_game: ";
        ASSERT_TRUE(run.errors.starts_with(prefix)) << run.errors;
        std::string line = run.errors.substr(prefix.size(), run.errors.find('\n') - prefix.size());
        const std::size_t end = line.find(c.quotedUpTo);
        ASSERT_NE(end, std::string::npos) << line;
        line.resize(end + c.quotedUpTo.size());
        if (!c.value.empty()) {
            ASSERT_EQ(line.rfind(c.value, 0), 0u) << line;
            line.replace(0, c.value.size(), c.placeholder);
        }
        bool quoted = false;
        std::istringstream rows(readme);
        for (std::string row; std::getline(rows, row);) {
            if (row.starts_with("| \"") && row.find('"' + line) != std::string::npos) quoted = true;
        }
        EXPECT_TRUE(quoted) << "no troubleshooting row quoting: " << line;
    }
}

// The prebuild sub-command over synthetic rooms as a folder and as an image: exit 0, a manifest the
// python json module reads with the expected form, and one trace line per room job.
TEST_F(ProgramEntryTest, TheInteriorSunToolPrebuildsAFolderAndAnImage) {
    const std::string scripts = TAVRO_INTERIOR_SUN_FIXTURES;
    ASSERT_EQ(std::system((std::string(TAVRO_PYTHON3) + " " + scripts + "/make_rooms.py " + Dir().string()).c_str()), 0);
    for (const char* romfs : {"folder", "romfs.bin"}) {
        SCOPED_TRACE(romfs);
        const fs::path manifest = Dir() / (std::string(romfs) + ".json");
        const vorn_test::ProgramRun run =
            Start({"--prebuild-interior-sun", "--romfs", (Dir() / romfs).string(), "--renderer-cache-directory",
                   (Dir() / (std::string(romfs) + "_cache")).string(), "--manifest", manifest.string()});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::size_t traces = 0;
        for (std::size_t at = run.errors.find("CORVANE_INTERIOR_SUN "); at != std::string::npos;
             at = run.errors.find("CORVANE_INTERIOR_SUN ", at + 1))
            ++traces;
        EXPECT_EQ(traces, 3u) << run.errors;
        EXPECT_EQ(std::system((std::string(TAVRO_PYTHON3) + " " + scripts + "/check_manifest.py " + manifest.string()).c_str()),
                  0);
    }
}

// A damaged top-screen file ends start-up with the decoder's message; a valid one passes the parser
// and the run goes on to the module gate.
TEST_F(ProgramEntryTest, TheTopScreenConfigurationIsReadWhileParsing) {
    const fs::path damaged = Dir() / "damaged_topscreen.json";
    const fs::path valid = Dir() / "topscreen.json";
    vorn_test::WriteFile(damaged, R"({"schema": "tavro_topscreen_ui_v2", "camera_zoom_percent": 77})");
    vorn_test::WriteFile(valid, R"({"schema": "tavro_topscreen_ui_v2", "camera_zoom_percent": 130})");
    const auto arguments = [this](const fs::path& config) {
        std::vector<std::string> list{"--title-plugin", TAVRO_TITLE_AOT_PLACEHOLDER, "--ui-profile", "topscreen",
                                      "--topscreen-config", config.string()};
        for (const std::string& option : RunOptions()) list.push_back(option);
        return list;
    };
    const vorn_test::ProgramRun refused = Start(arguments(damaged));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.errors, "tavro_native_game: TopScreen camera_zoom_percent must use 5 percent steps\n");
    const vorn_test::ProgramRun accepted = Start(arguments(valid));
    EXPECT_EQ(accepted.exitCode, 1);
    EXPECT_EQ(accepted.errors, ModuleGate());
}

TEST_F(ProgramEntryTest, AProfileIsNamedQuotedAndAbsoluteBeforeItsArgumentsRun) {
    fs::create_directories(Dir() / "a\"b");
    const fs::path profile = Dir() / "a\"b" / "profile.json";
    vorn_test::WriteFile(profile, nlohmann::json{{"format", "tavro_native_game_launch_profile_v1"},
                                                 {"arguments", {"--no-such-option"}}}
                                      .dump());
    const fs::path relative = fs::relative(profile, Dir());
    // A further argument keeps the first-run step out of it.
    const vorn_test::ProgramRun run = Start({"--launch-profile", ("." / relative).string(), "--extended-diagnostics"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, "tavro_native_game: unknown option: --no-such-option\n" + Usage());
    std::string quoted = profile.lexically_normal().string();
    quoted.replace(quoted.find('"'), 1, "\\\"");
    EXPECT_EQ(run.output, "Using native game launch profile: \"" + quoted + "\"\n");
}

// "--help" anywhere a run's options go: the usage on standard output, nothing else, exit 0, also after
// a profile's options.
TEST_F(ProgramEntryTest, HelpShowsTheUsageOnStandardOutput) {
    const fs::path profile = Dir() / "profile.json";
    vorn_test::WriteFile(profile, nlohmann::json{{"format", "tavro_native_game_launch_profile_v1"},
                                                 {"arguments", {"--frames", "3"}}}
                                      .dump());
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"--frames", "3", "--help", "--bogus"}}) {
        const vorn_test::ProgramRun run = Start(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.output, Usage());
    }
    const vorn_test::ProgramRun profiled = Start({"--launch-profile", profile.string(), "--help"});
    EXPECT_EQ(profiled.exitCode, 0);
    EXPECT_EQ(profiled.errors, "");
    EXPECT_TRUE(profiled.output.ends_with(Usage())) << profiled.output;
}

// A start that stops on a file names the file (with the line and column of a syntax error) and leaves
// the file as it was.
TEST_F(ProgramEntryTest, StartUpErrorsNameTheirFile) {
    fs::create_directories(Dir() / "settings");
    const fs::path settings = Dir() / "settings" / "tavro_native_game.json";
    const std::string damagedSettings = "{\n  \"Audio\": {\"Muted\": true,}\n}\n";
    vorn_test::WriteFile(settings, damagedSettings);
    const fs::path controls = Dir() / "tavro_controls.json";
    const std::string damagedControls = "{\"schema\": \"tavro_native_controls_v1\" \"profile\"}";
    vorn_test::WriteFile(controls, damagedControls);
    const fs::path manifest = Dir() / "absent_manifest.json";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string start;  // the message after the prefix starts so
        const char* place;  // in the message, or null
    };
    const std::vector<Case> cases{
        {"a damaged settings document", {"--config", settings.string()},
         "cannot parse configuration file " + settings.string() + ": ", "line 2, column 27"},
        {"a damaged controls file", {"--controls-config", controls.string()},
         controls.string() + ": cannot parse native control config: ", "line 1, column 47"},
        {"a missing manifest", {"--title-plugin", TAVRO_MINITITLE_MODULE, "--a32-process-manifest", manifest.string()},
         "cannot open native process manifest: " + manifest.string(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        if (c.arguments[0] != "--title-plugin") {
            arguments.insert(arguments.end(), {"--a32-process-manifest", manifest.string()});
        }
        arguments.insert(arguments.end(), {"--resource-root", Dir().string()});
        const vorn_test::ProgramRun run = Start(arguments);
        EXPECT_EQ(run.exitCode, 1);
        const std::size_t at = run.errors.find("tavro_native_game: " + c.start);
        EXPECT_NE(at, std::string::npos) << run.errors;
        if (c.place != nullptr) {
            EXPECT_NE(run.errors.find(c.place, at), std::string::npos) << run.errors;
        }
    }
    EXPECT_EQ(vorn_test::ReadFile(settings), damagedSettings);
    EXPECT_EQ(vorn_test::ReadFile(controls), damagedControls);
}

TEST_F(ProgramEntryTest, GameLanguageInfoPrintsCompactJsonThatSelectsEnglish) {
    const vorn_test::ProgramRun run = Start({"--game-language-info", TAVRO_LANGUAGE_IMAGE});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), '\n');
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "compact: one line";
    const vorn_test::ProgramRun check = vorn_test::RunProgram(
        {TAVRO_PYTHON3, "-c", "import json,sys; d=json.loads(sys.argv[1]); print(d['selected'])", run.output}, {}, 60);
    EXPECT_EQ(check.exitCode, 0) << check.errors;
    EXPECT_EQ(check.output, "en\n");
}

const std::vector<std::string> kRendererVariables{
    "CORVANE_RENDERER_CACHE_DIR",    "CORVANE_WATER_TEXTURE_CATALOG",         "CORVANE_SCENE_LIGHT_CATALOG",
    "TAVRO_PICA_AOT_SHADER_PACK",    "TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY", "TAVRO_PICA_PIPELINE_INVENTORY",
    "TAVRO_PICA_PIPELINE_MANIFEST",  "TAVRO_PICA_AOT_SHADER_STRICT",          "TAVRO_PICA_PIPELINE_PREWARM"};

// Each variable as "name=value" or "name unset", one a line.
std::string DescribeRendererVariables() {
    std::string text;
    for (const std::string& name : kRendererVariables) {
        const char* value = std::getenv(name.c_str());
        text += value == nullptr ? name + " unset\n" : name + "=" + value + "\n";
    }
    return text;
}

void ClearRendererVariables() {
    for (const std::string& name : kRendererVariables) unsetenv(name.c_str());
}

TEST(RendererEnvironmentTest, OnlyGivenPathsAndSwitchesAreSetAndInheritedValuesSurvive) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        ClearRendererVariables();
        setenv("CORVANE_SCENE_LIGHT_CATALOG", "/inherited/lights", 1);
        setenv("TAVRO_PICA_PIPELINE_PREWARM", "inherited", 1);
        TavroNativeGameLaunch launch;
        launch.rendererCacheDirectory = "/cache";
        launch.picaPipelineManifest = "/pipelines/manifest.json";
        launch.picaAotShaderStrict = true;
        ExportRendererEnvironment(launch);
        return DescribeRendererVariables();
    });
    ASSERT_TRUE(outcome.exited);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.output;
    EXPECT_EQ(outcome.output,
              "CORVANE_RENDERER_CACHE_DIR=/cache\n"
              "CORVANE_WATER_TEXTURE_CATALOG unset\n"
              "CORVANE_SCENE_LIGHT_CATALOG=/inherited/lights\n"
              "TAVRO_PICA_AOT_SHADER_PACK unset\n"
              "TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY unset\n"
              "TAVRO_PICA_PIPELINE_INVENTORY unset\n"
              "TAVRO_PICA_PIPELINE_MANIFEST=/pipelines/manifest.json\n"
              "TAVRO_PICA_AOT_SHADER_STRICT=1\n"
              "TAVRO_PICA_PIPELINE_PREWARM=inherited\n");
}

TEST(RendererEnvironmentTest, ARejectedCommandLineChangesNoVariable) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        ClearRendererVariables();
        std::vector<std::string> strings{"VellunaSondrel", "--renderer-cache-directory", "/cache",
                                         "--pica-aot-shader-strict", "--no-such-option"};
        std::vector<char*> argv;
        for (std::string& each : strings) argv.push_back(each.data());
        argv.push_back(nullptr);
        const int code = SDL_main(static_cast<int>(strings.size()), argv.data());
        return std::to_string(code) + "\n" + DescribeRendererVariables();
    });
    ASSERT_TRUE(outcome.exited);
    std::string expected = "2\n";
    for (const std::string& name : kRendererVariables) expected += name + " unset\n";
    EXPECT_EQ(outcome.output, expected);
}

TEST(RendererEnvironmentTest, AVariableThatCannotBeSetNamesItself) {
    try {
        SetRendererEnvironment("BAD=NAME", "/somewhere");
        FAIL() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "could not set BAD=NAME");
    }
    EXPECT_NO_THROW(SetRendererEnvironment("BAD=NAME", ""));
}

}  // namespace
