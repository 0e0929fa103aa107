#pragma once

// What the Save states page computes without drawing: size texts, when the state list is read again,
// where the file browser opens and what it lists.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TavroNativeGame {

// The state list of an unchanged folder is read again this often while the page is drawn.
inline constexpr std::chrono::nanoseconds kSavestateListingInterval{2'000'000'000};

enum class SavestateBrowseMode : std::uint8_t {
    None = 0,    // browser closed
    Folder = 1,  // choosing the savestate folder
    File = 2,    // choosing a state file
};

// "%.2f GB" from 2^30 bytes on, "%.1f MB" from 2^20, "%.1f KB" from 1024, else "<n> bytes"; at most
// 31 characters.
std::string FormatSavestateSize(std::uint64_t bytes);

// The path as UTF-8 text.
std::string SavestatePathText(const std::filesystem::path& path);

// Whether the list must be read again: another folder, or the interval has passed since listedAt.
bool SavestateListingDue(std::chrono::steady_clock::time_point now, const std::filesystem::path& folder,
                         std::chrono::steady_clock::time_point listedAt, const std::filesystem::path& listedFolder);

// The start path, or its nearest ancestor that is an existing folder; the working folder when none
// is left (an empty or relative start without one).
std::filesystem::path NearestExistingFolder(std::filesystem::path start);

// The direct entries of the folder that the browser shows: folders (judged by what a link finally
// refers to), and in File mode also regular files whose extension is exactly ".tavrosav"; folders
// first, each group by file name. A walk that fails stops there: `error` gets the system's text and
// the entries found so far are returned.
std::vector<std::filesystem::directory_entry> ListSavestateBrowseEntries(const std::filesystem::path& folder,
                                                                         SavestateBrowseMode mode, std::string* error);

}  // namespace TavroNativeGame
