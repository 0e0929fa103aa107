// The fixture title's profile run by the program over a data folder that is not as a new one is:
// its log folder taken by a file, a launch marker left by a start that ended early, another copy
// running on it, a folder where the save-state preferences go, or a full disk. Each start says what it
// found on standard error, runs to the guest's exit, and keeps the player's settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "picture_run.h"
#include "tavro_test/machine_wait.h"
#include "tavro_test/shared_spirv_store.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

class PictureDataFolderRun : public vorn_test::AppDirectoryTest {
protected:
    fs::path Data() const { return picture_run::RunDataFolder(Dir()); }
    vorn_test::ProgramRun Run(const std::vector<std::string>& extra = {}) const {
        tavro_test::ShareSpirvStore(fs::path(TAVRO_PICTURE_PROFILE).parent_path() / "renderer_cache");
        std::vector<std::string> command = {TAVRO_VELLUNA_SONDREL, "--launch-profile", TAVRO_PICTURE_PROFILE};
        command.insert(command.end(), extra.begin(), extra.end());
        return vorn_test::RunProgram(command, picture_run::HeadlessEnvironment(Dir()), picture_run::kRunSeconds);
    }
};

// A file where the log folder goes (what a read-only folder is to anyone but root) and the marker of
// a start that ended in its first minute, over stored TAA: the run says on standard error that it has
// no log file, why and where, and puts its warnings there; it resets the display settings, keeps the
// player's block under "GraphicsBackup" and says so once in the window, naming the file. Damaged
// save-state preferences are kept aside and said, and killed saves' temporaries are removed.
TEST_F(PictureDataFolderRun, NoLogFolderAndAnEarlyEndAreSaidAndThePlayersSettingsAreKept) {
    using namespace Fast::Tavro;
    GraphicsSettings settings = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
    settings.AA.Mode = AntiAliasingMode::TAA;
    const nlohmann::json block =
        SerializeGraphicsSettings(DeserializeGraphicsSettings(SerializeGraphicsSettings(settings), {}).Settings);
    fs::create_directories(Data());
    const fs::path config = Data() / "tavro_native_game.json";
    vorn_test::WriteFile(config, nlohmann::json{{"Graphics", block}}.dump(4));
    vorn_test::WriteFile(Data() / "tavro_native_game.json.launching", "Corvane launch in progress\n");
    vorn_test::WriteFile(Data() / "logs", "a file where the log folder goes");
    // Preferences cut short that held the player's state folder, and the leftovers of killed saves.
    const std::string cut = "{\n    \"Directory\": \"" + (Dir() / "my states").string() + "\",\n    \"LastSt";
    vorn_test::WriteFile(Data() / "savestates.json", cut);
    for (const char* name : {"tavro_native_game.json.tmp.3", "savestates.json.tmp.0", "savestates.json.tmp"}) {
        vorn_test::WriteFile(Data() / name, "left by a kill");
    }

    const vorn_test::ProgramRun run = Run();
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("The log folder " + (Data() / "logs").string() + " could not be made: "),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("The log file could not be opened, running without one (warnings and errors go "
                              "here): Failed opening file " +
                              (Data() / "logs" / "com.velluna.sondrel.log").string()),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("Not a directory"), std::string::npos) << run.errors;
    for (const char* text : {"Validation", "VUID-"}) EXPECT_EQ(run.errors.find(text), std::string::npos) << text;

    const std::string notice =
        "The previous launch ended within its first minute, so display, resolution, anti-aliasing and upscaler "
        "settings were reset to safe values; your previous settings are kept under \"GraphicsBackup\" in " +
        config.string();
    EXPECT_EQ(picture_run::Occurrences(run.errors, "[warning] host notice: " + notice + "\n"), 1u) << run.errors;
    // The log is on standard error from the start: a line said in both comes there once.
    EXPECT_EQ(picture_run::Occurrences(run.errors, notice), 1u) << run.errors;
    const nlohmann::json stored = nlohmann::json::parse(vorn_test::ReadFile(config), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << vorn_test::ReadFile(config);
    // The configuration keeps an empty list as null: the backup reads back as the player's settings.
    ASSERT_TRUE(stored.contains("GraphicsBackup")) << stored.dump();
    EXPECT_EQ(SerializeGraphicsSettings(DeserializeGraphicsSettings(stored.at("GraphicsBackup"), {}).Settings), block);
    EXPECT_EQ(stored.at("Graphics").at("AA").at("Mode"), "Off");
    EXPECT_FALSE(fs::exists(Data() / "tavro_native_game.json.launching"));

    // The damaged preferences are kept aside and said as a notice, which the log (standard error here)
    // records: once, as the reset above.
    const std::string kept = "The save-state preferences " + (Data() / "savestates.json").string() +
                             " could not be read and were kept as " + (Data() / "savestates.json.unreadable").string() +
                             "; save states go to ";
    EXPECT_EQ(picture_run::Occurrences(run.errors, kept), 1u) << run.errors;
    EXPECT_EQ(picture_run::Occurrences(run.errors, "[warning] host notice: " + kept), 1u) << run.errors;
    EXPECT_EQ(vorn_test::ReadFile(Data() / "savestates.json.unreadable"), cut);
    EXPECT_NE(vorn_test::ReadFile(TAVRO_README)
                  .find("| \"The save-state preferences <file> could not be read and were kept as <file>.unreadable; "
                        "save states go to <folder> "),
              std::string::npos)
        << "the README's troubleshooting row";
    // Only a writer's own numbered temporaries are the lock holder's to remove.
    EXPECT_FALSE(fs::exists(Data() / "tavro_native_game.json.tmp.3"));
    EXPECT_FALSE(fs::exists(Data() / "savestates.json.tmp.0"));
    EXPECT_EQ(vorn_test::ReadFile(Data() / "savestates.json.tmp"), "left by a kill");
}

