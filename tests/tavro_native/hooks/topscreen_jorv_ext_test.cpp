/*
 * Checks how an archive becomes a guest memory image and how the gameplay runtime maps and uses
 * that image. A Python script writes the test archives and independently checks the built images,
 * so the C++ builder is not compared with itself. The runtime tests share a fixture that fakes the
 * guest's source structure; EnsureJorvExtRegion must succeed before a query can be answered from
 * the image. The restore tests instead map a header by hand and undo handle changes recorded in
 * it.
 */
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"
#include "tavro_native/hooks/topscreen_jorv_ext_image.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;

// Returns what the command prints to standard output. If the pipe cannot be opened, status is left
// alone, so callers start it at -1 to make that count as a failure.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    // A line longer than 255 characters arrives in several pieces, which the loop joins again.
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
    *status = ::pclose(pipe);
    // Status holds the raw wait status from pclose, and 0 means the command exited normally with
    // code 0.
    return out;
}

std::string Script() { return (tavro_test::FixturesDir() / "topscreen_gameplay" / "xjq_archives.py").string(); }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the named archive with the python writer.
std::filesystem::path WriteArchive(const tavro_test::TempDir& dir, const std::string& name) {
    const auto path = dir.Path() / (name + ".xjq");
    int status = -1;
    // The paths are in single quotes so that spaces survive the shell; the name is unquoted and
    // must stay a plain word.
    const std::string out =
        RunCommand(std::string(TAVRO_PYTHON3) + " '" + Script() + "' write " + name + " '" + path.string() + "'", &status);
    EXPECT_EQ(status, 0) << out;
    return path;
}

// Has the script compare the image with the archive it was built from, and returns its output so
// the caller can also check the reported number of copies.
std::string CheckImage(const tavro_test::TempDir& dir, const std::string& name, const std::filesystem::path& archive,
                       const TopScreenJorvExtImage& image) {
    const auto path = dir.Path() / (name + ".image");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    int status = -1;
    std::string out = RunCommand(std::string(TAVRO_PYTHON3) + " '" + Script() + "' check " + name + " '" +
                                     archive.string() + "' '" + path.string() + "'",
                                 &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

TEST(TopScreenJorvExtImage, ArchivesGiveTheirImageOrMessage) {
    constexpr const char* kNotArchive = "holva_jorv_ext.xjq is not a XJQ v1 archive";
    constexpr const char* kNone = "holva_jorv_ext.xjq holds none of the 3.0 animations";
    // One archive with its expected result. When error is not empty, the remaining fields are not
    // looked at.
    struct Case {
        const char* name;
        const char* error;                     // empty: the image is built
        std::set<int> adult;                   // slots available in row 0
        std::set<int> child;                   // slots available in row 1
        int copies;                            // animation copies in the image
        bool childSharesAdult;                 // row 1 slot 1 handle equals row 0's
    };
    // The copy count shows sharing. adult_only fills slots 1 and 6 in both rows with 2 copies,
    // while child_other_offset needs 3: one for adult slot 1 and one each for child slots 1 and 9.
    const Case cases[] = {
        {"adult_only", "", {1, 6}, {1, 6}, 2, true},
        {"child_same_offset", "", {1}, {1}, 1, true},
        {"child_other_offset", "", {1}, {1, 9}, 3, false},
        {"name_without_extension", "", {1}, {1}, 1, true},
        {"name_other_separator", "", {1}, {1}, 1, true},
        {"just_fits", "", {1}, {1}, 1, true},
        {"name_backup", kNone, {}, {}, 0, false},
        {"other_type", kNone, {}, {}, 0, false},
        {"no_matching_names", kNone, {}, {}, 0, false},
        {"short", kNotArchive, {}, {}, 0, false},
        {"bad_magic", kNotArchive, {}, {}, 0, false},
        {"size_wraps", kNone, {}, {}, 0, false},
        {"one_past_end", "", {1}, {1}, 1, true},
        {"too_large", "holva_jorv_ext.xjq animations exceed their 1 MiB guest region", {}, {}, 0, false},
    };
    tavro_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = WriteArchive(dir, c.name);
        const auto archive = ReadFile(path);
        TopScreenJorvExtImage image;
        // A recognisable value that a failed build must leave in place.
        image.archiveHash = 0x12345678;
        std::string error;
        const bool built = BuildTopScreenJorvExtImage(archive, kTopScreenJorvExtBase, &image, &error);
        if (*c.error != '\0') {
            EXPECT_FALSE(built);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(image.archiveHash, 0x12345678u) << "the output is left unchanged";
            EXPECT_TRUE(image.bytes.empty());
            // After a failed build there is no image to inspect, and reading its cells below would
            // run past the empty vector.
            continue;
        }
        ASSERT_TRUE(built) << error;
        // The hash covers the whole archive, and the runtime uses it to tell whether a mapped
        // region is still current.
        EXPECT_EQ(image.archiveHash, TopScreenJorvExtHash(archive));
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(image.available[0][k], c.adult.contains(k)) << k;
            EXPECT_EQ(image.available[1][k], c.child.contains(k)) << k;
        }
        std::uint32_t adultCell = 0;
        std::uint32_t childCell = 0;
        // Handle cells start at 0x80 with 64 bytes per row and 4 per slot, so slot 1 is at 0x84 in
        // row 0 and at 0xC4 in row 1.
        std::memcpy(&adultCell, image.bytes.data() + 0x80 + 4, 4);
        std::memcpy(&childCell, image.bytes.data() + 0xC0 + 4, 4);
        EXPECT_EQ(adultCell == childCell, c.childSharesAdult);
        EXPECT_EQ(CheckImage(dir, c.name, path, image), "copies " + std::to_string(c.copies) + "\nok\n");
    }
}

