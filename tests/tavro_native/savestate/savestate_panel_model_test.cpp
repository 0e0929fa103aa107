/*
 * Checks the panel's helper functions without drawing anything: size text, the re-listing
 * interval, the browser's starting folder and the entries it lists. The first three run tables of
 * inputs and expected results, where a failing row prints its own label. The two that touch the
 * disk build their files in a fresh temporary folder first, since the expected paths depend on
 * what exists there.
 */
#include "tavro_native/savestate/savestate_panel_model.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The unit is picked from the exact byte count before rounding, so one byte under a GiB stays in
// MB and reads "1024.0 MB". 5.25 MB is an exact tie in binary and prints as "5.2", so rounding
// half up would fail here. The largest value checks that nothing overflows.
TEST(SavestatePanelModel, SizesTakeTheUnitThatFits) {
    constexpr std::uint64_t kMiB = 1ull << 20;
    constexpr std::uint64_t kGiB = 1ull << 30;
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {22 * 1024 + 512, "22.5 KB"},  // the picture fixture's state
        {kMiB / 2, "512.0 KB"},
        {kMiB, "1.0 MB"},
        {5 * kMiB + kMiB / 4, "5.2 MB"},
        {kGiB - kMiB, "1023.0 MB"},
        {kGiB - 1, "1024.0 MB"},
        {kGiB, "1.00 GB"},
        {3 * kGiB / 2, "1.50 GB"},
        {UINT64_MAX, "17179869184.00 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSavestateSize(c.bytes), c.text) << c.bytes;
}

TEST(SavestatePanelModel, AnUnchangedFolderIsListedAgainEveryTwoSeconds) {
    // Kept away from the clock's zero, because a zero listing time has its own meaning, tested at
    // the end.
    const std::chrono::steady_clock::time_point listed = std::chrono::steady_clock::time_point{} + 100s;
    const struct {
        const char* name;
        std::chrono::nanoseconds since;
        fs::path folder;
        bool due;
    } cases[] = {
        {"just listed", 0ns, "states", false},
        {"a moment before", 2s - 1ns, "states", false},
        {"two seconds", 2s, "states", true},
        {"later", 30s, "states", true},
        {"another folder", 0ns, "other", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SavestateListingDue(listed + c.since, c.folder, listed, "states"), c.due) << c.name;
    }
    // A listing time of zero forces one.
    EXPECT_TRUE(SavestateListingDue(std::chrono::steady_clock::now(), "states", {}, "states"));
}

// A missing path climbs parent by parent: gone/deeper/still passes two missing levels and stops at
// "a". A file gives its parent, and a path that runs out of parents falls back to the current
// folder.
TEST(SavestatePanelModel, TheBrowserOpensAtTheNearestExistingFolder) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "a" / "b");
    std::ofstream(root / "a" / "file.tavrosav") << "x";
    const struct {
        const char* name;
        fs::path start;
        fs::path expected;
    } cases[] = {
        {"an existing folder", root / "a" / "b", root / "a" / "b"},
        {"a missing folder", root / "a" / "gone", root / "a"},
        {"several missing levels", root / "a" / "gone" / "deeper" / "still", root / "a"},
        {"a file", root / "a" / "file.tavrosav", root / "a"},
        {"empty", fs::path(), fs::current_path()},
        {"relative with nothing left", fs::path("surely-not-here-149") / "x", fs::current_path()},
    };
    for (const auto& c : cases) EXPECT_EQ(NearestExistingFolder(c.start), c.expected) << c.name;
}

// Keeps the order of the entries, so comparing the result checks sorting as well as membership.
std::vector<std::string> Names(const std::vector<fs::directory_entry>& entries) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : entries) names.push_back(entry.path().filename().string());
    return names;
}

TEST(SavestatePanelModel, TheBrowserListsFoldersFirstAndOnlyStateFiles) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path();
    for (const char* folder : {"zeta", "Alpha", "beta.tavrosav"}) fs::create_directories(root / folder);
    for (const char* file : {"b.tavrosav", "a.tavrosav", "c.TAVROSAV", "notes.txt", "state.tavrosav.tmp", "tavrosav"}) {
        std::ofstream(root / file) << "x";
    }
    // Links are sorted by their target: this one belongs with the folders, the next with the state
    // files, and the dangling one is left out.
    fs::create_directory_symlink(root / "zeta", root / "link_to_folder");
    fs::create_symlink(root / "a.tavrosav", root / "link.tavrosav");
    fs::create_symlink(root / "missing", root / "dangling");

    // Starts non-empty to prove that a successful listing clears an earlier error.
    std::string error = "stale";
    EXPECT_EQ(Names(ListSavestateBrowseEntries(root, SavestateBrowseMode::File, &error)),
              (std::vector<std::string>{"Alpha", "beta.tavrosav", "link_to_folder", "zeta", "a.tavrosav", "b.tavrosav",
                                        "link.tavrosav"}));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Names(ListSavestateBrowseEntries(root, SavestateBrowseMode::Folder, &error)),
              (std::vector<std::string>{"Alpha", "beta.tavrosav", "link_to_folder", "zeta"}));

    EXPECT_TRUE(ListSavestateBrowseEntries(root / "missing", SavestateBrowseMode::File, &error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(ListSavestateBrowseEntries(root / "notes.txt", SavestateBrowseMode::Folder, nullptr).empty());
}

}  // namespace
}  // namespace TavroNativeGame
