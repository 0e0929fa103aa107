/*
 * Runs the interior-sun prebuild tool in-process, as a command line would, and checks its errors,
 * the manifest it writes, the shell cache it fills and the mask table it reads and exports. Room
 * fixtures come from a Python script, and each successful run's manifest goes through a second
 * script. The run tests depend on the order of runs: a cache filled by one run changes the status
 * reported by the next, so they empty it when they want another path. The setup counter is tested
 * apart, on small byte arrays.
 */
#include "tavro_native/scene/interior_sun/interior_sun_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/interior_sun/interior_sun_setups.h"
#include "tavro_native/scene/interior_sun/mask_table.h"
#include "tavro_native/scene/shells/room_shadow_shell.h"
#include "tavro_test/temp_dir.h"

#include "interior_sun_test_support.h"

namespace {

namespace fs = std::filesystem;
using TavroNativeGame::InteriorSunToolMain;
using interior_sun_test::ErrorOf;

// Puts the program name and the mode switch in front, so tests pass only what follows them. The
// pointers are collected after the insertion because inserting can move the strings, and they stay
// valid for the call because the vector is this function's own copy.
int Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"VellunaSondrel", "--prebuild-interior-sun"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    return InteriorSunToolMain(static_cast<int>(argv.size()), argv.data());
}

// Empty when the tool returns, whatever code it returns, so it suits only runs that are expected
// to throw.
std::string ToolError(const std::vector<std::string>& arguments) {
    return ErrorOf([&] { Tool(arguments); });
}

constexpr const char* kUsage =
    "usage: --prebuild-interior-sun --romfs PATH --renderer-cache-directory PATH --manifest PATH "
    "[--mask-table PATH] [--export-mask-table PATH]";

// The arguments go to the shell as one unquoted text, so a path with a space would be split. A
// result of 0 means the script ran and succeeded.
int RunFixtureScript(const std::string& script, const std::string& arguments) {
    const std::string command =
        std::string(TAVRO_PYTHON3) + " " + TAVRO_INTERIOR_SUN_FIXTURES + "/" + script + " " + arguments;
    return std::system(command.c_str());
}

nlohmann::json Load(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// Returns a reference into the manifest, so the caller must keep the manifest in a variable while
// using the entry; a temporary would leave it dangling.
const nlohmann::json& Entry(const nlohmann::json& manifest, const std::string& room) {
    for (const auto& entry : manifest["entries"])
        if (entry["room"] == room) return entry;
    throw std::runtime_error("no entry for " + room);
}

TEST(InteriorSunTool, ArgumentRules) {
    EXPECT_EQ(ToolError({}), kUsage);
    EXPECT_EQ(ToolError({"--romfs", "x"}), kUsage);
    EXPECT_EQ(ToolError({"--romfs", "", "--renderer-cache-directory", "c", "--manifest", "m"}), kUsage);
    // The other required options are missing here too, yet the repeat is what gets reported:
    // faults in the list itself come before the check for completeness.
    EXPECT_EQ(ToolError({"--romfs", "a", "--romfs", "b"}), "unknown or repeated interior-sun tool argument");
    EXPECT_EQ(ToolError({"--rom", "a"}), "unknown or repeated interior-sun tool argument");
    // The last option has no value after it, which differs from having an empty one.
    EXPECT_EQ(ToolError({"--romfs", "a", "--manifest"}), "missing interior-sun tool argument");
    // An empty value counts as not given: the second value is the one used (and here names a missing path).
    tavro_test::TempDir dir;
    const std::string error = ToolError({"--romfs", "", "--romfs", (dir.Path() / "missing").string(),
                                         "--renderer-cache-directory", dir.Path().string(), "--manifest",
                                         (dir.Path() / "m.json").string()});
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir.Path() / "m.json"));
}

// The parameter names the game data inside the fixture folder, so each test runs once on a plain
// folder and once on an image, with the same expectations.
class InteriorSunRun : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_EQ(RunFixtureScript("make_rooms.py", dir_.Path().string()), 0);
        romfs_ = dir_.Path() / GetParam();
        cache_ = dir_.Path() / "cache";
        fs::create_directories(cache_);
    }

    nlohmann::json Run(std::vector<std::string> extra, std::string* trace = nullptr) {
        // The manifest path is the same for each run in a test, so the returned JSON is the only
        // record of an earlier run.
        const fs::path manifest = dir_.Path() / "manifest.json";
        // The cache path is given with a "." in the middle. The manifest is later expected to show
        // it without one, which tests that the tool normalises the path.
        std::vector<std::string> arguments{"--romfs", romfs_.string(), "--renderer-cache-directory",
                                           (dir_.Path() / "." / "cache").string(), "--manifest", manifest.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ::testing::internal::CaptureStderr();
        // The tool writes its trace to standard error, so the call has to sit between the start of
        // the capture and reading it back.
        const int code = Tool(arguments);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (trace) *trace = err;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(RunFixtureScript("check_manifest.py", manifest.string()), 0);
        return Load(manifest);
    }

    tavro_test::TempDir dir_;
    fs::path romfs_, cache_;
};

