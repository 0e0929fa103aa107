// The fixture title's profile started as a player starts it after a bad day: the terminal closed under
// a running copy or a slow start, a configuration the reader cannot use, a pipe where the game-language,
// window layout or log file goes. Each start runs to the guest's exit, says what it found on standard
// error, in the log and in the window, and keeps the player's files as the README says.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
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

std::size_t TimesSaid(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The reset the marker of an early end brings, in each of its forms.
constexpr char kEarlyEndSentence[] = "The previous launch ended within its first minute";

class PictureStartRun : public vorn_test::AppDirectoryTest {
protected:
    fs::path Data() const { return picture_run::RunDataFolder(Dir()); }
    fs::path Config() const { return Data() / "tavro_native_game.json"; }
    std::vector<std::string> Command() const {
        tavro_test::ShareSpirvStore(fs::path(TAVRO_PICTURE_PROFILE).parent_path() / "renderer_cache");
        return {TAVRO_VELLUNA_SONDREL, "--launch-profile", TAVRO_PICTURE_PROFILE};
    }
    vorn_test::ProgramRun Run(int seconds = picture_run::kRunSeconds) const {
        return vorn_test::RunProgram(Command(), picture_run::HeadlessEnvironment(Dir()), seconds);
    }
    // The host notices the session logs said of `text`.
    std::size_t LoggedNotices(const std::string& text) const {
        const auto notice = [&text](const std::string& line) {
            return line.find("host notice: " + text) != std::string::npos;
        };
        return TimesSaid(picture_run::SessionLogLines(Dir(), notice), "\n");
    }
    // The player's own "Graphics" block: TAA, which a reset after an early end would turn off.
    static nlohmann::json PlayersBlock() {
        using namespace Fast::Tavro;
        GraphicsSettings settings = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
        settings.AA.Mode = AntiAliasingMode::TAA;
        return SerializeGraphicsSettings(DeserializeGraphicsSettings(SerializeGraphicsSettings(settings), {}).Settings);
    }
};

// The terminal closed while the window is up, in the run's first minute (a hang-up, as the shell sends
// it): the run ends as a quit does, with exit 0 and no launch marker, so the next start resets nothing.
// A start after it finds a pipe where the game-language file goes: it is never opened (which would hold
// the start for good), and it is said, naming it.
TEST_F(PictureStartRun, AHangUpIsACleanEndAndAPipeForTheLanguageFileHoldsNoStart) {
    fs::create_directories(Data());
    vorn_test::WriteFile(Config(), nlohmann::json{{"Graphics", PlayersBlock()}}.dump(4));
    std::vector<std::string> command = {"/bin/sh", "-c",
                                        "\"$@\" & pid=$!\n"
                                        "i=0\n"
                                        "while [ $i -lt 600 ] && kill -0 $pid 2>/dev/null; do\n"
                                        "  /usr/bin/xdotool search --name '^Velluna Sondrel' >/dev/null 2>&1 && break\n"
                                        "  sleep 0.2; i=$((i+1))\n"
                                        "done\n"
                                        "sleep 1\n"
                                        "kill -HUP $pid\n"
                                        "wait $pid\n",
                                        "hang-up"};
    const std::vector<std::string> program = Command();
    command.insert(command.end(), program.begin(), program.end());
    const vorn_test::ProgramRun hungUp =
        vorn_test::RunProgram(command, picture_run::HeadlessEnvironment(Dir()), picture_run::kRunSeconds);
    EXPECT_TRUE(hungUp.exited) << "signal " << hungUp.signal;
    EXPECT_EQ(hungUp.exitCode, 0) << hungUp.errors;
    EXPECT_FALSE(fs::exists(Data() / "tavro_native_game.json.launching"));

    const vorn_test::ProgramRun next = Run();
    picture_run::ExpectCleanExit(next, Dir(), Dir());
    EXPECT_EQ(next.errors.find(kEarlyEndSentence), std::string::npos) << next.errors;
    EXPECT_EQ(LoggedNotices(kEarlyEndSentence), 0u);
    const nlohmann::json stored = nlohmann::json::parse(vorn_test::ReadFile(Config()), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << vorn_test::ReadFile(Config());
    EXPECT_EQ(stored.at("Graphics").at("AA").at("Mode"), "TAA");
    EXPECT_FALSE(stored.contains("GraphicsBackup")) << stored.dump();

    // The pipe stands in place of the file the starts wrote.
    const fs::path language = Data() / "game_language.json";
    ASSERT_TRUE(fs::remove(language));
    ASSERT_EQ(::mkfifo(language.c_str(), 0600), 0) << std::strerror(errno);
    // Held in open(), a start would run to this bound.
    const vorn_test::ProgramRun piped = Run(picture_run::kRunSeconds / 3);
    EXPECT_FALSE(piped.timedOut) << "the start was held";
    picture_run::ExpectCleanExit(piped, Dir(), Dir());
    const std::string said = "Game language configuration " + language.string() +
                             " is a special file, not a file: the game starts in ";
    EXPECT_EQ(TimesSaid(piped.errors, said), 1u) << piped.errors;
    EXPECT_EQ(LoggedNotices(said), 1u);
    EXPECT_EQ(fs::status(language).type(), fs::file_type::fifo);
}

// A request to end while the start still reads a large configuration (5 MB of small objects under a key
// of the player's own), before any window is there: a hang-up, Ctrl+C (SIGINT, as a terminal sends it to
// a program it started) and a termination request each end the run as a quit does, with exit 0 and no
// launch marker, so the next start resets nothing of the player's block. The request comes as soon as the
// start has put its launch marker down, which it does just before it reads the configuration: a fixed
// wait came after the read in an optimised build, which reads the 5 MB in a few tenths of a second.
TEST_F(PictureStartRun, ARequestToEndWhileALargeConfigurationIsReadIsACleanEnd) {
    nlohmann::json notes = nlohmann::json::array();
    for (int i = 0; notes.size() < 60000; ++i) {
        notes.push_back({{"Name", "source " + std::to_string(i)},
                         {"Mask", "masks/field_" + std::to_string(i % 97) + ".png"},
                         {"Density", 0.75},
                         {"Enabled", true}});
    }
    const std::string document = nlohmann::json{{"Graphics", PlayersBlock()}, {"Notes", notes}}.dump();
    for (const char* signal : {"HUP", "INT", "TERM"}) {
        SCOPED_TRACE(signal);
        fs::create_directories(Data());
        vorn_test::WriteFile(Config(), document);
        // A shell starts what it puts in the background with Ctrl+C ignored: env gives it back its default.
        const fs::path marker = Data() / "tavro_native_game.json.launching";
        ASSERT_FALSE(fs::exists(marker));
        std::vector<std::string> command = {"/bin/sh", "-c",
                                            "/usr/bin/env --default-signal=INT \"$@\" & pid=$!\n"
                                            "i=0\n"
                                            "while [ $i -lt 6000 ] && [ ! -e " + picture_run::ShellQuoted(marker.string()) +
                                                " ] && kill -0 $pid 2>/dev/null; do\n"
                                            "  sleep 0.01; i=$((i+1))\n"
                                            "done\n"
                                            "kill -" + std::string(signal) + " $pid\n"
                                            "wait $pid\n",
                                            "end-request"};
        const std::vector<std::string> program = Command();
        command.insert(command.end(), program.begin(), program.end());
        const vorn_test::ProgramRun ended =
            vorn_test::RunProgram(command, picture_run::HeadlessEnvironment(Dir()), picture_run::kRunSeconds);
        EXPECT_TRUE(ended.exited) << "signal " << ended.signal;
        EXPECT_EQ(ended.exitCode, 0) << ended.errors;
        EXPECT_FALSE(fs::exists(Data() / "tavro_native_game.json.launching"));
    }

    const vorn_test::ProgramRun next = Run();
    picture_run::ExpectCleanExit(next, Dir(), Dir());
    EXPECT_EQ(next.errors.find(kEarlyEndSentence), std::string::npos) << next.errors;
    const nlohmann::json stored = nlohmann::json::parse(vorn_test::ReadFile(Config()), nullptr, false);
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.at("Graphics").at("AA").at("Mode"), "TAA");
    EXPECT_FALSE(stored.contains("GraphicsBackup"));
}

// A pipe where the window layout file or the log file goes: neither is opened (ImGui's own read of the
// layout held the window at its first frame, the log's open held the start before any window), the
// start runs to the guest's exit, and standard error names the pipe, once. The pipe stays as it was.
TEST_F(PictureStartRun, APipeForTheLayoutOrTheLogFileHoldsNoStart) {
    const struct {
        const char* name;
        fs::path pipe;
        std::string said;
    } cases[] = {
        {"the window layout", Data() / "imgui.ini",
         "The window layout file " + (Data() / "imgui.ini").string() +
             " is a special file, not a file: it is neither read nor written until it is moved away"},
        {"the log", Data() / "logs" / "com.velluna.sondrel.log",
         "The log file could not be opened, running without one (warnings and errors go here): " +
             (Data() / "logs" / "com.velluna.sondrel.log").string() + " is a special file, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(Data(), ignored);
        fs::create_directories(c.pipe.parent_path());
        ASSERT_EQ(::mkfifo(c.pipe.c_str(), 0600), 0) << std::strerror(errno);
        // Held in open(), a start would run to this bound.
        const vorn_test::ProgramRun piped = Run(picture_run::kRunSeconds / 2);
        EXPECT_FALSE(piped.timedOut) << "the start was held";
        picture_run::ExpectCleanExit(piped, Dir(), Dir());
        EXPECT_EQ(TimesSaid(piped.errors, c.said), 1u) << piped.errors;
        EXPECT_EQ(fs::status(c.pipe).type(), fs::file_type::fifo);
    }
}

// A "Graphics" block holding a long list of small objects the reader cannot take (5 MB of hand-made
// grass sources, written compact as a script writes them): the start replaces the list by the title's own
// sources and keeps the block as written under "GraphicsBackup", once, at about its own size, so the
// stored file is no larger than the file plus its block (a member a line made the kept list more than
// twice as large, and every later start slower).
TEST_F(PictureStartRun, ALargeBlockIsKeptOnceAtAboutItsOwnSize) {
    nlohmann::json block = PlayersBlock();
    nlohmann::json sources = nlohmann::json::array();
    for (int i = 0; sources.size() < 60000; ++i) {
        sources.push_back({{"Name", "source " + std::to_string(i)},
                           {"Mask", "masks/field_" + std::to_string(i % 97) + ".png"},
                           {"Density", 0.75},
                           {"Enabled", true}});
    }
    block["Grass"]["Sources"] = sources;
    const std::string written = nlohmann::json{{"Graphics", block}}.dump();
    fs::create_directories(Data());
    vorn_test::WriteFile(Config(), written);
    const vorn_test::ProgramRun run = Run();
    picture_run::ExpectCleanExit(run, Dir(), Dir());
    const std::uintmax_t bound = written.size() + block.dump().size();
    EXPECT_LE(fs::file_size(Config()), bound) << "the file as written and its block: " << bound << " bytes";
    const nlohmann::json stored = nlohmann::json::parse(vorn_test::ReadFile(Config()), nullptr, false);
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.at("GraphicsBackup"), block);
    EXPECT_LT(stored.at("Graphics").at("Grass").at("Sources").size(), sources.size());
}

// A configuration the reader cannot use (a number too big to read, a document that is an array, one
// nested deeper than the reader takes): each start runs on the defaults to the guest's exit, names the
// file and why on standard error, in the log and in the window, and keeps the file as
// "tavro_native_game.json.unreadable" before it saves.
TEST_F(PictureStartRun, AConfigurationTheReaderCannotUseIsSaidAndKeptAside) {
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "{\"Window\": ";
    deep += "1" + std::string(300, '}');
    const struct {
        const char* name;
        std::string document;
        std::string why;
    } cases[] = {
        {"a number too big", "{\"Graphics\": {\"Camera\": {\"FovMultiplier\": 1e999}}}",
         "[json.exception.out_of_range.406] number overflow parsing '1e999'"},
        {"an array", "[" + nlohmann::json{{"Window", {{"Width", 640}}}}.dump() + "]", "a JSON array, not an object"},
        {"nested 300 deep", deep, "nested deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(Data(), ignored);
        fs::create_directories(Data());
        vorn_test::WriteFile(Config(), c.document);
        const vorn_test::ProgramRun run = Run();
        picture_run::ExpectCleanExit(run, Dir(), Dir());
        const std::string said = "The configuration " + Config().string() + " could not be read (" + c.why +
                                 "): running on the default settings; the first save keeps the file as " +
                                 Config().string() + ".unreadable";
        EXPECT_EQ(TimesSaid(run.errors, said), 1u) << run.errors;
        EXPECT_EQ(LoggedNotices(said), 1u);
        EXPECT_EQ(vorn_test::ReadFile(Config().string() + ".unreadable"), c.document);
        const nlohmann::json saved = nlohmann::json::parse(vorn_test::ReadFile(Config()), nullptr, false);
        EXPECT_TRUE(saved.is_object()) << vorn_test::ReadFile(Config());
        EXPECT_FALSE(saved.contains("0")) << saved.dump();
    }
}


// The log cannot be written (a file where its folder goes, a folder where the file goes), so its records
// come on standard error: a configuration the reader cannot use is said there once, as it is with a log,
// though the framework reads the file twice and the window's notice repeats the line. So is each save of
// a configuration that cannot be written (a folder in its place, which even root cannot write): as many
// times as a run with a log file logs it, once a save.
TEST_F(PictureStartRun, WithoutALogAnUnusableConfigurationIsSaidOnce) {
    const struct {
        const char* name;
        fs::path log;  // a file or a folder in its place; none for a log the run can write
        bool folder;
        std::string document;  // none for a folder in the configuration's place
        std::string why;
    } cases[] = {
        {"a file for the log folder", "logs", false, "[1]", "a JSON array, not an object"},
        {"a folder for the log file", "logs/com.velluna.sondrel.log", true, "\"text\"", "a JSON string, not an object"},
        {"a configuration that cannot be saved, with a log", "", false, "", ""},
        {"a configuration that cannot be saved, without a log", "logs", false, "", ""},
    };
    const std::string failedSave = "could not atomically replace configuration file " + Config().string() +
                                   ": Is a directory";
    std::size_t failedSavesLogged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(Data(), ignored);
        fs::create_directories(Data());
        if (c.folder) {
            fs::create_directories(Data() / c.log);
        } else if (!c.log.empty()) {
            vorn_test::WriteFile(Data() / c.log, "in the log's place");
        }
        if (c.document.empty()) {
            fs::create_directories(Config());
        } else {
            vorn_test::WriteFile(Config(), c.document);
        }
        const vorn_test::ProgramRun run = Run();
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        if (c.log.empty()) {
            failedSavesLogged = TimesSaid(
                picture_run::SessionLogLines(Dir(), [&](const std::string& line) { return line.ends_with(failedSave); }),
                "\n");
            EXPECT_GE(failedSavesLogged, 1u);
            EXPECT_EQ(TimesSaid(run.errors, failedSave), 0u) << run.errors;
            continue;
        }
        ASSERT_NE(run.errors.find("The log file could not be opened, running without one"), std::string::npos)
            << run.errors;
        if (c.document.empty()) {
            EXPECT_EQ(TimesSaid(run.errors, failedSave), failedSavesLogged) << run.errors;
            continue;
        }
        const std::string unusable = "The configuration " + Config().string() + " could not be read (" + c.why + ")";
        const std::string parse = "Failed to parse config file " + Config().string() + ": " + c.why;
        for (const std::string& line : {unusable, parse}) {
            EXPECT_EQ(TimesSaid(run.errors, line), 1u) << line << " in:\n" << run.errors;
        }
    }
}

// The README's rows quote what the runs above and the reader's, the language settings' and the lock's
// tests see said, up to where each row's text ends.
TEST(ReadmeStart, TheTroubleshootingRowsQuoteTheConfigurationLanguageAndLockLines) {
    const std::string readme = vorn_test::ReadFile(TAVRO_README);
    for (const char* text : {
             "| \"The configuration <file> could not be read (<reason>): running on the default settings; the first "
             "save keeps the file as <file>.unreadable\" (standard error, log and window) |",
             "\"[json.exception.out_of_range.406] number overflow parsing '1e999'\"",
             "\"a JSON array, not an object\"",
             "\"nested deeper than 256 levels\"",
             "| \"gameplay_timing.mode in the runtime config <file> is invalid (<what it holds>): it takes "
             "\"native30_interpolated\", \"native30_no_interpolation\" or \"enhanced60\"\" (exit 1",
             "| \"Game language configuration <file> could not be read: <reason>: the game starts in <language>, and "
             "the file is left as it is until a language is chosen\" (standard error, log and window) |",
             "\"... is a special file, not a file: ...\" (standard error, log and window) |",
             "| \"Data folder lock look: the lock <file>.lock shows no record ...; the system's lock list shows it "
             "held\" or \"The data folder lock <file>.lock is held without the record other copies look for "
             "(<reason>): they find it in the system's lock list\" (log) |",
             "(closing the window, the terminal, Ctrl+C and a termination request are clean exits)",
         }) {
        EXPECT_NE(readme.find(text), std::string::npos) << text;
    }
}

}  // namespace
