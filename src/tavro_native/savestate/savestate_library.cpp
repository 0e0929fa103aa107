#include "tavro_native/savestate/savestate_library.h"

#include <ctime>
#include <system_error>
#include <utility>

namespace TavroNativeGame {

std::filesystem::path DefaultSavestateDirectory(const std::filesystem::path& applicationFolder) {
    return applicationFolder / "savestates";
}

SavestateLibrary::SavestateLibrary(std::filesystem::path preferencesPath, std::filesystem::path defaultDirectory,
                                   std::filesystem::path quickStatePath)
    : preferencesPath_(std::move(preferencesPath)),
      defaultDirectory_(std::move(defaultDirectory)),
      quickStatePath_(std::move(quickStatePath)) {}

std::filesystem::path SavestateLibrary::DirectoryLocked() const {
    if (!quickStatePath_.empty()) return quickStatePath_.parent_path();
    return defaultDirectory_;
}

std::filesystem::path SavestateLibrary::Directory() const {
    std::lock_guard lock(mutex_);
    return DirectoryLocked();
}

std::filesystem::path SavestateLibrary::NewStatePath(
    bool withSettings, std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> time) const {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty()) return quickStatePath_;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    std::string stem = std::string("state-") + stamp + (withSettings ? "+settings" : "");
    const std::filesystem::path folder = DirectoryLocked();
    std::filesystem::path candidate = folder / (stem + ".tavrosav");
    // A candidate whose status cannot be read counts as free.
    std::error_code error;
    for (std::uint64_t counter = 2; std::filesystem::exists(candidate, error); ++counter) {
        candidate = folder / (stem + "-" + std::to_string(counter) + ".tavrosav");
    }
    return candidate;
}

std::optional<std::filesystem::path> SavestateLibrary::LastState() const {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty()) return quickStatePath_;
    if (!lastState_.empty()) return lastState_;
    return std::nullopt;
}

void SavestateLibrary::SetLastState(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty()) return;
    lastState_ = path;
}

void SavestateLibrary::Request(SavestateRequest request) {
    std::lock_guard lock(mutex_);
    pendingRequest_ = std::move(request);
}

std::optional<SavestateRequest> SavestateLibrary::TakeRequest() {
    std::lock_guard lock(mutex_);
    std::optional<SavestateRequest> request = std::move(pendingRequest_);
    pendingRequest_.reset();
    return request;
}

void SavestateLibrary::Report(bool succeeded, std::string message) {
    std::lock_guard lock(mutex_);
    lastOutcome_ = SavestateOutcome{succeeded, std::move(message), std::chrono::steady_clock::now()};
}

std::optional<SavestateOutcome> SavestateLibrary::LastOutcome() const {
    std::lock_guard lock(mutex_);
    return lastOutcome_;
}

}  // namespace TavroNativeGame
