#include "tavro_native/savestate/savestate_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"
#include "platform/settings_file_text.h"
#include "platform/unreadable_file.h"
#include "tavro_native/launcher/harness/file_write_report.h"
#include "tavro_native/savestate/savestate_container.h"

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
    document.erase(key + "Bytes");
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

// What is at the preferences path (through links); only a file is opened.
using PreferencesText = tavro_platform::SettingsFileText;

PreferencesText ReadPreferencesText(const std::filesystem::path& path) {
    return tavro_platform::ReadSettingsFileText(path);
}

// The stored preferences, readable: an object whose "Directory" and "LastState", where present, are text.
std::optional<nlohmann::ordered_json> ParseStoredPreferences(const std::string& text) {
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false, false);
    if (!document.is_object()) return std::nullopt;
    for (const char* key : {"Directory", "LastState"}) {
        const auto found = document.find(key);
        if (found != document.end() && !found->is_string()) return std::nullopt;
    }
    return document;
}

// " (<system reason>)" for a file that could not be opened or read; empty for one that reads as no
// preferences.
std::string UnreadableReason(const PreferencesText& read) {
    if (read.kind != PreferencesText::Kind::Unopenable) return {};
    return " (" + std::generic_category().message(read.errorNumber) + ")";
}

// A candidate is free only when the file system says nothing is there; an unreadable status counts
// as taken so that no existing state is overwritten.
bool CandidateFree(const std::filesystem::path& candidate) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(candidate, error);
    if (error) return error == std::errc::no_such_file_or_directory;
    return status.type() == std::filesystem::file_type::not_found;
}

enum class NameTaking : std::uint8_t { Chosen, InUse, Failed };

// "state-<local time>[+settings][-<n>].tavrosav" in `folder`: the first name `take` accepts, the counter
// running from 2 while names are in use; empty when one fails or the counter runs out.
template <typename Take>
std::filesystem::path FirstStateName(const std::filesystem::path& folder, bool withSettings,
                                     SavestateLibrary::StateTime time, Take&& take) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    const std::string stem = std::string("state-") + stamp + (withSettings ? "+settings" : "");
    std::filesystem::path candidate = folder / (stem + kStateExtension);
    for (std::uint64_t counter = 2;; ++counter) {
        const NameTaking taking = take(candidate);
        if (taking == NameTaking::Chosen) return candidate;
        if (taking == NameTaking::Failed || counter > kLastCounter) return {};
        candidate = folder / (stem + "-" + std::to_string(counter) + kStateExtension);
    }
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
    using Kind = PreferencesText::Kind;
    const PreferencesText read = ReadPreferencesText(preferencesPath_);
    if (read.kind == Kind::Missing) return;
    const std::string file = PathToUtf8(preferencesPath_);
    preferencesError_ = kUnreadablePreferences;
    // Anything but a file is the player's and stays where it is; each write over it says why it fails.
    if (read.kind == Kind::Folder || read.kind == Kind::SpecialFile) {
        const char* what = read.kind == Kind::Folder ? "a folder" : "a special file";
        startNotice_ = "The save-state preferences " + file + " are " + what + ", not a file: save states go to " +
                       PathToUtf8(DirectoryLocked());
        return;
    }
    if (read.kind == Kind::Unreachable) {
        startNotice_ = "The save-state preferences " + file + " could not be read (" +
                       std::generic_category().message(read.errorNumber) + "): save states go to " +
                       PathToUtf8(DirectoryLocked());
        return;
    }
    const nlohmann::json document =
        read.kind == Kind::Text ? nlohmann::json::parse(read.text, nullptr, false, false) : nlohmann::json();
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
        const std::string reason = UnreadableReason(read);
        std::filesystem::path kept;
        std::error_code keepError;
        startNotice_ = KeepUnreadablePreferencesLocked(&kept, &keepError)
                           ? KeptNoticeLocked(reason, kept)
                           : "The save-state preferences " + file + " could not be read" + reason +
                                 " and could not be kept as " + PathToUtf8(kept) + " (" + keepError.message() +
                                 "): save states go to " + PathToUtf8(DirectoryLocked()) +
                                 ", and the file is not replaced";
        return;
    }
    preferencesError_.clear();
    chosenDirectory_ = PathFromUtf8(directory);
    lastState_ = PathFromUtf8(last);
}

bool SavestateLibrary::KeepUnreadablePreferencesLocked(std::filesystem::path* kept, std::error_code* error) {
    if (!tavro_platform::KeepUnreadableFileAside(preferencesPath_, kept, error)) {
        preferencesError_ = "the unreadable save-state preferences could not be kept as " + PathToUtf8(*kept) + ": " +
                            error->message() + "; they are not replaced";
        return false;
    }
    return true;
}

std::string SavestateLibrary::KeptNoticeLocked(const std::string& reason, const std::filesystem::path& kept) const {
    const bool defaultFolder = chosenDirectory_.empty() && quickStatePath_.empty();
    return "The save-state preferences " + PathToUtf8(preferencesPath_) + " could not be read" + reason +
           " and were kept as " + PathToUtf8(kept) + "; save states go to " + PathToUtf8(DirectoryLocked()) +
           (defaultFolder ? " until a folder is chosen on the Save states page" : "");
}