// Counts from one position after each match, so matches that overlap would be counted too.
std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST_P(InteriorSunRun, BuildsThenHitsAndTheExportedTableIsPrecomputed) {
    std::string trace;
    const nlohmann::json first = Run({"--export-mask-table", (dir_.Path() / "table.cisp").string()}, &trace);
    EXPECT_EQ(first["rooms"], 4);
    EXPECT_EQ(first["cache_directory"], cache_.string());
    ASSERT_EQ(first["entries"].size(), 4u);
    // Three jobs: the box (twice visited), the field and the huge room.
    EXPECT_EQ(Count(trace, "CORVANE_INTERIOR_SUN "), 3u) << trace;
    const auto& box = Entry(first, "box_0_info.yqk");
    const auto& twice = Entry(first, "twice_0_info.yqk");
    const auto& field = Entry(first, "field_0_info.yqk");
    const auto& huge = Entry(first, "huge_0_info.yqk");
    EXPECT_TRUE(box["interior"]);
    EXPECT_FALSE(field["interior"]);
    EXPECT_EQ(box["status"], "built");
    EXPECT_EQ(field["status"], "built");
    // Only the later visit is marked as reused. It repeats the status, path and fingerprint of the
    // first, so both entries lead to the same shell file.
    EXPECT_EQ(twice["reused_in_run"], true);
    EXPECT_FALSE(box.contains("reused_in_run"));
    EXPECT_EQ(twice["status"], box["status"]);
    EXPECT_EQ(twice["path"], box["path"]);
    EXPECT_EQ(twice["fingerprint"], box["fingerprint"]);
    EXPECT_EQ(huge["status"], "fallback");
    EXPECT_EQ(huge["reason"], "unsupported or incomplete CMB geometry");
    // Counts jobs, not entries: the box, its second visit and the field all say "built", but the
    // box is built once, so the total is 2.
    EXPECT_EQ(first["built"], 2);
    EXPECT_EQ(first["fallback"], 1);
    EXPECT_EQ(box["triangles"], 12);
    EXPECT_GT(box["voxels"].get<std::uint64_t>(), 0u);

    // The shell the tool wrote is the one the running program's shell cache finds.
    const std::uint64_t key = std::stoull(box["fingerprint"].get<std::string>(), nullptr, 16);
    const auto shell = Fast::Renderer3ds::LoadRoomShadowShell(cache_, key, true);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(Fast::Renderer3ds::RoomShadowShellPath(cache_, key, true).string(), box["path"].get<std::string>());

    const nlohmann::json second = Run({});
    EXPECT_EQ(Entry(second, "box_0_info.yqk")["status"], "hit");
    EXPECT_EQ(Entry(second, "field_0_info.yqk")["status"], "hit");
    // The box and the field. The second visit to the box adds no hit, just as it added no build
    // before.
    EXPECT_EQ(second["hits"], 2);
    EXPECT_EQ(second["built"], 0);

    // Without the cached shells, the table assembles the interior shell instead of building it.
    fs::remove_all(cache_);
    fs::create_directories(cache_);
    const nlohmann::json third = Run({"--mask-table", (dir_.Path() / "table.cisp").string()});
    // The exported table has one entry, the interior box. The field is not an interior, so it is
    // built again even with the table present.
    EXPECT_EQ(third["precomputed_entries"], 1);
    EXPECT_EQ(Entry(third, "box_0_info.yqk")["status"], "precomputed");
    EXPECT_EQ(Entry(third, "field_0_info.yqk")["status"], "built");
    EXPECT_EQ(Entry(third, "box_0_info.yqk")["triangles"], 12);
}