TEST(TopScreenJorvExtImage, HashIsFnv1a32) {
    const std::uint8_t text[] = {'a'};
    // Empty input gives the FNV offset basis unchanged. For 'a' the byte is XORed in before the
    // multiplication by 0x01000193; the reverse order, FNV-1, would give another value.
    EXPECT_EQ(TopScreenJorvExtHash({}), 0x811C9DC5u);
    EXPECT_EQ(TopScreenJorvExtHash(text), 0xE40C292Cu);
}

// The runtime side: loading once, the region, the queries and the legacy restore.
class JorvExtRuntimeTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kSource = GuestHookMemory::kHeapBase + 0x2000;
    static constexpr std::uint32_t kEntries = GuestHookMemory::kHeapBase + 0x3000;
    static constexpr std::uint32_t kHandles = GuestHookMemory::kHeapBase + 0x4000;

    // The initialisers rely on the member order: dir must exist before the archive is written into
    // it, and both guest and archive before the runtime takes them.
    JorvExtRuntimeTest() : archive(WriteArchive(dir, "adult_only")), runtime(guest.Memory(), archive) {
        // The word at 0x20 is an index into the 16-byte entries whose address is at 0xC. Index 3
        // selects the entry at kEntries + 48, whose first word 0x246 lets queries be answered. The
        // word at 0x50 points to the handle table.
        guest.Put32(kSource + 0x20, 3);
        guest.Put32(kSource + 0xC, kEntries);
        guest.Put32(kEntries + 16 * 3, 0x246);
        guest.Put32(kSource + 0x50, kHandles);
    }

    // Builds the same bytes the runtime should map, as a reference for the restored region.
    std::vector<std::uint8_t> Image() {
        TopScreenJorvExtImage image;
        std::string error;
        EXPECT_TRUE(BuildTopScreenJorvExtImage(ReadFile(archive), kTopScreenJorvExtBase, &image, &error)) << error;
        return image.bytes;
    }

    // Maps a region before the runtime does, to stand for memory that already exists. A failed
    // ASSERT_TRUE leaves only this helper, so the calling test would carry on.
    void MapOwn(std::uint32_t base, std::uint32_t size, std::span<const std::uint8_t> bytes = {}) {
        NativeA32MemoryRegionConfig config;
        config.name = "restored";
        config.base = base;
        config.size = size;
        config.writable = true;
        config.initial_image = bytes;
        std::string error;
        ASSERT_TRUE(guest.Memory().MapRegion(config, &error)) << error;
    }

    tavro_test::TempDir dir;
    std::filesystem::path archive;
    GuestHookMemory guest;
    TopScreenGameplayRuntime runtime;
};

TEST_F(JorvExtRuntimeTest, MapsTheImageOnFirstNeedAndReadsTheArchiveOnce) {
    ASSERT_TRUE(runtime.EnsureJorvExtRegion());
    EXPECT_TRUE(runtime.regionReady);
    EXPECT_EQ(guest.Get32(kTopScreenJorvExtBase), kTopScreenJorvExtMagic);
    EXPECT_TRUE(runtime.jorvExtError.empty());
    // With the file gone, a second read after Reset would fail, so success shows that the first
    // read was kept.
    std::filesystem::remove(archive);
    runtime.Reset();
    EXPECT_TRUE(runtime.EnsureJorvExtRegion()) << "the image stays in the runtime";
}

