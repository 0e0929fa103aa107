/*
 * Turns byte counts and paths into text, decides when a folder listing is stale, and finds and
 * reads folders for a browser. The functions share no state, so what they need to remember, such
 * as the time and folder of the last listing, is passed in by the caller. Folder status and
 * iteration errors go through error codes: an unreadable entry is left out, and a failed walk ends
 * with the entries found up to then.
 */
#include "tavro_native/savestate/savestate_panel_model.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace TavroNativeGame {

namespace fs = std::filesystem;

std::string FormatSavestateSize(std::uint64_t bytes) {
    constexpr std::uint64_t kKilobyte = 1024;
    constexpr std::uint64_t kMegabyte = kKilobyte * 1024;
    constexpr std::uint64_t kGigabyte = kMegabyte * 1024;
    const double value = static_cast<double>(bytes);
    char text[32];
    // The unit is chosen on the integer and the rounding happens afterwards, so 1,048,575 bytes
    // stays below the megabyte limit and reads "1024.0 KB".
    if (bytes >= kGigabyte) {
        std::snprintf(text, sizeof(text), "%.2f GB", value / static_cast<double>(kGigabyte));
    } else if (bytes >= kMegabyte) {
        std::snprintf(text, sizeof(text), "%.1f MB", value / static_cast<double>(kMegabyte));
    } else if (bytes >= kKilobyte) {
        std::snprintf(text, sizeof(text), "%.1f KB", value / static_cast<double>(kKilobyte));
    } else {
        std::snprintf(text, sizeof(text), "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

std::string SavestatePathText(const fs::path& path) {
    // In C++20 u8string yields char8_t, which does not convert to std::string, so the same bytes
    // are copied through a char pointer.
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool SavestateListingDue(std::chrono::steady_clock::time_point now, const fs::path& folder,
                         std::chrono::steady_clock::time_point listedAt, const fs::path& listedFolder) {
    return folder != listedFolder || now - listedAt >= kSavestateListingInterval;
}

fs::path NearestExistingFolder(fs::path start) {
    std::error_code ignored;
    // With only "/a" existing, "/a/b/c" steps to "/a/b" and stops at "/a". A relative "x/y"
    // without either folder shrinks to "x", then to an empty path, which the fallback below
    // replaces.
    while (!start.empty() && !fs::is_directory(start, ignored)) {
        fs::path parent = start.parent_path();
        // The parent of a root is the root itself, so without this test the loop would never end.
        if (parent == start) break;  // a root that is not there
        start = std::move(parent);
    }
    if (start.empty()) start = fs::current_path(ignored);
    return start;
}

std::vector<fs::directory_entry> ListSavestateBrowseEntries(const fs::path& folder, SavestateBrowseMode mode,
                                                            std::string* error) {
    std::vector<fs::directory_entry> entries;
    if (error) error->clear();
    std::error_code failure;
    fs::directory_iterator it(folder, failure);
    for (; !failure && it != fs::directory_iterator(); it.increment(failure)) {
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        // is_directory follows links; an entry whose status cannot be read is skipped.
        if (entry.is_directory(ignored)) {
            entries.push_back(entry);
        } else if (mode == SavestateBrowseMode::File && entry.is_regular_file(ignored) &&
                   entry.path().extension() == ".tavrosav") {
            entries.push_back(entry);
        }
    }
    if (failure && error) *error = failure.message();
    const auto isFolder = [](const fs::directory_entry& entry) {
        std::error_code ignored;
        return entry.is_directory(ignored);
    };
    std::sort(entries.begin(), entries.end(), [&](const fs::directory_entry& a, const fs::directory_entry& b) {
        const bool aFolder = isFolder(a);
        const bool bFolder = isFolder(b);
        if (aFolder != bFolder) return aFolder;
        return a.path().filename() < b.path().filename();
    });
    return entries;
}

}  // namespace TavroNativeGame