TEST_P(InteriorSunRun, AFlaggedKeyIsNotBuiltAndIsExportedAgainWithItsFlag) {
    // The test relies on the first entry having the box's key, since the box is where the effect
    // of the flag is looked for.
    const std::string key = Run({})["entries"][0]["fingerprint"];
    // Removes the shell that the first run built, so it cannot be found again and the later check
    // that no shell file exists has meaning.
    fs::remove_all(cache_);
    fs::create_directories(cache_);
    // The row holds the key, a set flag and no mask data.
    const std::vector<TavroNativeGame::InteriorSun::MaskTableRow> rows{{std::stoull(key, nullptr, 16), true, {}}};
    TavroNativeGame::InteriorSun::WriteMaskTable(dir_.Path() / "flagged.cisp", rows);
    const nlohmann::json run = Run({"--mask-table", (dir_.Path() / "flagged.cisp").string(), "--export-mask-table",
                                    (dir_.Path() / "again.cisp").string()});
    const auto& box = Entry(run, "box_0_info.yqk");
    EXPECT_EQ(box["status"], "fallback");
    EXPECT_EQ(box["reason"], "interior-sun work or memory bound exceeded");
    EXPECT_EQ(box["voxels"], 0);
    EXPECT_FALSE(fs::exists(Fast::Renderer3ds::RoomShadowShellPath(cache_, std::stoull(key, nullptr, 16), true)));
    const auto again = TavroNativeGame::InteriorSun::ReadMaskTable(dir_.Path() / "again.cisp");
    // The huge room falls back and the field is not an interior, so the flagged key is the only
    // row to expect. It has to be carried over even though nothing was built for it.
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries.begin()->second.flag, 1u);
}

TEST_P(InteriorSunRun, AShellThatCannotBeSavedFailsTheRunWithoutAManifest) {
    // The folder makes way for a plain file of the same name, and no shell can be written below a
    // file.
    fs::remove_all(cache_);
    { std::ofstream(cache_) << "a file where the cache folder should be"; }
    const std::string error = ToolError({"--romfs", romfs_.string(), "--renderer-cache-directory", cache_.string(),
                                         "--manifest", (dir_.Path() / "m.json").string()});
    // Only the start is compared, because the rest of the message depends on the failure.
    EXPECT_EQ(error.rfind("interior-sun cache write failed: ", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(dir_.Path() / "m.json"));
}

TEST(InteriorSunSetups, TheHighestSetupOfBothHeadersCappedAt16) {
    // Builds a file of 16 zero bytes followed by 8-byte commands, with the code in the first byte
    // and the parameter in the second. For {0x18, 3} that gives 24 bytes, with 0x18 at offset 16
    // and 3 at offset 17.
    const auto file = [](std::vector<std::pair<std::uint8_t, std::uint8_t>> commands) {
        std::vector<std::uint8_t> bytes(16, 0);
        for (const auto& [code, param] : commands) {
            const std::uint8_t command[8] = {code, param, 0, 0, 0, 0, 0, 0};
            bytes.insert(bytes.end(), command, command + 8);
        }
        return bytes;
    };
    using TavroNativeGame::InteriorSun::InteriorSunSetupCount;
    EXPECT_EQ(InteriorSunSetupCount(file({{0x0A, 0}, {0x14, 0}}), {}), 0u);
    // 20 is cut to the cap of 16.
    EXPECT_EQ(InteriorSunSetupCount(file({{0x18, 20}}), {}), 16u);
    EXPECT_EQ(InteriorSunSetupCount(file({{0x18, 3}}), file({{0x18, 5}})), 5u);
    // Commands after the end marker, or past 32 commands, do not count.
    EXPECT_EQ(InteriorSunSetupCount(file({{0x14, 0}, {0x18, 4}}), {}), 0u);
    // With 32 fillers the 0x18 command is the 33rd and goes unread. Removing one filler makes it
    // the 32nd, the last that counts, so the two checks fix the limit from both sides.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> many(32, {0x00, 0});
    many.push_back({0x18, 4});
    EXPECT_EQ(InteriorSunSetupCount(file(many), {}), 0u);
    many.erase(many.begin());
    EXPECT_EQ(InteriorSunSetupCount(file(many), {}), 4u);
    // A command cut short by the file's end is not read.
    auto cut = file({{0x18, 4}});
    // Leaves 23 bytes, 7 of the command's 8. The code and the parameter are still there, so only a
    // check of the full length can reject it.
    cut.pop_back();
    EXPECT_EQ(InteriorSunSetupCount(cut, {}), 0u);
}

// Both names must match what make_rooms.py writes, because SetUp appends them to the fixture
// folder.
INSTANTIATE_TEST_SUITE_P(FolderAndImage, InteriorSunRun, ::testing::Values("folder", "romfs.bin"));

}  // namespace
