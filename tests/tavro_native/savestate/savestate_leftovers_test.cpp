#include "tavro_native/savestate/savestate_leftovers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "savestate_test_support.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// A whole state file of `fill` bytes at `path`.
Bytes WholeState(const fs::path& path, std::uint8_t fill) {
    json document = {{"format", "tavro_native_a32_savestate_v1"},
                     {"process", {{"memory", {{"write_generation", 1}, {"bytes", json::binary(Bytes(512, fill))}}}}}};
    std::string error;
    EXPECT_TRUE(TavroNativeGame::WriteNativeA32StateDocument(document, path, 0.0, nullptr, &error)) << error;
    return savestate_test::ReadBytes(path);
}

// The savestate folder after runs killed in the middle of saves: each claimed name, each writer's
// temporary, whole or cut short, beside files of other names and one written after the start. The
// holder's start puts the whole temporaries in place of empty or missing files, removes what else a
// killed save left, and leaves every other file as it was.
TEST(SavestateLeftovers, AStartPutsWholeTemporariesInPlaceAndRemovesWhatKilledSavesLeft) {
    tavro_test::TempDir dir;
    const fs::path folder = dir.Path();
    const Bytes claimedState = WholeState(folder / "whole", 1);
    const Bytes quickOld = WholeState(folder / "old", 2);
    const Bytes quickNew = WholeState(folder / "new", 3);
    Bytes cut = claimedState;
    cut.resize(cut.size() - 7);
    const std::map<std::string, Bytes> before = {
        {"state-2026-12-01_10-00-00.tavrosav", {}},
        {"state-2026-12-01_10-00-00.tavrosav.tmp.4", claimedState},
        {"state-2026-12-01_10-00-01.tavrosav", {}},
        {"state-2026-12-01_10-00-02+settings.tavrosav", {}},
        {"state-2026-12-01_10-00-02+settings.tavrosav.tmp.0", cut},
        {"quick.tavrosav", quickOld},
        {"quick.tavrosav.tmp.7", quickNew},
        {"gone.tavrosav.tmp.2", quickNew},
        {"mine.tavrosav", {}},
        {"notes.txt.tmp.1", {1, 2}},
        {"state-2026-12-01_10-00-03.tavrosav.tmp", claimedState},
    };
    for (const auto& [name, bytes] : before) savestate_test::WriteBytes(folder / name, bytes);
    for (const char* scratch : {"whole", "old", "new"}) fs::remove(folder / scratch);
    fs::create_symlink(folder / "mine.tavrosav", folder / "state-2026-12-01_10-00-05.tavrosav");
    const fs::file_time_type startedAt = fs::file_time_type::clock::now() + std::chrono::milliseconds(1);
    // Another copy's save, begun since the start.
    savestate_test::WriteBytes(folder / "state-2026-12-01_10-00-04.tavrosav", {});
    fs::last_write_time(folder / "state-2026-12-01_10-00-04.tavrosav", startedAt + std::chrono::seconds(1));

    const std::vector<fs::path> recovered = TavroNativeGame::ClearKilledSaveLeftovers(folder, startedAt);

    std::vector<fs::path> sorted = recovered;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<fs::path>{folder / "gone.tavrosav", folder / "state-2026-12-01_10-00-00.tavrosav"}));
    std::map<std::string, Bytes> after;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_symlink()) continue;
        after[entry.path().filename().string()] = savestate_test::ReadBytes(entry.path());
    }
    const std::map<std::string, Bytes> expected = {
        {"state-2026-12-01_10-00-00.tavrosav", claimedState},
        {"quick.tavrosav", quickOld},
        {"gone.tavrosav", quickNew},
        {"mine.tavrosav", {}},
        {"notes.txt.tmp.1", {1, 2}},
        {"state-2026-12-01_10-00-03.tavrosav.tmp", claimedState},
        {"state-2026-12-01_10-00-04.tavrosav", {}},
    };
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(fs::is_symlink(folder / "state-2026-12-01_10-00-05.tavrosav"));
    EXPECT_EQ(TavroNativeGame::NativeA32StateFileProblem(folder / "state-2026-12-01_10-00-00.tavrosav"), "");
    // A missing folder has nothing to clear.
    EXPECT_TRUE(TavroNativeGame::ClearKilledSaveLeftovers(folder / "none", startedAt).empty());
}

}  // namespace