// A full data folder (a file system of one page, taken, in a namespace of its own, which also works as
// root): the log file opens but takes no line. The run says so with the cause and the file, and its
// warnings and errors, its own save failures among them, come on standard error instead of nowhere, each
// once; a state saved elsewhere leaves its last state unstored, and that is said too. The configuration
// in the page names an anti-aliasing mode there is none of: the line that says so, said in the log and
// on standard error, comes after the log went to standard error, once; its block cannot be kept, so it
// is not replaced, and that is said.
TEST_F(PictureDataFolderRun, AStartOnAFullDataFolderPrintsItsWarningsOnStandardError) {
    fs::create_directories(Data());
    tavro_test::ShareSpirvStore(fs::path(TAVRO_PICTURE_PROFILE).parent_path() / "renderer_cache");
    const std::string data = picture_run::ShellQuoted(Data().string());
    // A save to a folder with room: its last state cannot be stored in the full one.
    const fs::path state = Dir() / "saved.tavrosav";
    const std::string unknownMode =
        R"({"Graphics": {"SchemaVersion": 15, "Preset": "Custom", "AA": {"Mode": "NoSuchMode"}}})";
    const std::string inside = "mount -t tmpfs -o size=4k tmpfs " + data + " && printf '%s' " +
                               picture_run::ShellQuoted(unknownMode) + " > " +
                               picture_run::ShellQuoted((Data() / "tavro_native_game.json").string()) +
                               " && { cat /dev/zero > " +
                               picture_run::ShellQuoted((Data() / "filler").string()) + " 2>/dev/null; exec " +
                               picture_run::ShellQuoted(TAVRO_VELLUNA_SONDREL) + " --launch-profile " +
                               picture_run::ShellQuoted(TAVRO_PICTURE_PROFILE) + " --savestate-action " +
                               picture_run::ShellQuoted("5:save:" + state.string()) + "; }";
    const vorn_test::ProgramRun run = vorn_test::RunProgram({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", inside},
                                                            picture_run::HeadlessEnvironment(Dir()),
                                                            picture_run::kRunSeconds);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string log = (Data() / "logs" / "com.velluna.sondrel.log").string();
    const std::string notice = "The log file could not be written, running on without it (warnings and errors go "
                               "here): Failed flush to file " + log + ": No space left on device\n";
    EXPECT_EQ(picture_run::Occurrences(run.errors, notice), 1u) << run.errors;
    EXPECT_EQ(run.errors.find("LOG ERROR"), std::string::npos) << run.errors;
    // The configuration's save failures, logged as errors, come after the notice.
    const std::string configuration = (Data() / "tavro_native_game.json").string();
    std::size_t saveFailures = 0;
    std::istringstream lines(run.errors.substr(std::min(run.errors.size(), run.errors.find(notice))));
    for (std::string line; std::getline(lines, line);) {
        saveFailures += line.starts_with("[error] ") && line.find(configuration) != std::string::npos &&
                        line.find("No space left on device") != std::string::npos;
    }
    EXPECT_GE(saveFailures, 1u) << run.errors;
    // The save-state preferences after the save and the game language at the start: each failed write
    // is said in the log, which here is standard error, with the file and the reason, and only there.
    EXPECT_TRUE(fs::is_regular_file(state));
    for (const std::string& failure :
         {"could not write savestate preferences " + (Data() / "savestates.json").string() +
              ": No space left on device\n",
          "could not write configuration file " + (Data() / "game_language.json").string() +
              ": No space left on device\n"}) {
        EXPECT_EQ(picture_run::Occurrences(run.errors, failure), 1u) << failure << run.errors;
        EXPECT_EQ(picture_run::Occurrences(run.errors, "[error] " + failure), 1u) << failure << run.errors;
    }
    // Each says what failed once.
    EXPECT_EQ(picture_run::Occurrences(run.errors, "[error] could not write configuration file " + configuration +
                                    ": No space left on device\n"),
              saveFailures)
        << run.errors;
    EXPECT_EQ(run.errors.find("save config file"), std::string::npos) << run.errors;
    const std::string corrected = "TAVRO graphics config \"" + configuration +
                                  "\" Graphics.AA.Mode: unknown enum name restored from defaults";
    EXPECT_EQ(picture_run::Occurrences(run.errors, corrected), 1u) << run.errors;
    EXPECT_EQ(picture_run::Occurrences(run.errors, "[warning] " + corrected + "\n"), 1u) << run.errors;
    EXPECT_EQ(picture_run::Occurrences(run.errors, "[error] TAVRO graphics settings are not stored in this run: the stored block could "
                                "not be kept under GraphicsBackup\n"),
              1u)
        << run.errors;
    // The README's troubleshooting table quotes the line up to its reason.
    EXPECT_NE(vorn_test::ReadFile(TAVRO_README).find("| \"" + notice.substr(0, notice.find("): ") + 3) + "...\" | "),
              std::string::npos);
}

// A second copy started on the data folder while the first runs is told so at its start, on standard
// error, in the log and once in the window; the first copy's launch marker is no sign of an early end
// to it, and the second removes no temporary of the folder. Both run to the guest's exit, past a folder
// that stands where the save-state preferences go.
TEST_F(PictureDataFolderRun, ASecondCopyOnTheDataFolderIsToldAtItsStart) {
    // A folder where the save-state preferences go: both copies say so at their start and leave it,
    // and the first one's save lands in the folder the line names.
    const fs::path preferences = Data() / "savestates.json";
    fs::create_directories(preferences / "inside");
    std::future<vorn_test::ProgramRun> first =
        std::async(std::launch::async, [this] { return Run({"--savestate-action", "5:save"}); });
    const fs::path marker = Data() / "tavro_native_game.json.launching";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(tavro_test::MachineBoundSeconds(120));
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline &&
           first.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    }
    ASSERT_TRUE(fs::exists(marker)) << "the first copy never started";
    // A temporary of the running copy's: the second copy, which does not hold the lock, keeps it.
    vorn_test::WriteFile(Data() / "savestates.json.tmp.77", "being written");
    const vorn_test::ProgramRun second = Run();
    const vorn_test::ProgramRun ended = first.get();

    const std::string message = "Another copy of Velluna Sondrel is using the data folder " + Data().string() +
                                " (it holds tavro_native_game.json.lock): settings changed in both are kept only "
                                "from the copy that quits last";
    EXPECT_EQ(picture_run::Occurrences(second.errors, message + "\n"), 1u) << second.errors;
    EXPECT_EQ(second.errors.find("CORVANE_SAFE_PRESENTATION"), std::string::npos) << second.errors;
    EXPECT_EQ(ended.errors.find("Another copy"), std::string::npos) << ended.errors;
    picture_run::ExpectCleanExit(ended, Dir(), Dir());
    picture_run::ExpectCleanExit(second, Dir(), Dir());
    EXPECT_EQ(vorn_test::ReadFile(Data() / "savestates.json.tmp.77"), "being written");
    const std::string logged = picture_run::SessionLogLines(
        Dir(), [&message](const std::string& line) { return line.find(message) != std::string::npos; });
    EXPECT_EQ(picture_run::Occurrences(logged, "host notice: " + message), 1u) << logged;
    EXPECT_EQ(picture_run::Occurrences(logged, "\n"), 2u) << logged;

    const std::string place =
        "The save-state preferences " + preferences.string() + " are a folder, not a file: save states go to ";
    for (const vorn_test::ProgramRun* run : {&ended, &second}) {
        EXPECT_EQ(picture_run::Occurrences(run->errors, "\n" + place), 1u) << run->errors;
    }
    EXPECT_EQ(picture_run::Occurrences(picture_run::SessionLogLines(Dir(), [&place](const std::string& line) {
                        return line.find("host notice: " + place) != std::string::npos;
                    }),
                    "\n"),
              2u);
    EXPECT_TRUE(fs::is_directory(preferences / "inside"));
    const std::size_t at = ended.errors.find(place);
    ASSERT_NE(at, std::string::npos);
    const fs::path folder = ended.errors.substr(at + place.size(), ended.errors.find('\n', at) - at - place.size());
    const std::string saved = "tavro_native_game: saved state at frame ";
    const std::size_t savedAt = ended.output.find(saved);
    ASSERT_NE(savedAt, std::string::npos) << ended.output;
    const std::size_t to = ended.output.find(" to ", savedAt);
    const fs::path state = ended.output.substr(to + 4, ended.output.find('\n', to) - to - 4);
    EXPECT_EQ(state.parent_path(), folder);
    EXPECT_TRUE(fs::is_regular_file(state)) << state;
    // Its last state cannot be kept, and that is said with the file and the reason.
    EXPECT_EQ(picture_run::Occurrences(ended.errors, "\ncould not atomically replace savestate preferences " + preferences.string() +
                                      ": Is a directory\n"),
              1u)
        << ended.errors;
    // The default folder is the build's: the state is not left there.
    std::error_code ignored;
    fs::remove(state, ignored);
    fs::remove(folder, ignored);
}

}  // namespace

