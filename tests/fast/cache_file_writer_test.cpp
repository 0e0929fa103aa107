/*
 * Checks that a cache file is replaced as a whole or not at all. The tests write a header and a
 * payload to a target, read the file back, and then use TemporariesIn to look for leftovers named
 * like the writer's temporary files. The failure cases stop the writer at different steps, making
 * the folder, creating the file and replacing the target, and compare the exact message. The last
 * test lets threads race for one target and works out from the bytes who won.
 */
#include "fast/cache_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "fast_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using Fast::Renderer::WriteCacheFileAtomically;
namespace fs = std::filesystem;

bool AllDigits(std::string_view text) {
    // all_of is true for an empty range, so without the first test a name ending in ".tmp." would
    // pass. The unsigned char parameter matters because isdigit is undefined for negative values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Names ending in ".tmp.<digits>".
bool IsTemporaryName(std::string_view name) {
    const std::size_t at = name.rfind(".tmp.");
    // The 5 skips ".tmp." itself: in "x.bin.tmp.42" it is found at 5 and the digits start at 10.
    return at != std::string_view::npos && AllDigits(name.substr(at + 5));
}

std::vector<fs::path> TemporariesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    // directory_iterator throws on a missing folder, while a folder that was never made simply
    // holds no temporaries.
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (IsTemporaryName(entry.path().filename().string())) found.push_back(entry.path());
    }
    return found;
}

TEST(WriteCacheFileAtomically, WritesHeaderThenPayloadIntoANewFolderTreeAndReplacesTheTarget) {
    tavro_test::TempDir dir;
    const fs::path target = dir.Path() / "a" / "b" / "x.bin";
    const std::vector<std::uint8_t> header{1, 2, 3};
    const std::vector<std::uint8_t> payload{4, 5};
    // The old text must be gone after a success, so that callers can reuse one string.
    std::string error = "stale";
    ASSERT_TRUE(WriteCacheFileAtomically(target, header, payload, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(fast_test::ReadBytes(target), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));

    // Two bytes replace five, so any tail left from the first file would show. It also covers a
    // null error pointer on success.
    ASSERT_TRUE(WriteCacheFileAtomically(target, payload, {}, nullptr));
    EXPECT_EQ(fast_test::ReadBytes(target), payload);
    EXPECT_TRUE(TemporariesIn(target.parent_path()).empty());
}

TEST(WriteCacheFileAtomically, EmptyHeaderAndPayloadGiveAnEmptyFile) {
    tavro_test::TempDir dir;
    const fs::path target = dir.Path() / "empty.bin";
    fast_test::WriteBytes(target, {9, 9, 9});
    ASSERT_TRUE(WriteCacheFileAtomically(target, {}, {}, nullptr));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(WriteCacheFileAtomically, EmptyPathFailsAndCreatesNothing) {
    tavro_test::TempDir dir;
    const fs::path before = fs::current_path();
    // A file created under a relative name would land in the current folder, so that is moved into
    // the empty temporary one. It is restored before the checks below, and EXPECT_FALSE does not
    // return early, so the restore is reached.
    fs::current_path(dir.Path());
    std::string error;
    EXPECT_FALSE(WriteCacheFileAtomically({}, std::vector<std::uint8_t>{1}, {}, &error));
    fs::current_path(before);
    EXPECT_EQ(error, "empty cache path");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// Each failing step reports its reason, leaves the old target as it was and no temporary behind.
TEST(WriteCacheFileAtomically, FailuresLeaveNoTemporary) {
    tavro_test::TempDir dir;
    const std::vector<std::uint8_t> bytes{7, 7};

    // A parent that is a file: the folder tree cannot be made.
    fast_test::WriteBytes(dir.Path() / "file", {1});
    std::string error;
    EXPECT_FALSE(WriteCacheFileAtomically(dir.Path() / "file" / "x.bin", bytes, bytes, &error));
    EXPECT_EQ(error, "could not make the folder " + (dir.Path() / "file").string() + " for cache file " +
                         (dir.Path() / "file" / "x.bin").string() + ": Not a directory");

    // A folder nobody can create files in, not even root.
    error.clear();
    EXPECT_FALSE(WriteCacheFileAtomically("/proc/self/corvane_cache.bin", bytes, bytes, &error));
    EXPECT_EQ(error, "could not write cache file /proc/self/corvane_cache.bin: No such file or directory");
    EXPECT_TRUE(TemporariesIn("/proc/self").empty());

    // A target that is a non-empty folder cannot be replaced by a file.
    const fs::path occupied = dir.Path() / "occupied";
    fs::create_directories(occupied / "inside");
    error.clear();
    // Here the bytes can be written and it is the final replacement that fails, so a temporary
    // already exists and has to be removed.
    EXPECT_FALSE(WriteCacheFileAtomically(occupied, bytes, bytes, &error));
    EXPECT_EQ(error, "could not atomically replace cache file " + occupied.string() + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(occupied / "inside"));
    EXPECT_TRUE(TemporariesIn(dir.Path()).empty());
}

TEST(WriteCacheFileAtomically, ConcurrentWritersLeaveOneWritersCompleteBytes) {
    tavro_test::TempDir dir;
    const fs::path target = dir.Path() / "shared.bin";
    constexpr int kWriters = 8;
    constexpr int kRounds = 25;
    std::vector<std::vector<std::uint8_t>> payloads;
    for (int writer = 0; writer < kWriters; ++writer) {
        // Distinct sizes and contents, large enough to take several writes each.
        std::vector<std::uint8_t> payload(200'000 + writer * 4'099);
        // Writers differ by a multiple of 31, at most 7 * 31 = 217, which is never 0 modulo 256.
        // Two payloads therefore differ at every shared position, and a mixture of them cannot
        // pass for one.
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(writer * 31 + i);
        payloads.push_back(std::move(payload));
    }
    // Each thread counts in its own element, so no lock is needed; the totals are read after the
    // joins.
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        // The loop variable is captured by value because it changes while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, writer] {
            const std::vector<std::uint8_t> header{static_cast<std::uint8_t>(writer)};
            for (int round = 0; round < kRounds; ++round) {
                if (!WriteCacheFileAtomically(target, header, payloads[writer], nullptr)) ++failures[writer];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));

    const std::vector<std::uint8_t> written = fast_test::ReadBytes(target);
    ASSERT_FALSE(written.empty());
    // Any writer may finish last, and the one-byte header names it. The range check must come
    // before the number indexes payloads.
    const int writer = written[0];
    ASSERT_LT(writer, kWriters);
    std::vector<std::uint8_t> expected{static_cast<std::uint8_t>(writer)};
    expected.insert(expected.end(), payloads[writer].begin(), payloads[writer].end());
    // Byte for byte, which also means the same SHA-256 as that writer's bytes.
    EXPECT_TRUE(written == expected) << "target is no single writer's bytes";
    EXPECT_TRUE(TemporariesIn(dir.Path()).empty());
}

}  // namespace