TEST_F(JorvExtRuntimeTest, RestoredRegionIsKeptOrRefreshed) {
    const auto image = Image();
    for (const bool sameHash : {true, false}) {
        SCOPED_TRACE(sameHash);
        // Each pass needs its own guest memory, since a region mapped in the first pass would
        // block the second.
        GuestHookMemory local;
        TopScreenGameplayRuntime r(local.Memory(), archive);
        auto restored = image;
        restored[0x200] = 0x5A;  // marks bytes a rewrite would replace
        // The archive hash is stored at offset 4. Changing one byte of it makes the region look as
        // if it came from another archive.
        if (!sameHash) restored[4] ^= 0xFF;
        NativeA32MemoryRegionConfig config;
        config.name = "topscreen_jorv_ext";
        config.base = kTopScreenJorvExtBase;
        config.size = image.size();
        config.writable = true;
        config.initial_image = restored;
        std::string error;
        ASSERT_TRUE(local.Memory().MapRegion(config, &error)) << error;
        ASSERT_TRUE(r.EnsureJorvExtRegion());
        // With an equal hash the 0x5A mark survives, so nothing was rewritten; with a different
        // hash the built image replaces it.
        EXPECT_EQ(local.Get8(kTopScreenJorvExtBase + 0x200), sameHash ? 0x5A : image[0x200]);
        EXPECT_EQ(local.Get8(kTopScreenJorvExtBase + 4), image[4]);
    }
}

TEST_F(JorvExtRuntimeTest, PartlyMappedRangeDropsTheImage) {
    // Covers 0x800 to 0x17FF of the range but not its start, so there is no region at the base to
    // reuse and mapping a new one collides.
    MapOwn(kTopScreenJorvExtBase + 0x800, 0x1000);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(runtime.EnsureJorvExtRegion());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("TopScreen Jorv animations cannot map their region: "), std::string::npos) << err;
    EXPECT_FALSE(runtime.image.has_value());
    // With the image dropped, a later call must fail as well.
    EXPECT_FALSE(runtime.EnsureJorvExtRegion());
}

