#include "tavro_native/savestate/savestate_leftovers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"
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

// The state folder lies beside the program and is shared by every data folder: a copy on another data
// folder may be in the middle of a save there when this one starts. Its temporary, quick or claimed, whole
// already or not, is neither put in place nor removed, and its save ends as it would have; the killed
// saves' temporaries beside it go as before.
TEST(SavestateLeftovers, TemporariesAnotherCopyIsWritingStay) {
    for (const char* name : {"quick.tavrosav", "state-2026-12-01_10-00-00.tavrosav"}) {
        SCOPED_TRACE(name);
        tavro_test::TempDir dir;
        const fs::path folder = dir.Path();
        const fs::path state = folder / name;
        const Bytes whole = WholeState(folder / "scratch", 5);
        fs::remove(folder / "scratch");
        savestate_test::WriteBytes(state, {});
        for (const bool wholeAlready : {false, true}) {
            SCOPED_TRACE(wholeAlready ? "whole already" : "half written");
            fs::remove(folder / "killed.tavrosav");
            savestate_test::WriteBytes(folder / "killed.tavrosav.tmp.3", whole);
            tavro_platform::FileReplacement saving(state);
            ASSERT_EQ(saving.CreationError(), 0);
            const Bytes written(whole.begin(), wholeAlready ? whole.end() : whole.begin() + whole.size() / 2);
            savestate_test::WriteBytes(saving.Temporary(), written);
            const fs::file_time_type startedAt = fs::file_time_type::clock::now() + std::chrono::milliseconds(1);
            EXPECT_EQ(TavroNativeGame::ClearKilledSaveLeftovers(folder, startedAt),
                      std::vector<fs::path>{folder / "killed.tavrosav"});
            ASSERT_TRUE(fs::exists(saving.Temporary())) << "another copy's save was taken from it";
            EXPECT_EQ(savestate_test::ReadBytes(saving.Temporary()), written);
            EXPECT_EQ(savestate_test::ReadBytes(state), Bytes{});
            EXPECT_FALSE(fs::exists(folder / "killed.tavrosav.tmp.3"));
            savestate_test::WriteBytes(saving.Temporary(), whole);
            int error = 0;
            EXPECT_TRUE(saving.Commit(&error)) << std::strerror(error);
            EXPECT_EQ(savestate_test::ReadBytes(state), whole);
            savestate_test::WriteBytes(state, {});
        }
    }
}

}  // namespace
