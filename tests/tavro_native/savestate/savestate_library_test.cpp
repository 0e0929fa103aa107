/*
 * Checks how SavestateLibrary names new state files, passes one pending request along, remembers
 * the chosen folder and last state in a JSON preferences file, and lists the states it finds.
 * Preferences are read when a library is constructed and written back when a setter changes
 * something, so the tests build a second library on the same path to stand for a restart or for
 * another running copy. A non-empty third constructor argument fixes one quick-state file and
 * turns storing off. The first fixture-free tests work in the machine's own zone, while tests on
 * the UTC fixture can spell out exact names. Failures are checked on three routes: the library's
 * own error text, standard error and the log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>
#include <string>
#include <system_error>

#include "fast/tavro/settings/host_notice.h"
#include "tavro_native/savestate/savestate_library.h"
#include "savestate_test_support.h"
#include "tavro_test/child_process.h"
#include "tavro_test/said_lines.h"
#include "tavro_test/temp_dir.h"

namespace {

using TavroNativeGame::SavestateLibrary;
using TavroNativeGame::SavestateRequest;
using TavroNativeGame::SavestateRequestKind;
using Clock = std::chrono::system_clock;

// Turns local calendar fields into a time point, so a name expected in local time comes out the
// same in whatever zone the tests run. The tm fields count years from 1900 and months from 0: 2026
// and 3 become 126 and 2.
std::chrono::time_point<Clock, std::chrono::microseconds> LocalTime(int year, int month, int day, int hour, int minute,
                                                                    int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value makes mktime work out for itself whether daylight saving applies. A fixed 0
    // or 1 could move the result by an hour in zones that observe it.
    local.tm_isdst = -1;
    return std::chrono::time_point_cast<std::chrono::microseconds>(Clock::from_time_t(std::mktime(&local)));
}

TEST(SavestateLibrary, NewStateNamesCarryTheTimeTheSettingsMarkAndACounterOnCollision) {
    tavro_test::TempDir dir;
    SavestateLibrary library(dir.Path() / "savestates.json", dir.Path() / "states", {});
    const auto time = LocalTime(2026, 3, 1, 18, 4, 9);
    EXPECT_EQ(library.Directory(), dir.Path() / "states");
    EXPECT_EQ(library.NewStatePath(false, time), dir.Path() / "states" / "state-2026-03-01_18-04-09.tavrosav");

    std::filesystem::create_directories(dir.Path() / "states");
    std::ofstream(dir.Path() / "states" / "state-2026-03-01_18-04-09+settings.tavrosav") << "x";
    // A folder holds a name as much as a file does. The unnumbered settings name is taken by a
    // file and number 2 by this folder, so the next free one is 3.
    std::filesystem::create_directories(dir.Path() / "states" / "state-2026-03-01_18-04-09+settings-2.tavrosav");
    EXPECT_EQ(library.NewStatePath(true, time),
              dir.Path() / "states" / "state-2026-03-01_18-04-09+settings-3.tavrosav");
    // Naming a state stores nothing.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "savestates.json"));
}

// With a quick state given, that one path answers for the new name and the last state, and its
// parent for the folder. The settings flag, the time and the setters change nothing.
TEST(SavestateLibrary, AQuickStateFixesTheFileTheFolderAndTheLastState) {
    tavro_test::TempDir dir;
    const std::filesystem::path quick = dir.Path() / "somewhere" / "quick.tavrosav";
    SavestateLibrary library(dir.Path() / "quick" / "savestates.json", dir.Path() / "states", quick);
    EXPECT_EQ(library.Directory(), quick.parent_path());
    EXPECT_EQ(library.NewStatePath(true, LocalTime(2026, 1, 1, 0, 0, 0)), quick);
    EXPECT_EQ(library.LastState(), quick);
    // Ignored in this mode: the next check still gets the quick path back.
    library.SetLastState("/elsewhere/other.tavrosav");
    EXPECT_EQ(library.LastState(), quick);

    std::string error;
    EXPECT_FALSE(library.SetDirectory(dir.Path() / "elsewhere", &error));
    EXPECT_EQ(error, "the save-state file is fixed by --quick-state");
    EXPECT_EQ(library.Directory(), quick.parent_path());
    EXPECT_FALSE(library.UsingDefaultDirectory());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "quick"));  // nothing is stored in this mode

    // An empty third argument leaves the quick mode off, so there is no last state until one is
    // set.
    SavestateLibrary plain(dir.Path() / "savestates.json", dir.Path() / "states", {});
    EXPECT_FALSE(plain.LastState().has_value());
    // Named relative to the working folder, the next start finds it from anywhere.
    plain.SetLastState("a.tavrosav");
    EXPECT_EQ(plain.LastState(), std::filesystem::absolute("a.tavrosav"));
}

// Request overwrites a single slot and TakeRequest empties it. The save named "first" is therefore
// lost once the load named "second" arrives, and a second take finds nothing.
TEST(SavestateLibrary, TheMailboxKeepsOnlyTheLatestRequest) {
    // An empty preferences path is accepted, for a library that is not asked to store anything.
    SavestateLibrary library({}, "states", {});
    EXPECT_FALSE(library.TakeRequest().has_value());
    library.Request({SavestateRequestKind::Save, false, "first"});
    library.Request({SavestateRequestKind::Load, true, "second"});
    const auto taken = library.TakeRequest();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->kind, SavestateRequestKind::Load);
    EXPECT_TRUE(taken->withSettings);
    EXPECT_EQ(taken->path, "second");
    EXPECT_FALSE(library.TakeRequest().has_value());

    EXPECT_FALSE(library.LastOutcome().has_value());
    library.Report(false, "Save state not found: x");
    // Unlike a request, an outcome is not used up by reading: the three reads here get the same
    // report.
    ASSERT_TRUE(library.LastOutcome().has_value());
    EXPECT_FALSE(library.LastOutcome()->succeeded);
    EXPECT_EQ(library.LastOutcome()->message, "Save state not found: x");
    EXPECT_EQ(TavroNativeGame::DefaultSavestateDirectory("/app"), std::filesystem::path("/app/savestates"));
}

}  // namespace

namespace {

using TavroNativeGame::SavestateEntry;

// Reads in binary so that byte-for-byte comparisons hold. A file that cannot be opened gives an
// empty string, so a comparison with "" alone does not tell a missing file from an empty one.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes five bytes and then sets the access and modification times to `seconds`. The stream is a
// temporary that closes at the end of its statement, before utimensat runs; a later flush would
// move the modification time to now. A failed ASSERT leaves only this function, not the calling
// test.
void Touch(const std::filesystem::path& path, std::time_t seconds) {
    std::ofstream(path, std::ios::binary) << "state";
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Pins the process to UTC for the length of a test, so that a fixed instant gives a fixed file
// name. The zone is an environment variable shared by the whole process, hence the exact restoring
// in TearDown.
class SavestateLibraryUtc : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // Copied before setenv runs, since changing the variable may invalidate the pointer getenv
        // returned.
        if (zone != nullptr) savedZone_ = zone;
        hadZone_ = zone != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ value. Without it, a local-time conversion that
        // does not reread the variable itself could go on using the old zone.
        tzset();
    }
    void TearDown() override {
        if (hadZone_) {
            setenv("TZ", savedZone_.c_str(), 1);
        } else {
            // A variable that was absent has to be absent again: an empty TZ is a setting of its
            // own and need not mean the system's default zone.
            unsetenv("TZ");
        }
        tzset();
    }
    // 2026-03-01 18:04:09 UTC
    static std::chrono::time_point<Clock, std::chrono::microseconds> Time() {
        // The quarter second added here must not show in a name or round it up: the expected names
        // still end in 18-04-09.
        return std::chrono::time_point_cast<std::chrono::microseconds>(Clock::from_time_t(1772388249)) +
               std::chrono::microseconds(250000);
    }

private:
    std::string savedZone_;
    // Tells an absent TZ from an empty one, as savedZone_ is empty in both cases.
    bool hadZone_ = false;
};

// NewStatePath looks for a free name but does not create it, so the loop writes each file before
// asking again. Three plain saves give no number, then 2, then 3. The settings mark makes a
// different base name, whose count starts afresh with no number.
TEST_F(SavestateLibraryUtc, SavesInOneSecondCountUpAndTheSettingsMarkMakesItsOwnName) {
    tavro_test::TempDir dir;
    const std::filesystem::path states = dir.Path() / "states";
    std::filesystem::create_directories(states);
    SavestateLibrary library(dir.Path() / "savestates.json", states, {});
    std::vector<std::string> names;
    for (const bool withSettings : {false, false, false, true}) {
        const std::filesystem::path path = library.NewStatePath(withSettings, Time());
        names.push_back(path.filename().string());
        std::ofstream(path) << "saved";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"state-2026-03-01_18-04-09.tavrosav", "state-2026-03-01_18-04-09-2.tavrosav",
                                               "state-2026-03-01_18-04-09-3.tavrosav",
                                               "state-2026-03-01_18-04-09+settings.tavrosav"}));

    const std::filesystem::path quick = dir.Path() / "fixed" / "quick.tavrosav";
    SavestateLibrary quickLibrary(dir.Path() / "q.json", states, quick);
    EXPECT_EQ(quickLibrary.NewStatePath(false, Time()), quick);
    // The comma expression creates the parent folder first and then yields the path for the stream
    // to open. Without the folder the open would fail silently, and the next check would not be
    // about an existing file.
    std::ofstream((std::filesystem::create_directories(quick.parent_path()), quick)) << "saved";
    EXPECT_EQ(quickLibrary.NewStatePath(true, Time()), quick);  // each save overwrites the one file
}

TEST_F(SavestateLibraryUtc, ANameWhoseStatusCannotBeReadCountsAsTakenAndTheCounterEnds) {
    tavro_test::TempDir dir;
    // Every candidate below a folder name longer than the system allows has an unreadable status.
    SavestateLibrary library({}, dir.Path() / std::string(300, 'x'), {});
    // When the status cannot be read, the name is not known to be free, so it is passed over. As
    // that holds for each candidate here, the search needs an upper bound on its counter, and the
    // empty path is how the caller learns that no name was found.
    EXPECT_TRUE(library.NewStatePath(false, Time()).empty());
}

// ClaimNewStatePath differs from NewStatePath in that it creates the file it returns. Two
// libraries that ask at the same instant therefore cannot get the same name, even though neither
// knows of the other.
TEST_F(SavestateLibraryUtc, TwoCopiesSavingInOneSecondClaimDistinctNamesAndPassLeftoversBy) {
    tavro_test::TempDir dir;
    const std::filesystem::path states = dir.Path() / "states";
    std::filesystem::create_directories(states);
    // A kill's leftovers: an empty claimed name and a temporary beside it.
    std::ofstream(states / "state-2026-03-01_18-04-09.tavrosav");
    // A temporary does not hold the name it belongs to: number 2 is still free, and is the first
    // one claimed below.
    std::ofstream(states / "state-2026-03-01_18-04-09-2.tavrosav.tmp") << "partial";
    SavestateLibrary first(dir.Path() / "savestates.json", states, {});
    SavestateLibrary second(dir.Path() / "savestates.json", states, {});
    std::vector<std::string> names;
    // Starts with text in it so that the check in the loop proves a successful claim clears the
    // error.
    std::string error = "stale";
    for (int i = 0; i < 3; ++i) {
        for (const SavestateLibrary* library : {&first, &second}) {
            const std::filesystem::path path = library->ClaimNewStatePath(false, Time(), &error);
            EXPECT_EQ(error, "");
            // Taken at once: the other copy's next name cannot be this one.
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
            names.push_back(path.filename().string());
        }
    }
    std::vector<std::string> expected;
    // The leftover holds the unnumbered name, so counting starts at 2. Three rounds of two
    // libraries make six claims, numbers 2 to 7, with the two libraries taking turns.
    for (int counter = 2; counter <= 7; ++counter) {
        expected.push_back("state-2026-03-01_18-04-09-" + std::to_string(counter) + ".tavrosav");
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ReadText(states / "state-2026-03-01_18-04-09-2.tavrosav.tmp"), "partial");

    // A folder that cannot hold the name says which file and why.
    std::ofstream(dir.Path() / "plain") << "x";
    SavestateLibrary blocked(dir.Path() / "p.json", dir.Path() / "plain", {});
    // The states folder is a plain file here, so creating a name below it fails with ENOTDIR. That
    // is reported for the first candidate instead of being treated as a taken name and counted
    // past.
    EXPECT_TRUE(blocked.ClaimNewStatePath(false, Time(), &error).empty());
    const std::filesystem::path name = dir.Path() / "plain" / "state-2026-03-01_18-04-09.tavrosav";
    EXPECT_EQ(error, "could not write savestate file " + name.string() + ": " + std::generic_category().message(ENOTDIR));
}

TEST(SavestateLibraryPreferences, TwoCopiesOfTheProgramKeepEachOthersMembers) {
    tavro_test::TempDir dir;
    const std::filesystem::path preferences = dir.Path() / "savestates.json";
    // Both start from the same file; one chooses a folder, the other then saves a state.
    SavestateLibrary chooser(preferences, dir.Path() / "default", {});
    SavestateLibrary saver(preferences, dir.Path() / "default", {});
    std::string error;
    ASSERT_TRUE(chooser.SetDirectory(dir.Path() / "chosen", &error));
    // This library was built before the folder was chosen and still holds the default. Its write
    // must change the last state alone and keep the folder now in the file; writing out all it
    // holds would undo the other copy's choice.
    saver.SetLastState(dir.Path() / "chosen" / "a.tavrosav");
    SavestateLibrary restarted(preferences, dir.Path() / "default", {});
    EXPECT_EQ(restarted.Directory(), dir.Path() / "chosen");
    EXPECT_EQ(restarted.LastState(), dir.Path() / "chosen" / "a.tavrosav");
    // A leftover of the name older versions shared is never written into.
    std::ofstream(preferences.string() + ".tmp") << "left by a kill";
    chooser.SetLastState(dir.Path() / "b.tavrosav");
    EXPECT_EQ(ReadText(preferences.string() + ".tmp"), "left by a kill");
    EXPECT_EQ(SavestateLibrary(preferences, dir.Path() / "default", {}).LastState(), dir.Path() / "b.tavrosav");
    EXPECT_EQ(chooser.PreferencesError(), "");
}

// A folder and a last state written as relative paths (by hand, or copied with the data folder) are
// beside the preferences file, whatever folder the program starts in; the file keeps them as written
// when the other member changes.
TEST(SavestateLibraryPreferences, RelativePathsAreTakenFromTheFolderOfTheFile) {
    tavro_test::TempDir dir;
    const std::filesystem::path preferences = dir.Path() / "data" / "savestates.json";
    std::filesystem::create_directories(preferences.parent_path());
    std::ofstream(preferences) << R"({"Directory": "my states", "LastState": "my states/a.tavrosav"})";
    SavestateLibrary library(preferences, dir.Path() / "default", {});
    // Relative text is resolved against `data`, where the file lies, not against the working
    // folder or the folder of the default.
    EXPECT_EQ(library.Directory(), dir.Path() / "data" / "my states");
    EXPECT_EQ(library.LastState(), dir.Path() / "data" / "my states" / "a.tavrosav");
    library.SetLastState(dir.Path() / "data" / "my states" / "b.tavrosav");
    EXPECT_NE(ReadText(preferences).find(R"("Directory": "my states")"), std::string::npos) << ReadText(preferences);
    EXPECT_EQ(SavestateLibrary(preferences, dir.Path() / "default", {}).LastState(),
              dir.Path() / "data" / "my states" / "b.tavrosav");
}

TEST(SavestateLibraryPreferences, TheFileIsWrittenByteForByteOnlyWhenSomethingChanges) {
    tavro_test::TempDir dir;
    const std::filesystem::path preferences = dir.Path() / "config" / "savestates.json";
    const std::filesystem::path defaults = dir.Path() / "default";
    {
        SavestateLibrary library(preferences, defaults, {});
        EXPECT_TRUE(library.UsingDefaultDirectory());
        std::string error = "stale";
        ASSERT_TRUE(library.SetDirectory(dir.Path() / "chosen \"folder\"", &error));
        EXPECT_EQ(error, "");
        EXPECT_FALSE(library.UsingDefaultDirectory());
        EXPECT_EQ(library.Directory(), dir.Path() / "chosen \"folder\"");
        library.SetLastState(dir.Path() / "a.tavrosav");
        // Fixes the exact layout: four-space indent, Directory before LastState, and a newline at
        // the end. The quotes in the folder's name must appear escaped in the file, though
        // Directory() gives them back plain.
        const std::string expected = "{\n    \"Directory\": \"" + (dir.Path() / "chosen \\\"folder\\\"").string() +
                                     "\",\n    \"LastState\": \"" + (dir.Path() / "a.tavrosav").string() + "\"\n}\n";
        EXPECT_EQ(ReadText(preferences), expected);
        EXPECT_TRUE(tavro_test::TemporariesBeside(preferences).empty());
        EXPECT_EQ(library.PreferencesError(), "");

        int exitCode = -1;
        // A second, independent JSON parser reads the file, so an escaping mistake shared by the
        // library's writer and reader would still show. The slices are the last 8 characters of
        // the folder, quotes included, and the last 10 of the state's path.
        const std::string output = savestate_test::RunPython(
            "import json, sys\nd = json.load(open(sys.argv[1]))\nprint(list(d.keys()), d['Directory'][-8:], d['LastState'][-10:])\n",
            {preferences.string()}, &exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_EQ(output, "['Directory', 'LastState'] \"folder\" a.tavrosav\n");

        // The same last state again writes nothing.
        std::filesystem::remove(preferences);
        // With the file just removed, a write of any kind would bring it back, so its absence
        // proves that nothing was written.
        library.SetLastState(dir.Path() / "a.tavrosav");
        EXPECT_FALSE(std::filesystem::exists(preferences));

        // The default folder again stores an empty string.
        ASSERT_TRUE(library.SetDirectory(defaults, &error));
        EXPECT_TRUE(library.UsingDefaultDirectory());
        // The file was gone before this write, so the last state in it comes from what the library
        // holds in memory. The empty Directory means "use the default", which the reloaded library
        // below resolves to the default it was given.
        EXPECT_EQ(ReadText(preferences),
                  "{\n    \"Directory\": \"\",\n    \"LastState\": \"" + (dir.Path() / "a.tavrosav").string() + "\"\n}\n");
    }
    SavestateLibrary reloaded(preferences, defaults, {});
    EXPECT_EQ(reloaded.LastState(), dir.Path() / "a.tavrosav");
    EXPECT_EQ(reloaded.Directory(), defaults);
    EXPECT_EQ(reloaded.PreferencesError(), "");
}

TEST(SavestateLibraryPreferences, UnreadablePreferencesGiveTheDefaultsAndSaySo) {
    tavro_test::TempDir dir;
    const std::filesystem::path preferences = dir.Path() / "savestates.json";
    // One text for the preferences file, and whether the library should accept it.
    struct Case {
        const char* text;
        bool readable;
    };
    int kept = 0;  // unreadable files kept aside so far
    // The refused texts are one cut short, two whose top level is not an object, two with a member
    // of the wrong type, and one with a comment, which JSON does not have. In the case with a list
    // as LastState the good Directory is dropped too: a file is taken whole or not at all.
    for (const Case& c : {Case{"{\"Directory\": \"/d\", \"LastState\": \"/s.tavrosav\"}", true},
                          Case{"{}", true},
                          Case{"{\"Directory\": ", false},
                          Case{"[\"/d\"]", false},
                          Case{"42", false},
                          Case{"{\"Directory\": 5}", false},
                          Case{"{\"Directory\": \"/d\", \"LastState\": [\"/s\"]}", false},
                          Case{"{\"Directory\": \"/d\" /* note */}", false}}) {
        SCOPED_TRACE(c.text);
        std::ofstream(preferences, std::ios::binary | std::ios::trunc) << c.text;
        SavestateLibrary library(preferences, dir.Path() / "default", {});
        // An empty object is readable but names nothing, so it gives the defaults without an
        // error.
        const bool named = c.readable && std::string(c.text) != "{}";
        EXPECT_EQ(library.Directory(), named ? std::filesystem::path("/d") : dir.Path() / "default");
        EXPECT_EQ(library.LastState().has_value(), named);
        EXPECT_EQ(library.PreferencesError(),
                  c.readable ? "" : "the save-state preferences are unreadable; using defaults");
        // An unreadable file is kept aside at once under the next free name, and the notice names it.
        if (c.readable) {
            EXPECT_EQ(ReadText(preferences), c.text);
            EXPECT_EQ(library.StartNotice(), "");
            continue;
        }
        std::string name = preferences.string() + ".unreadable";
        // The test sees the count before the increment and the suffix uses it after. The first
        // unreadable file gets no number, the second has kept go from 1 to 2 and gets ".1", and
        // the sixth gets ".5".
        if (kept++ > 0) name += "." + std::to_string(kept - 1);
        EXPECT_FALSE(std::filesystem::exists(preferences));
        EXPECT_EQ(ReadText(name), c.text);
        EXPECT_EQ(library.StartNotice(),
                  "The save-state preferences " + preferences.string() + " could not be read and were kept as " +
                      name + "; save states go to " + (dir.Path() / "default").string() +
                      " until a folder is chosen on the Save states page");
    }
    // No file at all is the normal first start, not an error.
    SavestateLibrary missing(dir.Path() / "none.json", dir.Path() / "default", {});
    EXPECT_EQ(missing.PreferencesError(), "");
}

