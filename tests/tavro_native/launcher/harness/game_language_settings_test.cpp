/*
 * Checks how the chosen game language is stored, adopted at the start and changed during a run,
 * each test working in its own temporary folder. Constructing GameLanguageSettings reads the file,
 * settles on a language and writes the file back in normal form, unless what it found is damaged,
 * foreign or not a file. Select() stores a new choice, while ActiveCode() and SystemId() stay with
 * the language the run started in. Failures do not throw, apart from an empty language list: they
 * are kept in LastError() and, depending on when they happen, in the start's report or on standard
 * error and in the log.
 */
#include "tavro_native/launcher/harness/game_language_settings.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "tavro_test/said_lines.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The order of these in a list matters, since the first one is the fallback. The number is what
// SystemId() returns for the language.
const GameLanguage kEnglish{"en", "English", 1};
const GameLanguage kGerman{"de", "Deutsch", 3};
const GameLanguage kFrench{"fr", "Francais", 2};

// Gives an empty string when the file cannot be opened, so a file that was never written shows up
// as a mismatch with the expected text.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates no parent folder and reports no failure, so the folder has to exist before the call.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The file's bytes as the settings object writes them for the code.
std::string NormalForm(const std::vector<GameLanguage>& languages, const std::string& code) {
    // Uses the same function as the code under test, so comparisons with it show only that the
    // file matches the document. The keys and values themselves are pinned by the literal text in
    // the next test.
    return GameLanguageDocument(languages, code).dump(2);
}

TEST(GameLanguageDocument, ListsLanguagesAndFallsBackToTheFirst) {
    const std::vector<GameLanguage> languages = {kEnglish, kGerman};
    // nlohmann::json keeps object keys sorted, which is why "available" comes before "format" and
    // "selected" whatever order they were set in.
    EXPECT_EQ(GameLanguageDocument(languages, "de").dump(),
              R"({"available":[{"code":"en","label":"English","system_id":1},)"
              R"({"code":"de","label":"Deutsch","system_id":3}],"format":"corvane_game_language_v1","selected":"de"})");
    // A code that is not in the list and an empty code both fall back to the first language
    // without an error.
    EXPECT_EQ(GameLanguageDocument(languages, "ja")["selected"], "en");
    EXPECT_EQ(GameLanguageDocument(languages, "")["selected"], "en");
    try {
        GameLanguageDocument({}, "en");
        ADD_FAILURE() << "an empty list was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Empty game language list");
    }
}

