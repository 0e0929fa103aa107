#include <iostream>
#include <memory>
#include <system_error>

#include "platform/file_lock.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"

namespace fs = std::filesystem;

namespace {

struct HeldLock {
    fs::path path;
    std::unique_ptr<tavro_platform::FileLock> lock;
};

// Held until the process ends; the system lets go of it on a crash as well.
HeldLock& DataFolderLock() {
    static HeldLock held;
    return held;
}

}  // namespace

std::optional<std::string> LockDataFolderForDemo(const std::string& configurationFile) {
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
    switch (held.lock->GetState()) {
        case tavro_platform::FileLock::State::Held:
            return std::nullopt;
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