TEST_F(JorvExtRuntimeTest, MissingOrUnreadableArchiveIsReportedOnce) {
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    // The last path is a directory: it exists but cannot be read as a file, so it must give the
    // same message as an absent one.
    const Case cases[] = {{{}, "holva_jorv_ext.xjq is not installed"},
                          {dir.Path() / "absent.xjq", "cannot read " + (dir.Path() / "absent.xjq").string()},
                          {dir.Path(), "cannot read " + dir.Path().string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        TopScreenGameplayRuntime r(guest.Memory(), c.path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(r.EnsureJorvExtRegion());
        EXPECT_FALSE(r.EnsureJorvExtRegion());
        // Comparing the whole output, not searching in it, proves that the second call printed
        // nothing.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "TopScreen Jorv animations unavailable: " + c.error + "\n");
        EXPECT_EQ(r.jorvExtError, c.error);
    }
}

TEST_F(JorvExtRuntimeTest, ChildQueryIsAnsweredFromTheRowOneCell) {
    ASSERT_TRUE(runtime.EnsureJorvExtRegion());
    runtime.activeSource = kSource;
    runtime.childRow = 1;
    runtime.answerEnabled = true;
    EXPECT_TRUE(runtime.ShouldObserve(0x34807C));
    auto state = DistinctGuestState(0x34807C, GuestHookMemory::kStackTop - 0x40);
    state.r[0] = kSource;
    state.r[1] = 296;
    auto expected = state;
    // Animation 296 belongs to slot 6, so the row 1 cell is at offset 0x80 + 64 + 24 = 0xD8.
    const std::uint32_t cell = kTopScreenJorvExtBase + 0x80 + 64 + 4 * 6;
    // The answer is the address of the cell, not the handle in it, and it is placed in both r0 and
    // r3.
    expected.r[0] = expected.r[3] = cell;
    // Execution goes on at the caller's return address, so the guest's own lookup is skipped.
    // Other registers must keep their values.
    expected.r[15] = state.r[14];
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    ASSERT_TRUE(runtime.Execute(0x34807C, state, &result, &blocks));
    ScriptedGuestDispatcher::ExpectSameRegisters(expected, state);
    EXPECT_EQ(result.detail, 0x34807Cu);
    EXPECT_EQ(guest.Get32(cell), guest.Get32(cell - 64)) << "the child cell repeats the adult handle";
    // Without this check, two empty cells would also pass the comparison above.
    EXPECT_NE(guest.Get32(cell), 0u);
    EXPECT_EQ(runtime.jorvExtAnswers, 1u);

    // Declines: another number, another source, a slot the archive lacks, another archive in use.
    struct Decline {
        const char* name;
        std::uint32_t source;
        std::uint32_t animation;
        std::uint32_t count;
    };
    // Each case differs from the answered query in one value. 108 is declined because its slot is
    // not filled by this archive, and 0x245 because the selected entry no longer holds 0x246.
    for (const Decline d : {Decline{"other number", kSource, 297, 0x246}, Decline{"other source", kSource + 4, 296, 0x246},
                            Decline{"slot absent", kSource, 108, 0x246}, Decline{"other archive", kSource, 296, 0x245}}) {
        SCOPED_TRACE(d.name);
        guest.Put32(kEntries + 16 * 3, d.count);
        auto s = DistinctGuestState(0x34807C, GuestHookMemory::kStackTop - 0x40);
        s.r[0] = d.source;
        s.r[1] = d.animation;
        const auto kept = s;
        // A declined query returns false and leaves the registers alone, so the guest's own code
        // can handle it. Null outputs are accepted on this path.
        EXPECT_FALSE(runtime.Execute(0x34807C, s, nullptr, nullptr));
        ScriptedGuestDispatcher::ExpectSameRegisters(kept, s);
    }
    runtime.answerEnabled = false;
    // Switching answers off stops the hook from being observed at all.
    EXPECT_FALSE(runtime.ShouldObserve(0x34807C));
}

TEST_F(JorvExtRuntimeTest, LegacyRestorePutsBackOnlyPatchedHandleCells) {
    // An older build's header: owner kSource, entries 1 (109) and 10 (138) patched, 2 (154) in the mask
    // but no longer pointing into the handle cells.
    std::vector<std::uint8_t> header(0x1000, 0);
    // The header words are the magic, an unused 0 here, the owner at 8 and the mask of patched
    // entries at 0xC; bits 1, 2 and 10 make 0x406. Saved handles follow at 0x10, indexed by entry.
    const std::uint32_t words[] = {kTopScreenJorvExtMagic, 0, kSource, (1u << 1) | (1u << 2) | (1u << 10)};
    std::memcpy(header.data(), words, sizeof(words));
    const std::uint32_t saved109 = 0x8123450, saved154 = 0x8123460, saved138 = 0x8123470;
    std::memcpy(header.data() + 0x10 + 4 * 1, &saved109, 4);
    std::memcpy(header.data() + 0x10 + 4 * 2, &saved154, 4);
    std::memcpy(header.data() + 0x10 + 4 * 10, &saved138, 4);
    MapOwn(kTopScreenJorvExtBase, 0x1000, header);
    // The table is indexed by animation number. The two patched values point to 0x84 and 0xFC, the
    // latter being the last word of the two 64-byte rows, so the upper edge of the range is tested
    // too.
    guest.Put32(kHandles + 4 * 109, kTopScreenJorvExtBase + 0x84);
    guest.Put32(kHandles + 4 * 154, 0x8777770);
    guest.Put32(kHandles + 4 * 138, kTopScreenJorvExtBase + 0xFC);

    runtime.restorePending = true;
    runtime.RestoreJorvArchive(0);
    EXPECT_TRUE(runtime.restorePending) << "without a source it tries again";
    runtime.RestoreJorvArchive(kSource + 8);
    EXPECT_FALSE(runtime.restorePending);
    EXPECT_EQ(guest.Get32(kTopScreenJorvExtBase + 0xC), 0u) << "another owner only clears the mask";
    EXPECT_EQ(guest.Get32(kHandles + 4 * 109), kTopScreenJorvExtBase + 0x84);

    // The call with another owner cleared the mask, so both it and the pending flag must be set
    // again for the real restore.
    guest.Put32(kTopScreenJorvExtBase + 0xC, (1u << 1) | (1u << 2) | (1u << 10));
    runtime.restorePending = true;
    runtime.RestoreJorvArchive(kSource);
    EXPECT_FALSE(runtime.restorePending);
    EXPECT_EQ(guest.Get32(kHandles + 4 * 109), saved109);
    // The mask names this entry, but its current handle lies outside the cells, so writing the
    // saved one back would destroy a newer value.
    EXPECT_EQ(guest.Get32(kHandles + 4 * 154), 0x8777770u);
    EXPECT_EQ(guest.Get32(kHandles + 4 * 138), saved138);
    EXPECT_EQ(guest.Get32(kTopScreenJorvExtBase + 0xC), 0u);
    // Counts the cells written back, not the bits in the mask: two of three.
    EXPECT_EQ(runtime.jorvExtEntryRestores, 2u);
}

// The fixture maps no region by itself, so there is no magic to find, and the pending flag must
// clear instead of causing endless retries.
TEST_F(JorvExtRuntimeTest, RestoreWithoutAHeaderEndsAtOnce) {
    runtime.restorePending = true;
    runtime.RestoreJorvArchive(kSource);
    EXPECT_FALSE(runtime.restorePending);
}

}  // namespace
}  // namespace TavroNativeGame
