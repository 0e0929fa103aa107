#pragma once

// Where savestates live and what is asked of them: the folder and its preferences file
// "savestates.json" (the chosen folder and the last used state), the names of new state files, the
// listing of a folder, a one-slot request mailbox and the last outcome. The library never reads or
// writes a state file itself.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tavro_native/savestate/savestate_records.h"

namespace TavroNativeGame {

// The application folder joined with "savestates".
std::filesystem::path DefaultSavestateDirectory(const std::filesystem::path& applicationFolder);

struct SavestateOutcome {
    bool succeeded = false;
    std::string message;
    std::chrono::steady_clock::time_point reportedAt;
};

// One state file of a listed folder.
struct SavestateEntry {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::filesystem::file_time_type lastWriteTime{};
    bool carriesSettings = false;  // from the file name
    // Why its header does not read as a state (NativeA32StateFileProblem); empty for a state.
    std::string problem;
};

class SavestateLibrary {
public:
    // Loads the preferences; a broken file leaves the defaults and PreferencesError says so.
    SavestateLibrary(std::filesystem::path preferencesPath, std::filesystem::path defaultDirectory,
                     std::filesystem::path quickStatePath);
    SavestateLibrary(const SavestateLibrary&) = delete;
    SavestateLibrary& operator=(const SavestateLibrary&) = delete;

    std::filesystem::path Directory() const;
    // No quick-state file and no chosen folder.
    bool UsingDefaultDirectory() const;
    // An empty folder or the default one returns to the default; the folder is not created here.
    bool SetDirectory(const std::filesystem::path& folder, std::string* error);
    // Never changes after construction, so it is read without the lock.
    const std::filesystem::path& QuickStatePath() const { return quickStatePath_; }
    using StateTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
    // The first free name of that second; empty when 99,999 names of it are taken.
    std::filesystem::path NewStatePath(bool withSettings, StateTime time) const;
    // NewStatePath's name, taken by creating it as an empty file exclusively, so that another copy of
    // the program saving into the folder gets another name; the writer then replaces that file. The
    // folder must exist. Empty with the reason in *error when no name can be created.
    std::filesystem::path ClaimNewStatePath(bool withSettings, StateTime time, std::string* error) const;
    // Whether the file name's stem holds "+settings".
    static bool NameCarriesSettings(const std::filesystem::path& path);
    std::optional<std::filesystem::path> LastState() const;
    void SetLastState(const std::filesystem::path& path);
    // The ".tavrosav" files of the current folder, newest first, each with its header's problem (an
    // empty claimed name, a cut-short file); a missing folder lists nothing.
    std::vector<SavestateEntry> List(std::string* error) const;
    // Replaces a request still waiting.
    void Request(SavestateRequest request);
    // The kind of the request waiting; none when nothing waits.
    std::optional<SavestateRequestKind> WaitingRequestKind() const;
    std::optional<SavestateRequest> TakeRequest();
    void Report(bool succeeded, std::string message);
    std::optional<SavestateOutcome> LastOutcome() const;
    // The last trouble with the preferences file, for the page. A write after the start also says its
    // failure or unsynced folder on standard error and in the log, and a file it keeps aside in the
    // window too, when it happens.
    std::string PreferencesError() const;
    // What the start found in place of readable preferences (a damaged or unopenable file kept aside,
    // a folder, a loop of links) and where states go, for the session to tell the player once the log
    // is up; empty when nothing was wrong. Later writes say their own troubles when they happen.
    std::string StartNotice() const;

private:
    enum class PreferenceMember : std::uint8_t { Directory, LastState };
    void LoadPreferencesLocked();
    void SavePreferencesLocked(PreferenceMember changed);
    // Renames the unreadable preferences file aside; false (and nothing may replace it) when that
    // fails, with the reason in PreferencesError.
    bool KeepUnreadablePreferencesLocked(std::filesystem::path* kept, std::error_code* error);
    // That the unreadable file (" (<reason>)" when it could not be opened) was kept as `kept`, and where
    // states go now.
    std::string KeptNoticeLocked(const std::string& reason, const std::filesystem::path& kept) const;
    std::filesystem::path DirectoryLocked() const;
    // A relative path of the preferences taken from the folder of the preferences file.
    std::filesystem::path BesidePreferencesLocked(const std::filesystem::path& path) const;

    const std::filesystem::path preferencesPath_;
    const std::filesystem::path defaultDirectory_;
    const std::filesystem::path quickStatePath_;
    mutable std::mutex mutex_;
    std::filesystem::path chosenDirectory_;
    std::filesystem::path lastState_;
    std::optional<SavestateRequest> pendingRequest_;
    std::optional<SavestateOutcome> lastOutcome_;
    std::string preferencesError_;
    std::string startNotice_;
};

}  // namespace TavroNativeGame