void SavestateLibrary::SavePreferencesLocked(PreferenceMember changed) {
    if (preferencesPath_.empty()) return;
    std::error_code ignored;
    if (preferencesPath_.has_parent_path()) std::filesystem::create_directories(preferencesPath_.parent_path(), ignored);
    // Another copy of the program may have stored the other member since this one read the file:
    // only the member that changed here is written over what is there now. Anything but a file is
    // written over as nothing, and that write says why it fails.
    using Kind = PreferencesText::Kind;
    const PreferencesText read = ReadPreferencesText(preferencesPath_);
    std::optional<nlohmann::ordered_json> stored =
        read.kind == Kind::Text ? ParseStoredPreferences(read.text) : nlohmann::ordered_json::object();
    // A file that cannot be read (left so at the start, or made so since: another copy, an editor)
    // is replaced only once it is kept aside, and that is said when it happens.
    if (!stored || read.kind == Kind::Unopenable) {
        std::filesystem::path kept;
        std::error_code keepError;
        if (!KeepUnreadablePreferencesLocked(&kept, &keepError)) {
            SayFileWrite({true, preferencesError_});
            return;
        }
        SayFileNotice(KeptNoticeLocked(UnreadableReason(read), kept));
        stored = nlohmann::ordered_json::object();
    }
    nlohmann::ordered_json& document = *stored;
    if (changed != PreferenceMember::LastState || !document.contains("Directory")) {
        WritePath(document, "Directory", chosenDirectory_);
    }
    if (changed != PreferenceMember::Directory || !document.contains("LastState")) {
        WritePath(document, "LastState", lastState_);
    }
    // The readable copy of a name that is not UTF-8 gets replacement characters; its bytes are exact.
    const std::string text = document.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    tavro_platform::ReplacementFailure failure;
    if (!tavro_platform::ReplaceFileContents(preferencesPath_, {text}, &failure)) {
        preferencesError_ = tavro_platform::DescribeReplacementFailure("savestate preferences", failure);
        SayFileWrite({true, preferencesError_});
        return;
    }
    // Written whole; a folder that could not be synced is said, and stays on the page.
    preferencesError_ = std::move(failure.warning);
    SayFileWrite({false, preferencesError_});
}

std::filesystem::path SavestateLibrary::BesidePreferencesLocked(const std::filesystem::path& path) const {
    // A folder or file the player wrote as relative means the same one from wherever the program starts.
    if (path.empty() || path.is_absolute()) return path;
    return preferencesPath_.parent_path() / path;
}

std::filesystem::path SavestateLibrary::DirectoryLocked() const {
    if (!quickStatePath_.empty()) return quickStatePath_.parent_path();
    if (!chosenDirectory_.empty()) return BesidePreferencesLocked(chosenDirectory_);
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
    SavePreferencesLocked(PreferenceMember::Directory);
    if (error != nullptr) error->clear();
    return true;
}

std::filesystem::path SavestateLibrary::NewStatePath(bool withSettings, StateTime time) const {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty()) return quickStatePath_;
    return FirstStateName(DirectoryLocked(), withSettings, time, [](const std::filesystem::path& candidate) {
        return CandidateFree(candidate) ? NameTaking::Chosen : NameTaking::InUse;
    });
}

std::filesystem::path SavestateLibrary::ClaimNewStatePath(bool withSettings, StateTime time, std::string* error) const {
    std::lock_guard lock(mutex_);
    if (error != nullptr) error->clear();
    if (!quickStatePath_.empty()) return quickStatePath_;
    int failure = 0;
    std::filesystem::path failed;
    const std::filesystem::path claimed =
        FirstStateName(DirectoryLocked(), withSettings, time, [&](const std::filesystem::path& candidate) {
            if (tavro_platform::CreateNewFile(candidate, &failure)) return NameTaking::Chosen;
            if (failure == EEXIST) return NameTaking::InUse;
            failed = candidate;
            return NameTaking::Failed;
        });
    if (claimed.empty() && error != nullptr) {
        *error = failed.empty() ? "every name of this second is taken in " + PathToUtf8(DirectoryLocked())
                                : tavro_platform::DescribeWriteFailure("could not write savestate file", failed, failure);
    }
    return claimed;
}

bool SavestateLibrary::NameCarriesSettings(const std::filesystem::path& path) {
    return PathToUtf8(path.stem()).find("+settings") != std::string::npos;
}

std::optional<std::filesystem::path> SavestateLibrary::LastState() const {
    std::lock_guard lock(mutex_);
    if (!quickStatePath_.empty()) return quickStatePath_;
    if (!lastState_.empty()) return BesidePreferencesLocked(lastState_);
    return std::nullopt;
}

void SavestateLibrary::SetLastState(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    // A file named in this run relative to the working folder is stored as the one it is.
    std::error_code error;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    if (!quickStatePath_.empty() || absolute == lastState_) return;
    lastState_ = error ? path : absolute;
    SavePreferencesLocked(PreferenceMember::LastState);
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
        listed.problem = NativeA32StateFileProblem(listed.path);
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

std::optional<SavestateRequestKind> SavestateLibrary::WaitingRequestKind() const {
    std::lock_guard lock(mutex_);
    if (!pendingRequest_) return std::nullopt;
    return pendingRequest_->kind;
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

std::string SavestateLibrary::StartNotice() const {
    std::lock_guard lock(mutex_);
    return startNotice_;
}

}  // namespace TavroNativeGame
