#include "tavro_native/savestate/savestate_library.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"

namespace TavroNativeGame {

namespace {

constexpr char kUnreadablePreferences[] = "the save-state preferences are unreadable; using defaults";
constexpr char kStateExtension[] = ".tavrosav";
constexpr std::uint64_t kLastCounter = 99'999;

// File-system paths are byte strings here; the preferences hold them as UTF-8 text.
std::string PathToUtf8(const std::filesystem::path& path) { return path.string(); }
std::filesystem::path PathFromUtf8(const std::string& text) { return std::filesystem::path(text); }

bool IsUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// A name that is not UTF-8 is written readably under `key` and exactly, as hexadecimal bytes, under
// `key` + "Bytes", which a reader prefers, so that the stored path still names the same file.
void WritePath(nlohmann::ordered_json& document, const std::string& key, const std::filesystem::path& path) {
    const std::string bytes = PathToUtf8(path);
    document[key] = bytes;
    if (IsUtf8(bytes)) return;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    document[key + "Bytes"] = hex;
}

std::optional<std::string> HexBytes(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// A candidate is free only when the file system says nothing is there; an unreadable status counts
// as taken so that no existing state is overwritten.
bool CandidateFree(const std::filesystem::path& candidate) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(candidate, error);
    if (error) return error == std::errc::no_such_file_or_directory;
    return status.type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::filesystem::path DefaultSavestateDirectory(const std::filesystem::path& applicationFolder) {
    return applicationFolder / "savestates";
}

SavestateLibrary::SavestateLibrary(std::filesystem::path preferencesPath, std::filesystem::path defaultDirectory,
                                   std::filesystem::path quickStatePath)
    : preferencesPath_(std::move(preferencesPath)),
      defaultDirectory_(std::move(defaultDirectory)),
      quickStatePath_(std::move(quickStatePath)) {
    std::lock_guard lock(mutex_);
    LoadPreferencesLocked();
}

void SavestateLibrary::LoadPreferencesLocked() {
    if (preferencesPath_.empty()) return;
    std::ifstream in(preferencesPath_, std::ios::binary);
    if (!in.is_open()) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false, false);
    // A member of another kind is as unreadable as broken JSON: it must not end set-up.
    auto member = [&document](const std::string& key, std::string& out) {
        const auto found = document.find(key);
        if (found == document.end()) return true;
        if (!found->is_string()) return false;
        out = found->get<std::string>();
        const auto exact = document.find(key + "Bytes");
        if (exact == document.end()) return true;
        const std::optional<std::string> bytes = exact->is_string() ? HexBytes(exact->get<std::string>()) : std::nullopt;
        if (!bytes) return false;
        out = *bytes;
        return true;
    };
    std::string directory;
    std::string last;
    if (!document.is_object() || !member("Directory", directory) || !member("LastState", last)) {
        chosenDirectory_.clear();
        lastState_.clear();
        preferencesError_ = kUnreadablePreferences;
        return;
    }
    chosenDirectory_ = PathFromUtf8(directory);
    lastState_ = PathFromUtf8(last);
}

void SavestateLibrary::SavePreferencesLocked() {
    if (preferencesPath_.empty()) return;
    std::error_code ignored;
    if (preferencesPath_.has_parent_path()) std::filesystem::create_directories(preferencesPath_.parent_path(), ignored);
    nlohmann::ordered_json document;
    WritePath(document, "Directory", chosenDirectory_);
    WritePath(document, "LastState", lastState_);
    // The readable copy of a name that is not UTF-8 gets replacement characters; its bytes are exact.
    const std::string text = document.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::filesystem::path temporary = preferencesPath_;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out.is_open()) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            out.flush();
        }
        if (!out.is_open() || !out) {
            out.close();
            std::filesystem::remove(temporary, ignored);
            preferencesError_ = "could not write " + PathToUtf8(temporary);
            return;
        }
        out.close();
        if (out.fail()) {
            std::filesystem::remove(temporary, ignored);
            preferencesError_ = "could not write " + PathToUtf8(temporary);
            return;
        }
    }
    int errorNumber = 0;
    if (!tavro_platform::ReplaceFileDurably(temporary, preferencesPath_, &errorNumber)) {
        std::filesystem::remove(temporary, ignored);
        preferencesError_ = "could not write " + PathToUtf8(preferencesPath_) + ": " +
                            std::generic_category().message(errorNumber);
        return;
    }
    preferencesError_.clear();
}