TEST(GameLanguageSettings, AdoptsAnAvailableStoredChoiceAndRewritesTheFile) {
    struct Case {
        const char* name;
        std::string stored;  // empty: no file
        std::string selected;
    };
    const std::vector<GameLanguage> languages = {kEnglish, kGerman};
    // The German file has its keys in another order and an additional one. Both differences must
    // be gone afterwards, because the file is compared with the normal form. The Japanese choice
    // is not kept for later either: the file is rewritten with "en".
    const Case cases[] = {
        {"no file yet", "", "en"},
        {"German available", R"({"selected": "de", "format": "corvane_game_language_v1", "extra": 1})", "de"},
        {"Japanese not available", R"({"format": "corvane_game_language_v1", "selected": "ja"})", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavro_test::TempDir dir;
        const fs::path path = dir.Path() / "config" / "nested" / "game_language.json";
        // With no stored text the two folder levels are not created here, so the constructor has
        // to create them itself.
        if (!c.stored.empty()) {
            fs::create_directories(path.parent_path());
            WriteFile(path, c.stored);
        }
        const GameLanguageSettings settings(path, languages);
        EXPECT_EQ(settings.Selected(), c.selected);
        EXPECT_EQ(settings.ActiveCode(), c.selected);
        EXPECT_EQ(settings.LastError(), "");
        EXPECT_EQ(ReadFile(path), NormalForm(languages, c.selected));
        // Exactly one entry may be in the folder, the configuration file.
        EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
            << "a temporary file was left behind";
    }
}

TEST(GameLanguageSettings, LeavesADamagedOrForeignFileAsItIs) {
    struct Case {
        const char* name;
        std::string stored;
        std::string error;  // empty: any message
    };
    // Where the error is empty the reason is not compared, only the fixed start of the message.
    // Several of these files name "de", which is available, and it must still not be adopted.
    const Case cases[] = {
        {"foreign format", R"({"format": "corvane_game_language_v0", "selected": "de"})",
         "Unsupported game language configuration"},
        {"no format", R"({"selected": "de"})", "Unsupported game language configuration"},
        {"not JSON", "{\"format\": \"corvane_game_language_v1\", ", ""},
        {"selected missing", R"({"format": "corvane_game_language_v1"})", ""},
        {"selected not text", R"({"format": "corvane_game_language_v1", "selected": 3})", ""},
        {"format not text", R"({"format": 1, "selected": "de"})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavro_test::TempDir dir;
        const fs::path path = dir.Path() / "game_language.json";
        WriteFile(path, c.stored);
        // Setting the time back a day makes any rewrite visible, even one that puts the same bytes
        // back. A fresh time could equal that of a rewrite moments later.
        const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
        fs::last_write_time(path, stamp);

        const GameLanguageSettings settings(path, {kEnglish, kGerman});
        EXPECT_EQ(settings.Selected(), "en");
        EXPECT_EQ(settings.ActiveCode(), "en");
        const std::string start = "Game language configuration " + path.string() + " could not be read: ";
        EXPECT_TRUE(settings.LastError().starts_with(start)) << settings.LastError();
        if (!c.error.empty()) {
            EXPECT_EQ(settings.LastError(), start + c.error);
        }
        // Said at the start, naming the file.
        EXPECT_EQ(settings.StartNotice(), settings.LastError() + ": the game starts in " + kEnglish.label +
                                              ", and the file is left as it is until a language is chosen");
        EXPECT_EQ(ReadFile(path), c.stored);
        EXPECT_EQ(fs::last_write_time(path), stamp);
    }
}

// What stands in the file's place is never opened (a pipe would hold the start in open() for good) nor
// replaced at the start, and is said.
TEST(GameLanguageSettings, AFolderOrAPipeInTheFilesPlaceIsSaidAndLeftThere) {
    // The string serves both as the case name and as the wording expected in the error message.
    for (const char* what : {"a folder", "a special file"}) {
        SCOPED_TRACE(what);
        tavro_test::TempDir dir;
        const fs::path path = dir.Path() / "game_language.json";
        if (std::string(what) == "a folder") {
            fs::create_directory(path);
        } else {
            // An ASSERT, because without the pipe the constructor would find no file and the
            // checks below would describe another case.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        }
        const GameLanguageSettings settings(path, {kEnglish, kGerman});
        EXPECT_EQ(settings.Selected(), "en");
        EXPECT_EQ(settings.LastError(), "Game language configuration " + path.string() + " is " + what + ", not a file");
        EXPECT_EQ(settings.StartNotice(), settings.LastError() + ": the game starts in " + kEnglish.label +
                                              ", and the file is left as it is until a language is chosen");
        // Looks at the type only. Reading the path back as the other tests do would block on a
        // pipe that has no writer.
        EXPECT_EQ(fs::status(path).type(),
                  std::string(what) == "a folder" ? fs::file_type::directory : fs::file_type::fifo);
    }
}

TEST(GameLanguageSettings, SelectStoresTheChoiceButTheRunKeepsItsLanguage) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "game_language.json";
    const std::vector<GameLanguage> languages = {kEnglish, kGerman, kFrench};
    GameLanguageSettings settings(path, languages);

    // Selected() and the file move to French at once, while ActiveCode() and SystemId() remain on
    // English, the first language, which was adopted because there was no file.
    EXPECT_TRUE(settings.Select("fr"));
    EXPECT_EQ(settings.Selected(), "fr");
    EXPECT_EQ(settings.ActiveCode(), "en");
    EXPECT_EQ(settings.SystemId(), 1);
    EXPECT_EQ(ReadFile(path), NormalForm(languages, "fr"));

    // A code outside the list is refused before anything changes: both the selection and the
    // stored bytes stay on "fr".
    EXPECT_FALSE(settings.Select("ja"));
    EXPECT_EQ(settings.Selected(), "fr");
    EXPECT_EQ(ReadFile(path), NormalForm(languages, "fr"));

    // The next start runs in the stored language.
    EXPECT_EQ(GameLanguageSettings(path, languages).SystemId(), 2);
    // No file and a list holding only German: the fallback is the first entry of the list, not
    // English as such.
    EXPECT_EQ(GameLanguageSettings(dir.Path() / "german.json", {kGerman}).SystemId(), 3);
}

// The start's failed write waits for the log (set-up runs before it is up); a later one is said on
// standard error and in the log when it happens, besides LastError().
TEST(GameLanguageSettings, FailedWritesAreReportedAndChangeNothing) {
    tavro_test::TempDir dir;
    // A plain file where a parent folder is needed makes the write fail for root as well, which
    // taking away permissions would not.
    WriteFile(dir.Path() / "not-a-folder", "x");
    const fs::path path = dir.Path() / "not-a-folder" / "game_language.json";
    // Created before the settings object so that whatever the constructor says is captured too.
    tavro_test::SaidLines said;
    GameLanguageSettings settings(path, {kEnglish, kGerman});
    EXPECT_NE(settings.LastError(), "");
    EXPECT_EQ(settings.Selected(), "en");
    EXPECT_TRUE(settings.StartWriteReport().failed);
    EXPECT_EQ(settings.StartWriteReport().text, settings.LastError());
    EXPECT_EQ(said.Log(), "");

    EXPECT_FALSE(settings.Select("de"));
    EXPECT_NE(settings.LastError(), "");
    EXPECT_EQ(settings.Selected(), "en");
    EXPECT_EQ(ReadFile(dir.Path() / "not-a-folder"), "x");
    // One line exactly, from the failed Select(). Anything the constructor had printed would stand
    // in front of it.
    EXPECT_EQ(said.Errors(), settings.LastError() + "\n");
    EXPECT_EQ(said.Log(), "[error] " + settings.LastError() + "\n");

    // A folder in the file's place: the write names the file and the reason.
    const fs::path folder = dir.Path() / "game_language.json";
    // The folder inside gives the last check something to find: it would be gone if the write had
    // cleared the way for its file.
    fs::create_directories(folder / "inside");
    GameLanguageSettings blocked(folder, {kEnglish, kGerman});
    // No write was tried at the start, because a folder stands in the file's place, so there is
    // nothing to report. The reason is in LastError() instead.
    EXPECT_EQ(blocked.StartWriteReport().text, "");
    tavro_test::SaidLines refused;
    EXPECT_FALSE(blocked.Select("de"));
    // The reason is taken from the error category, so the test does not depend on the platform's
    // wording for EISDIR.
    const std::string failure = "could not atomically replace configuration file " + folder.string() + ": " +
                                std::generic_category().message(EISDIR);
    EXPECT_EQ(blocked.LastError(), failure);
    EXPECT_EQ(refused.Errors(), failure + "\n");
    EXPECT_EQ(refused.Log(), "[error] " + failure + "\n");
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

TEST(GameLanguageSettings, AnEmptyListThrows) {
    tavro_test::TempDir dir;
    try {
        GameLanguageSettings settings(dir.Path() / "game_language.json", {});
        ADD_FAILURE() << "an empty list was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Empty game language list");
    }
    // The exception has to come before the first write; otherwise a file without a usable language
    // would stay behind.
    EXPECT_FALSE(fs::exists(dir.Path() / "game_language.json"));
}

}  // namespace
}  // namespace TavroNativeGame
