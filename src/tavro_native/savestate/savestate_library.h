#pragma once

// Where savestates live and what is asked of them: the folder, the names of new state files, the last
// used state, a one-slot request mailbox and the last outcome. This build keeps the preferences in
// memory only: no "savestates.json" is read or written.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "tavro_native/savestate/savestate_records.h"

namespace TavroNativeGame {

// The application folder joined with "savestates".
std::filesystem::path DefaultSavestateDirectory(const std::filesystem::path& applicationFolder);

struct SavestateOutcome {
    bool succeeded = false;
    std::string message;
    std::chrono::steady_clock::time_point reportedAt;
};

class SavestateLibrary {
public:
    SavestateLibrary(std::filesystem::path preferencesPath, std::filesystem::path defaultDirectory,
                     std::filesystem::path quickStatePath);
    SavestateLibrary(const SavestateLibrary&) = delete;
    SavestateLibrary& operator=(const SavestateLibrary&) = delete;

    std::filesystem::path Directory() const;
    const std::filesystem::path& QuickStatePath() const { return quickStatePath_; }
    std::filesystem::path NewStatePath(bool withSettings,
                                       std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> time) const;
    std::optional<std::filesystem::path> LastState() const;
    void SetLastState(const std::filesystem::path& path);
    // Replaces a request still waiting.
    void Request(SavestateRequest request);
    std::optional<SavestateRequest> TakeRequest();
    void Report(bool succeeded, std::string message);
    std::optional<SavestateOutcome> LastOutcome() const;

private:
    std::filesystem::path DirectoryLocked() const;

    const std::filesystem::path preferencesPath_;
    const std::filesystem::path defaultDirectory_;
    const std::filesystem::path quickStatePath_;
    mutable std::mutex mutex_;
    std::filesystem::path lastState_;
    std::optional<SavestateRequest> pendingRequest_;
    std::optional<SavestateOutcome> lastOutcome_;
};

}  // namespace TavroNativeGame