std::filesystem::path SavestateLibrary::DirectoryLocked() const {
    if (!quickStatePath_.empty()) return quickStatePath_.parent_path();
    if (!chosenDirectory_.empty()) return chosenDirectory_;
    return defaultDirectory_;
}

std::filesystem::path SavestateLibrary::Directory() const {
    std::lock_guard lock(mutex_);
    return DirectoryLocked();
}

bool SavestateLibrary::UsingDefaultDirectory() const {
    std::lock_guard lock(mutex_);
    return quickStatePath_.empty() && chosenDirectory_.empty();
}

bool SavestateLibrary::SetDirectory(const std::filesystem::path& folder, std::string* error) {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty()) {
        if (error != nullptr) *error = "the save-state file is fixed by --quick-state";
        return false;
    }
    if (!folder.empty()) {
        std::error_code statusError;
        const std::filesystem::file_status status = std::filesystem::status(folder, statusError);
        if (!statusError && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
            if (error != nullptr) *error = PathToUtf8(folder) + " is not a folder";
            return false;
        }
    }
    if (folder == defaultDirectory_) {
        chosenDirectory_.clear();
    } else {
        chosenDirectory_ = folder;
    }
    SavePreferencesLocked();
    if (error != nullptr) error->clear();
    return true;
}

std::filesystem::path SavestateLibrary::NewStatePath(
    bool withSettings, std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> time) const {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty()) return quickStatePath_;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    const std::string stem = std::string("state-") + stamp + (withSettings ? "+settings" : "");
    const std::filesystem::path folder = DirectoryLocked();
    std::filesystem::path candidate = folder / (stem + kStateExtension);
    for (std::uint64_t counter = 2; !CandidateFree(candidate); ++counter) {
        if (counter > kLastCounter) return {};
        candidate = folder / (stem + "-" + std::to_string(counter) + kStateExtension);
    }
    return candidate;
}

bool SavestateLibrary::NameCarriesSettings(const std::filesystem::path& path) {
    return PathToUtf8(path.stem()).find("+settings") != std::string::npos;
}

std::optional<std::filesystem::path> SavestateLibrary::LastState() const {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty()) return quickStatePath_;
    if (!lastState_.empty()) return lastState_;
    return std::nullopt;
}

void SavestateLibrary::SetLastState(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty() || path == lastState_) return;
    lastState_ = path;
    SavePreferencesLocked();
}

std::vector<SavestateEntry> SavestateLibrary::List(std::string* error) const {
    std::filesystem::path folder;
    {
        std::lock_guard lock(mutex_);
        folder = DirectoryLocked();
    }
    std::vector<SavestateEntry> entries;
    std::error_code failure;
    if (!std::filesystem::exists(folder, failure) || failure) {
        if (error != nullptr) error->clear();
        return entries;
    }
    std::filesystem::directory_iterator it(folder, failure);
    for (; !failure && it != std::filesystem::directory_iterator(); it.increment(failure)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code ignored;
        if (!entry.is_regular_file(ignored) || entry.path().extension() != kStateExtension) continue;
        SavestateEntry listed;
        listed.path = entry.path();
        const std::uintmax_t size = entry.file_size(ignored);
        if (!ignored) listed.size = size;
        ignored.clear();
        const std::filesystem::file_time_type written = entry.last_write_time(ignored);
        if (!ignored) listed.lastWriteTime = written;
        listed.carriesSettings = NameCarriesSettings(listed.path);
        entries.push_back(std::move(listed));
    }
    if (error != nullptr) *error = failure ? failure.message() : std::string();
    std::sort(entries.begin(), entries.end(), [](const SavestateEntry& a, const SavestateEntry& b) {
        if (a.lastWriteTime != b.lastWriteTime) return a.lastWriteTime > b.lastWriteTime;
        return a.path > b.path;
    });
    return entries;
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

std::string SavestateLibrary::PreferencesError() const {
    std::lock_guard lock(mutex_);
    return preferencesError_;
}

}  // namespace TavroNativeGame