// What is in the preferences' place but no readable file is said at the start, with where states go;
// a folder (full or empty), a pipe and a loop of links stay where they are, and each write over them
// says why it failed on standard error and in the log. A file that cannot be opened is kept aside
// like a damaged one.
TEST(SavestateLibraryPreferences, WhatIsNoReadableFileIsSaidAtTheStartAndStaysInPlace) {
    tavro_test::TempDir dir;
    const std::filesystem::path defaults = dir.Path() / "default";
    // One kind of obstacle: how to put it in place, and the endings expected for the start notice
    // and for a write.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string notice;        // after the file's name
        std::string writeFailure;  // after the file's name; empty: the write goes through
    };
    const std::string loop = std::generic_category().message(ELOOP);
    // A file cannot be renamed over a folder, hence EISDIR. A loop gives ELOOP on writing too, as
    // the links are followed instead of being replaced by a file. A plain open for reading would
    // wait on a pipe that has no writer, so treating it as an ordinary file could hang this test
    // instead of failing it.
    const Case cases[] = {
        {"an empty folder", [](const auto& at) { std::filesystem::create_directory(at); },
         " are a folder, not a file: save states go to " + defaults.string(),
         ": " + std::generic_category().message(EISDIR)},
        {"a folder with files",
         [](const auto& at) {
             std::filesystem::create_directories(at / "inside");
             std::ofstream(at / "note.txt") << "mine";
         },
         " are a folder, not a file: save states go to " + defaults.string(),
         ": " + std::generic_category().message(EISDIR)},
        {"a loop of links",
         [](const auto& at) {
             // Two links that point at each other, so that following either one ends in ELOOP.
             std::filesystem::create_symlink(at.string() + ".other", at);
             std::filesystem::create_symlink(at, at.string() + ".other");
         },
         " could not be read (" + loop + "): save states go to " + defaults.string(), ": " + loop},
        {"a pipe", [](const auto& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
         " are a special file, not a file: save states go to " + defaults.string(), ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a numbered folder of its own, so no leftover reaches the next one. Number
        // 1 is the folder with files, looked at again after the loop.
        const std::filesystem::path preferences = dir.Path() / std::to_string(n++) / "savestates.json";
        std::filesystem::create_directories(preferences.parent_path());
        c.make(preferences);
        // symlink_status describes the link itself. Following it would fail on the loop, and the
        // later comparisons could not show that the link is still there.
        const std::filesystem::file_type type = std::filesystem::symlink_status(preferences).type();
        SavestateLibrary library(preferences, defaults, {});
        EXPECT_EQ(library.Directory(), defaults);
        EXPECT_EQ(library.StartNotice(), "The save-state preferences " + preferences.string() + c.notice);
        EXPECT_EQ(library.PreferencesError(), "the save-state preferences are unreadable; using defaults");
        EXPECT_EQ(std::filesystem::symlink_status(preferences).type(), type);
        EXPECT_FALSE(std::filesystem::exists(preferences.string() + ".unreadable"));

        // Created after the library, so that what it collects comes from the write and not from
        // the start.
        tavro_test::SaidLines said;
        library.SetLastState(defaults / "a.tavrosav");
        // The pipe is the one case where the write goes through, and that success also clears the
        // error left by the start.
        if (c.writeFailure.empty()) {
            EXPECT_EQ(library.PreferencesError(), "");
            EXPECT_EQ(said.Errors(), "");
            continue;
        }
        const std::string failure =
            "could not atomically replace savestate preferences " + preferences.string() + c.writeFailure;
        EXPECT_EQ(library.PreferencesError(), failure);
        EXPECT_EQ(said.Errors(), failure + "\n");
        EXPECT_EQ(said.Log(), "[error] " + failure + "\n");
        EXPECT_EQ(std::filesystem::symlink_status(preferences).type(), type);
        EXPECT_TRUE(tavro_test::TemporariesBeside(preferences).empty());
    }
    // The refused write must not have emptied the folder it found in the way.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "1" / "savestates.json" / "inside"));

    // A file this user cannot open: kept aside at the start, as a damaged one is, with the reason.
    const std::filesystem::path closed = dir.Path() / "closed" / "savestates.json";
    std::filesystem::create_directories(closed.parent_path());
    std::ofstream(closed) << "{\"Directory\": \"/mine\"}";
    // The child has to pass through the outer folder (0755) and rename inside the inner one
    // (0777), but not open the file (0). Renaming needs write permission on the folder, not on the
    // file, which is why a file that cannot be read can still be kept aside.
    chmod(dir.Path().c_str(), 0755);
    chmod(closed.parent_path().c_str(), 0777);
    chmod(closed.c_str(), 0);
    // Run without privileges because root is not held back by permission bits and would simply
    // read the file.
    const std::string notice = tavro_test::RunUnprivilegedInChild([&] {
        SavestateLibrary library(closed, defaults, {});
        return library.StartNotice();
    });
    EXPECT_EQ(notice, "The save-state preferences " + closed.string() + " could not be read (" +
                          std::generic_category().message(EACCES) + ") and were kept as " + closed.string() +
                          ".unreadable; save states go to " + defaults.string() +
                          " until a folder is chosen on the Save states page");
    EXPECT_FALSE(std::filesystem::exists(closed));
    // The mode stays with the file when it is renamed, so it has to be made readable before its
    // contents can be compared.
    chmod((closed.string() + ".unreadable").c_str(), 0644);
    EXPECT_EQ(ReadText(closed.string() + ".unreadable"), "{\"Directory\": \"/mine\"}");
}

// A notice posted at this time is long gone by the steady clock's now: none is left for other tests.
Fast::Tavro::HostNoticeClock::time_point LongAgo() { return {}; }

// A file cut short that held the player's folder: the first change writes a new file only after the
// damaged one is kept aside, and one damaged while the program runs is kept aside and said then; where
// it cannot be kept, nothing replaces it, and the start, the page and each refused write say why.
TEST(SavestateLibraryPreferences, ADamagedFileIsKeptAsideBeforeAnythingReplacesIt) {
    tavro_test::TempDir dir;
    const std::filesystem::path preferences = dir.Path() / "savestates.json";
    const std::string whole = "{\n    \"Directory\": \"/games/states\",\n    \"LastState\": \"\"\n}\n";
    // The whole text is 58 bytes. The first 29 end inside the folder's name, after "/games/st", so
    // the remains are not valid JSON.
    const std::string cut = whole.substr(0, whole.size() / 2);
    std::ofstream(preferences, std::ios::binary) << cut;
    {
        SavestateLibrary library(preferences, dir.Path() / "default", {});
        EXPECT_EQ(library.Directory(), dir.Path() / "default");
        EXPECT_NE(library.StartNotice(), "");
        library.SetLastState(dir.Path() / "default" / "b.tavrosav");
        EXPECT_EQ(library.PreferencesError(), "");
        EXPECT_EQ(ReadText(preferences.string() + ".unreadable"), cut);
        // Damaged again since (another copy's editor): kept aside too before the next write, and said
        // then on standard error and in the window, which the log records.
        std::ofstream(preferences, std::ios::binary | std::ios::trunc) << "{\"LastSt";
        {
            const Fast::Tavro::ScopedHostNoticeTimeSource past(LongAgo);
            tavro_test::SaidLines said;
            // The state has to differ from the last one set, since setting the same one again
            // writes nothing and the damage would not be noticed. That is why the name changes
            // from b to a and then to c.
            library.SetLastState(dir.Path() / "default" / "a.tavrosav");
            const std::string notice = "The save-state preferences " + preferences.string() +
                                       " could not be read and were kept as " + preferences.string() +
                                       ".unreadable.1; save states go to " + (dir.Path() / "default").string() +
                                       " until a folder is chosen on the Save states page";
            EXPECT_EQ(said.Errors(), notice + "\n");
            EXPECT_EQ(said.Log(), "[warning] host notice: " + notice + "\n");
        }
        EXPECT_EQ(library.PreferencesError(), "");
        // With a folder chosen the notice says that folder.
        ASSERT_TRUE(library.SetDirectory(dir.Path() / "chosen", nullptr));
        // Valid JSON, but not an object, so it counts as damaged like the cut text.
        std::ofstream(preferences, std::ios::binary | std::ios::trunc) << "[]";
        {
            const Fast::Tavro::ScopedHostNoticeTimeSource past(LongAgo);
            tavro_test::SaidLines said;
            library.SetLastState(dir.Path() / "chosen" / "c.tavrosav");
            // The ending about choosing a folder is absent here because one has been chosen.
            EXPECT_EQ(said.Errors(), "The save-state preferences " + preferences.string() +
                                         " could not be read and were kept as " + preferences.string() +
                                         ".unreadable.2; save states go to " + (dir.Path() / "chosen").string() + "\n");
        }
        EXPECT_EQ(ReadText(preferences.string() + ".unreadable.2"), "[]");
    }
    EXPECT_EQ(ReadText(preferences.string() + ".unreadable"), cut);
    EXPECT_EQ(ReadText(preferences.string() + ".unreadable.1"), "{\"LastSt");
    const std::filesystem::path chosen = dir.Path() / "chosen";
    // The file on disk held just "[]" before the last write, so the folder written here comes from
    // the library's memory. Damage while the program runs does not cost the player the chosen
    // folder.
    EXPECT_EQ(ReadText(preferences), "{\n    \"Directory\": \"" + chosen.string() + "\",\n    \"LastState\": \"" +
                                         (chosen / "c.tavrosav").string() + "\"\n}\n");

    const std::filesystem::path locked = dir.Path() / "locked";
    std::filesystem::create_directories(locked);
    std::ofstream(locked / "savestates.json", std::ios::binary) << cut;
    chmod(dir.Path().c_str(), 0755);
    // The folder can be entered and read but not changed, so the damaged file can be read yet not
    // renamed. Writing anyway would destroy the one copy of its contents, so the library refuses.
    chmod(locked.c_str(), 0555);
    // Said at the start, and each refused write is said when it happens.
    const std::string outcome = tavro_test::RunUnprivilegedInChild([&] {
        SavestateLibrary library(locked / "savestates.json", dir.Path() / "default", {});
        std::string text = library.PreferencesError() + "|" + library.StartNotice();
        tavro_test::SaidLines said;
        library.SetLastState(dir.Path() / "default" / "b.tavrosav");
        // The child gives back a single string, so the error before and after the write, the
        // notice and the two outputs are joined with bars and compared at once below.
        return text + "|" + library.PreferencesError() + "|" + said.Errors() + "|" + said.Log();
    });
    // Opened again, as an ordinary user could not remove what lies in a folder without write
    // permission.
    chmod(locked.c_str(), 0755);
    const std::string reason = std::generic_category().message(EACCES);
    const std::string refused = "the unreadable save-state preferences could not be kept as " +
                                (locked / "savestates.json.unreadable").string() + ": " + reason +
                                "; they are not replaced";
    const std::string notice = "The save-state preferences " + (locked / "savestates.json").string() +
                               " could not be read and could not be kept as " +
                               (locked / "savestates.json.unreadable").string() + " (" + reason +
                               "): save states go to " + (dir.Path() / "default").string() +
                               ", and the file is not replaced";
    EXPECT_EQ(outcome, refused + "|" + notice + "|" + refused + "|" + refused + "\n|[error] " + refused + "\n");
    EXPECT_EQ(ReadText(locked / "savestates.json"), cut);
    EXPECT_FALSE(std::filesystem::exists(locked / "savestates.json.unreadable"));
}

TEST(SavestateLibraryPreferences, AFolderThatIsAFileIsRefusedAndAnUnwritableFileIsReported) {
    tavro_test::TempDir dir;
    std::ofstream(dir.Path() / "plain") << "x";
    // The preferences path lies below a plain file, so storing them fails with ENOTDIR.
    SavestateLibrary library(dir.Path() / "plain" / "savestates.json", dir.Path() / "default", {});
    std::string error;
    EXPECT_FALSE(library.SetDirectory(dir.Path() / "plain", &error));
    EXPECT_EQ(error, (dir.Path() / "plain").string() + " is not a folder");
    // A folder that does not exist yet is accepted as it is.
    {
        // A failed write is said on standard error and in the log, besides the page.
        tavro_test::SaidLines said;
        // True means the folder was accepted for this run. That it could not be stored is told
        // through PreferencesError and does not turn the result into false.
        EXPECT_TRUE(library.SetDirectory(dir.Path() / "later", &error));
        const std::string failure = "could not write savestate preferences " +
                                    (dir.Path() / "plain" / "savestates.json").string() + ": " +
                                    std::generic_category().message(ENOTDIR);
        EXPECT_EQ(library.PreferencesError(), failure);
        EXPECT_EQ(said.Errors(), failure + "\n");
        EXPECT_EQ(said.Log(), "[error] " + failure + "\n");
    }
    // Choosing a folder does not create it.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "later"));

    // A name that is not UTF-8 is stored without an exception and names the same file after a restart.
    const std::filesystem::path oddFolder = dir.Path() / std::string("caf\xe9");
    // The bytes ff and fe do not occur in UTF-8 at all, and e9 at the end of the folder's name
    // above begins a sequence that is not completed. JSON text cannot carry such names as they
    // are, so the exact bytes are stored in members of their own.
    const std::filesystem::path oddState = dir.Path() / std::string("\xff\xfe.tavrosav");
    {
        SavestateLibrary odd(dir.Path() / "odd.json", dir.Path() / "default", {});
        EXPECT_TRUE(odd.SetDirectory(oddFolder, &error));
        odd.SetLastState(oddState);
        EXPECT_EQ(odd.PreferencesError(), "");
    }
    SavestateLibrary reread(dir.Path() / "odd.json", dir.Path() / "default", {});
    EXPECT_EQ(reread.PreferencesError(), "");
    EXPECT_EQ(reread.Directory().string(), oddFolder.string());
    ASSERT_TRUE(reread.LastState().has_value());
    EXPECT_EQ(reread.LastState()->string(), oddState.string());
    const std::string text = ReadText(dir.Path() / "odd.json");
    EXPECT_NE(text.find("\"DirectoryBytes\": \""), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("\xe9\xff\xfe"), std::string::npos) << "the readable copies stay UTF-8";

    // Exact bytes that are not hexadecimal make the file unreadable rather than naming another folder.
    std::ofstream(dir.Path() / "bad.json", std::ios::binary | std::ios::trunc)
        << "{\"Directory\": \"/d\", \"DirectoryBytes\": \"2f6\"}";
    // Two digits make a byte: "2f" is a slash, and the 6 is left without a partner. The readable
    // Directory beside it is not used as a fallback, because it may differ from the real name.
    SavestateLibrary bad(dir.Path() / "bad.json", dir.Path() / "default", {});
    EXPECT_EQ(bad.Directory(), dir.Path() / "default");
    EXPECT_EQ(bad.PreferencesError(), "the save-state preferences are unreadable; using defaults");
}

TEST(SavestateLibraryListing, StateFilesNewestFirstWithEqualTimesByPathDescending) {
    tavro_test::TempDir dir;
    const std::filesystem::path states = dir.Path() / "states";
    std::filesystem::create_directories(states / "folder.tavrosav");
    // Equal times for a and b force the tie to be settled by path, which puts b first. The two
    // files stamped 3000 below have the wrong extension or the wrong case, and would head the list
    // if they were let in.
    Touch(states / "a.tavrosav", 1000);
    Touch(states / "b.tavrosav", 1000);
    Touch(states / "newest my+settings copy.tavrosav", 2000);
    Touch(states / "c.tavrosav", 500);
    Touch(states / "upper.TAVROSAV", 3000);
    Touch(states / "other.txt", 3000);
    // The link takes the time 500 from its target and so ties with c; by descending path "link"
    // comes before "c".
    std::filesystem::create_symlink(states / "c.tavrosav", states / "link.tavrosav");
    SavestateLibrary library({}, states, {});
    std::string error = "stale";
    const std::vector<SavestateEntry> entries = library.List(&error);
    EXPECT_EQ(error, "");
    std::vector<std::string> names;
    for (const SavestateEntry& entry : entries) names.push_back(entry.path.filename().string());
    // The link's own time is its target's, as it is judged by what it refers to.
    EXPECT_EQ(names, (std::vector<std::string>{"newest my+settings copy.tavrosav", "b.tavrosav", "a.tavrosav",
                                               "link.tavrosav", "c.tavrosav"}));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[0].carriesSettings);
    EXPECT_FALSE(entries[1].carriesSettings);
    // The length of the word "state" that Touch writes.
    EXPECT_EQ(entries[1].size, 5u);

    SavestateLibrary missing({}, dir.Path() / "missing", {});
    // A states folder that does not exist yet gives an empty list and clears the old error text,
    // as a listing that succeeds does.
    error = "stale";
    EXPECT_TRUE(missing.List(&error).empty());
    EXPECT_EQ(error, "");
    // The mark is looked for in the file name alone and in its exact case, and a counter may
    // follow it. A marked folder name does not count.
    EXPECT_TRUE(SavestateLibrary::NameCarriesSettings("/x/state-1+settings-2.tavrosav"));
    EXPECT_FALSE(SavestateLibrary::NameCarriesSettings("/x+settings/state.tavrosav"));
    EXPECT_FALSE(SavestateLibrary::NameCarriesSettings("/x/state+Settings.tavrosav"));
}

}  // namespace