namespace {

// The README's rows quote what an early end, a marker that stays and a replaced block print, as the runs
// above and the settings tests see them written; it names the marker and says where "GraphicsBackup"
// comes from.
TEST(ReadmeEarlyEnd, TheTroubleshootingRowsQuoteTheResetMessagesAndTheMarkerIsNamed) {
    const std::string readme = vorn_test::ReadFile(TAVRO_README);
    for (const char* text : {
             "\"The previous launch ended within its first minute, so display, resolution, anti-aliasing and upscaler "
             "settings were reset to safe values; your previous settings are kept under \"GraphicsBackup\" in "
             "<file>\"",
             "\"GraphicsBackup\" in <file> still holds your settings from before an earlier reset\"",
             "\"The launch marker <file>.launching could not be removed (<reason>): until it is gone, every start "
             "resets display, resolution, anti-aliasing and upscaler settings to safe values\"",
             "'TAVRO graphics config \"<file>\": the \"Graphics\" block as it was read is kept under "
             "\"GraphicsBackup\"'",
             "'TAVRO graphics config \"<file>\": the \"Graphics\" block as it was read is kept under "
             "\"GraphicsAsWritten\": \"GraphicsBackup\" still holds the one from before an earlier reset' (standard "
             "error, log and window)",
             "\"The previous launch ended within its first minute; display, resolution, anti-aliasing and upscaler "
             "settings are still at the safe values of an earlier reset, and \"GraphicsBackup\" in <file> still holds "
             "your settings from before it\"",
             "\"... were at their safe values already, so nothing was reset\"",
             "a block of yours read with a replaced value is kept under \"GraphicsAsWritten\"",
             "| launch marker | `tavro_native_game.json.launching` beside the configuration",
             "\"GraphicsBackup\" is the \"Graphics\" block as it was before the program replaced a value you wrote",
         }) {
        EXPECT_NE(readme.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(readme.find("The last start ended within its first minute ("), std::string::npos);
    EXPECT_EQ(readme.find("replaced without a backup"), std::string::npos);
}

// The rows of what the save-state preferences and the game-language file print, as the runs above and
// the library's and the language settings' tests see them: each quoted up to where the row's text
// ends, and said where it says.
TEST(ReadmeDataFolder, TheSaveStatePreferencesAndLanguageRowsQuoteTheirLines) {
    const std::string readme = vorn_test::ReadFile(TAVRO_README);
    for (const char* text : {
             "| \"The save-state preferences <file> could not be read (<reason>) and were kept as <file>.unreadable; "
             "save states go to <folder> ...\" (standard error, log and window) |",
             "| \"The save-state preferences <file> could not be read and could not be kept as <file>.unreadable "
             "(<reason>): save states go to <folder>, and the file is not replaced\" (standard error, log and "
             "window) |",
             "| \"The save-state preferences <file> are a folder, not a file: save states go to <folder>\" (standard "
             "error, log and window) |",
             "\"are a special file\"",
             "| \"The save-state preferences <file> could not be read (<reason>): save states go to <folder>\" "
             "(standard error, log and window) | \"Too many levels of symbolic links\"",
             "| \"could not write savestate preferences <file>: <reason>\" or \"could not atomically replace savestate "
             "preferences <file>: <reason>\" (standard error, log and Settings > Save states",
             "| \"could not write configuration file <file>: <reason>\" or \"unable to create <folder>: <reason>\" for "
             "`game_language.json` (standard error and log;",
             "standard error and the log for `savestates.json` and `game_language.json`",
             "(on Settings > Save states; standard error and log when a change is saved)",
         }) {
        EXPECT_NE(readme.find(text), std::string::npos) << text;
    }
}

}  // namespace
