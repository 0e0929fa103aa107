#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/durable_replace.h"
#include "platform/file_lock.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"

namespace fs = std::filesystem;

namespace {

struct HeldLock {
    fs::path path;
    std::unique_ptr<tavro_platform::FileLock> lock;
    // No running copy holds the lock of another configuration in the folder either.
    bool alone = false;
    fs::file_time_type takenAt;
};

// Held until the process ends; the system lets go of it on a crash as well.
HeldLock& DataFolderLock() {
    static HeldLock held;
    return held;
}

// Whether a running copy holds the lock of another configuration in `folder` (and so may be saving
// the files the configurations there share).
bool AnotherCopyInFolder(const fs::path& folder, const fs::path& ownLock, std::vector<std::string>* logLines) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& entry = it->path();
        std::error_code typeError;
        if (entry.extension() != ".lock" || entry.filename() == ownLock.filename() || !it->is_regular_file(typeError)) {
            continue;
        }
        // Only looked at: taking it, even for a moment, would tell a copy starting on it that another runs.
        std::string fallback;
        const bool held = tavro_platform::FileLock::HeldElsewhere(entry, &fallback);
        if (!fallback.empty() && logLines != nullptr) logLines->push_back("Data folder lock look: " + fallback);
        if (held) return true;
    }
    return false;
}

// A save killed between making its temporary and the rename leaves the temporary for good: no later
// writer takes its name. Held by this copy alone, the folder's own leftovers can go.
void RemoveLeftoverTemporaries(const fs::path& configuration, bool alone) {
    std::vector<fs::path> files{configuration};
    if (alone) {
        for (const char* name : {kSavestatePreferencesFileName, kGameLanguageFileName, kControlsFileName}) {
            files.push_back(configuration.parent_path() / name);
        }
    }
    for (const fs::path& file : files) {
        // A linked file is saved beside the file it names.
        const fs::path target = tavro_platform::ReplacementTarget(file);
        std::error_code error;
        std::vector<fs::path> leftovers;
        for (fs::directory_iterator it(target.parent_path(), error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            std::error_code typeError;
            if (tavro_platform::IsOwnTemporaryOf(it->path(), target) &&
                it->symlink_status(typeError).type() == fs::file_type::regular) {
                leftovers.push_back(it->path());
            }
        }
        for (const fs::path& leftover : leftovers) fs::remove(leftover, error);
    }
}

}  // namespace

std::optional<std::string> LockDataFolderForDemo(const std::string& configurationFile,
                                                 std::vector<std::string>* logLines) {
    std::error_code absoluteError;
    fs::path path = fs::absolute(configurationFile + ".lock", absoluteError).lexically_normal();
    if (absoluteError) path = configurationFile + ".lock";
    std::error_code ignored;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);

    HeldLock& held = DataFolderLock();
    // A second start in this process on the same configuration is no second copy.
    if (held.lock && held.path == path && held.lock->GetState() == tavro_platform::FileLock::State::Held) {
        return std::nullopt;
    }
    held.lock.reset();
    held.lock = std::make_unique<tavro_platform::FileLock>(path);
    held.path = path;
    held.alone = false;
    switch (held.lock->GetState()) {
        case tavro_platform::FileLock::State::Held: {
            if (!held.lock->RecordError().empty() && logLines != nullptr) {
                logLines->push_back("The data folder lock " + path.string() + " is held without the record other "
                                    "copies look for (" + held.lock->RecordError() +
                                    "): they find it in the system's lock list");
            }
            // "None" keeps no file.
            if (configurationFile.empty() || configurationFile == "None") return std::nullopt;
            std::error_code configurationError;
            fs::path configuration = fs::absolute(configurationFile, configurationError).lexically_normal();
            if (configurationError) configuration = configurationFile;
            held.alone = !AnotherCopyInFolder(path.parent_path(), path, logLines);
            held.takenAt = fs::file_time_type::clock::now();
            RemoveLeftoverTemporaries(configuration, held.alone);
            return std::nullopt;
        }
        case tavro_platform::FileLock::State::HeldElsewhere: {
            std::string message = "Another copy of Velluna Sondrel is using the data folder " +
                                  path.parent_path().string() + " (it holds " + path.filename().string() +
                                  "): settings changed in both are kept only from the copy that quits last";
            std::cerr << message << std::endl;
            return message;
        }
        case tavro_platform::FileLock::State::Failed:
            break;
    }
    std::cerr << "The data folder lock " << path.string() << " could not be taken (" << held.lock->Error()
              << "): a second copy on this folder would not be noticed" << std::endl;
    return std::nullopt;
}

std::optional<fs::file_time_type> DataFolderHeldAloneSinceForDemo() {
    const HeldLock& held = DataFolderLock();
    if (!held.lock || !held.alone || held.lock->GetState() != tavro_platform::FileLock::State::Held) {
        return std::nullopt;
    }
    return held.takenAt;
}
