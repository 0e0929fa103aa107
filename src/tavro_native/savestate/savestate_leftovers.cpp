#include "tavro_native/savestate/savestate_leftovers.h"

#include <system_error>

#include "platform/durable_replace.h"
#include "tavro_native/savestate/savestate_container.h"

namespace TavroNativeGame {

namespace fs = std::filesystem;

namespace {


constexpr std::string_view kSavedStateExtension = ".tavrosav";
constexpr std::string_view kWriterTemporaryInfix = ".tmp.";
// The stem every name the library makes for a new state begins with.
constexpr std::string_view kClaimedStatePrefix = "state-";

// A regular file last written before the start.
bool IsLeftover(const fs::directory_entry& entry, fs::file_time_type startedAt) {
    std::error_code error;
    if (entry.symlink_status(error).type() != fs::file_type::regular || error) return false;
    const fs::file_time_type written = fs::last_write_time(entry.path(), error);
    return !error && written < startedAt;
}

// The state file a writer's temporary belongs to; empty for any other name.
fs::path StateOfTemporary(const fs::path& file) {
    const std::string name = file.filename().string();
    const std::size_t infix = name.rfind(kWriterTemporaryInfix);
    if (infix == std::string::npos) return {};
    const fs::path state = file.parent_path() / name.substr(0, infix);
    if (!state.filename().string().ends_with(kSavedStateExtension)) return {};
    return tavro_platform::IsOwnTemporaryOf(file, state) ? state : fs::path{};
}

bool IsClaimedName(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with(kClaimedStatePrefix) && name.ends_with(kSavedStateExtension);
}

// Nothing there, or the empty file that claimed the name: a whole temporary is what the save meant.
bool StateAwaitsItsFile(const fs::path& state) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(state, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (error || status.type() != fs::file_type::regular) return false;
    return IsClaimedName(state) && fs::file_size(state, error) == 0 && !error;
}

}  // namespace

std::vector<fs::path> ClearKilledSaveLeftovers(const fs::path& folder, fs::file_time_type startedAt) {
    std::vector<fs::path> temporaries;
    std::vector<fs::path> empties;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        if (!IsLeftover(*it, startedAt)) continue;
        if (!StateOfTemporary(it->path()).empty()) {
            // The folder is shared by every data folder: another copy may be writing this one now.
            if (tavro_platform::TemporaryBeingWritten(it->path())) continue;
            temporaries.push_back(it->path());
        } else if (IsClaimedName(it->path())) {
            std::error_code sizeError;
            if (fs::file_size(it->path(), sizeError) == 0 && !sizeError) empties.push_back(it->path());
        }
    }
    std::vector<fs::path> recovered;
    for (const fs::path& temporary : temporaries) {
        const fs::path state = StateOfTemporary(temporary);
        if (StateAwaitsItsFile(state) && NativeA32StateFileWhole(temporary) &&
            tavro_platform::ReplaceFileDurably(temporary, state, nullptr, nullptr)) {
            recovered.push_back(state);
            continue;
        }
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    for (const fs::path& empty : empties) {
        // A name a whole temporary has just filled stays.
        std::error_code sizeError;
        if (fs::file_size(empty, sizeError) != 0 || sizeError) continue;
        std::error_code ignored;
        fs::remove(empty, ignored);
    }
    return recovered;
}

std::string DescribeRecoveredState(const fs::path& state) {
    return "A save state the program was stopped before finishing was put in place: " + state.string();
}

}  // namespace TavroNativeGame
