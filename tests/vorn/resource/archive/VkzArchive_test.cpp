/*
 * Drives a zip-backed archive through indexing, loading, handle pooling, writing and failure,
 * using fixture zips that a script writes afresh for each test. Most tests build the archive
 * through Loaded, then compare what it returns with known bytes and count the lines it logs. The
 * write tests go further and check the file on disk with unzip, Python or a second archive object,
 * since a correct answer from the writing object alone would not prove that the save worked.
 */
#include "vorn/resource/archive/VkzArchive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"
#include "vorn/resource/File.h"
#include "vorn/utils/crc64.h"
#include "vorn_test_support.h"

namespace {

using vorn_archive_test::Quoted;
using vorn_archive_test::RunCommand;
using vorn_archive_test::ToString;
using vorn_archive_test::ZipFixtures;

// Byte i is (i * 7 + seed) & 0xFF, so Pattern(3000, 1) begins 1, 8, 15. The fixture entries follow
// the same formula, and the "0108" expected from Python further down is the first two bytes of
// this one.
std::string Pattern(int n, int seed) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>((i * 7 + seed) & 0xFF);
    return bytes;
}

// Returns the archive even when loading failed, so a caller has to check IsLoaded itself.
std::shared_ptr<Vorn::VkzArchive> Loaded(const std::string& path) {
    auto archive = std::make_shared<Vorn::VkzArchive>(path);
    archive->Load();
    return archive;
}

TEST(VkzArchiveTest, IndexesAndLoadsStoredAndDeflatedEntries) {
    ZipFixtures fixtures;
    vorn_test::LogCapture log;
    const auto archive = Loaded(fixtures["game.vkz"]);
    ASSERT_TRUE(archive->IsLoaded());
    EXPECT_EQ(archive->GetManifest().Name, "Game");
    EXPECT_EQ(archive->GetManifest().Dependencies, std::vector<std::string>{"base"});

    std::vector<std::string> indexed;
    for (const auto& [hash, path] : *archive->ListFiles()) {
        // The index key is the CRC64 of the path exactly as listed, which for a ".meta" entry is
        // the path without that suffix.
        EXPECT_EQ(hash, CRC64(path.c_str()));
        indexed.push_back(path);
    }
    // Sorting frees the comparison from the order in which the index yields its entries.
    std::sort(indexed.begin(), indexed.end());
    // The directory entry is not indexed; the ".meta" entry is indexed under the file it describes.
    EXPECT_EQ(indexed, (std::vector<std::string>{"empty.bin", "manifest.json", "shader.frag", "textures/a.png",
                                                 "ui/b.png"}));

    const auto stored = archive->LoadFile("textures/a.png");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->IsLoaded);
    EXPECT_EQ(ToString(*stored->Buffer), "stored-bytes");
    const auto deflated = archive->LoadFile("ui/b.png");
    ASSERT_NE(deflated, nullptr);
    EXPECT_EQ(ToString(*deflated->Buffer), Pattern(3000, 1));

    EXPECT_EQ(archive->LoadFile("empty.bin"), nullptr);  // zero-size entries do not load
    EXPECT_EQ(log.Count("Failed to load file empty.bin; filesize 0"), 1u);
    EXPECT_EQ(archive->LoadFile("textures/A.png"), nullptr);  // names are exact
    EXPECT_EQ(archive->LoadFile("textures/"), nullptr);
    EXPECT_EQ(archive->LoadFile("shader.frag"), nullptr);  // only the ".meta" entry exists
    // Loading goes by the literal entry name and not by the index: "shader.frag" is listed yet
    // does not load, while "shader.frag.meta" loads under its full name.
    EXPECT_NE(archive->LoadFile("shader.frag.meta"), nullptr);
    // Without a reachable archive manager a hash names no path.
    EXPECT_EQ(archive->LoadFile(CRC64("textures/a.png")), nullptr);
}

TEST(VkzArchiveTest, EntriesWhoseBytesDisagreeWithTheirDeclaredSizeFail) {
    ZipFixtures fixtures;
    const auto archive = Loaded(fixtures["forged.zip"]);
    ASSERT_TRUE(archive->IsLoaded());
    for (const char* entry : {"truncated.bin", "oversized.bin"}) {
        SCOPED_TRACE(entry);
        // A new capture for each entry, so the count of 1 below covers this load alone.
        vorn_test::LogCapture log;
        EXPECT_EQ(archive->LoadFile(entry), nullptr);
        EXPECT_EQ(log.Count(std::string("error Error reading file ") + entry), 1u) << log.Text();
    }
    // A sound entry in the same zip still loads after the two failures, so a bad entry does not
    // spoil the archive.
    const auto ok = archive->LoadFile("ok.bin");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ToString(*ok->Buffer), Pattern(5000, 5));
}

TEST(VkzArchiveTest, GameVersionFromTheVersionEntry) {
    ZipFixtures fixtures;
    vorn_test::LogCapture log;
    const auto archive = Loaded(fixtures["versioned.vkz"]);
    EXPECT_TRUE(archive->HasGameVersion());
    // The log shows this value in decimal: 1 * 16777216 + 2 * 65536 + 3 * 256 + 4 = 16909060.
    EXPECT_EQ(archive->GetGameVersion(), 0x01020304u);
    EXPECT_EQ(archive->GetManifest().Name, "Versioned");
    // No archive manager is reachable yet to accept the version.
    EXPECT_FALSE(archive->IsLoaded());
    EXPECT_EQ(log.Count("with invalid version 16909060"), 1u);
}

TEST(VkzArchiveTest, ReadHandlesAreReusedLastInFirstOut) {
    ZipFixtures fixtures;
    Vorn::VkzArchive archive(fixtures["game.vkz"]);
    // The pool is empty at this point, so both calls must open a handle, and two handles held at
    // once must differ.
    zip* first = archive.GetZipHandle();
    zip* second = archive.GetZipHandle();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    archive.ReleaseZipHandle(first);
    archive.ReleaseZipHandle(second);
    // Releasing null must leave the pool alone, hence the count of 2 and not 3.
    archive.ReleaseZipHandle(nullptr);
    EXPECT_EQ(archive.GetPooledHandleCount(), 2u);
    EXPECT_EQ(archive.GetZipHandle(), second);
    archive.ReleaseZipHandle(second);
    // With both handles back in the pool, a load borrows one and returns it, so the count stays at
    // 2. A larger count would mean it opened another, a smaller one that it failed to give its
    // handle back.
    EXPECT_NE(archive.LoadFile("textures/a.png"), nullptr);
    EXPECT_EQ(archive.GetPooledHandleCount(), 2u);
}

TEST(VkzArchiveTest, MissingAndBrokenFiles) {
    tavro_test::TempDir dir;
    // A missing path opens as an empty archive and is not created by opening it.
    const auto missing = Loaded((dir.Path() / "new.zip").string());
    EXPECT_TRUE(missing->IsLoaded());
    EXPECT_TRUE(missing->ListFiles()->empty());
    // Unload comes before the existence check, so that closing the archive is covered as well as
    // opening it.
    missing->Unload();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "new.zip"));

    // Neighbouring bytes of the pattern differ by 7 modulo 256, so the "PK" that starts zip
    // records (0x50, 0x4B) cannot occur anywhere in this file.
    vorn_test::WriteFile(dir.Path() / "junk.zip", Pattern(4096, 9));
    vorn_test::LogCapture log;
    const auto junk = Loaded((dir.Path() / "junk.zip").string());
    EXPECT_FALSE(junk->IsLoaded());
    EXPECT_EQ(log.Count("Failed to load zip file"), 1u);
    // An archive that failed to load can still be called: reads give null, and writes return false
    // and log the reason.
    EXPECT_EQ(junk->LoadFile("anything"), nullptr);
    EXPECT_FALSE(junk->WriteFile("x", {1}));
    EXPECT_EQ(log.Count("Cannot write to zip: Archive is not open."), 1u);
}

TEST(VkzArchiveTest, WrittenEntriesPassUnzipAndReadBackInPython) {
    ZipFixtures fixtures;
    const auto archive = Loaded(fixtures["game.vkz"]);
    ASSERT_TRUE(archive->IsLoaded());
    const std::vector<uint8_t> fresh = {'n', 'e', 'w', 0, 0xFF};
    ASSERT_TRUE(archive->LoadFile("textures/a.png"));  // a pooled handle on the old contents
    ASSERT_TRUE(archive->WriteFile("textures/a.png", fresh));  // replaces
    ASSERT_TRUE(archive->WriteFile("added/c.bin", {'c'}));
    // The writes must discard the handle pooled by the load above, because it was opened on the
    // old contents and could go on serving them.
    EXPECT_EQ(archive->GetPooledHandleCount(), 0u);
    EXPECT_TRUE(archive->HasFile("added/c.bin"));
    // The explicit length 5 is needed because the expected bytes contain a NUL, where a plain C
    // string would end.
    EXPECT_EQ(ToString(*archive->LoadFile("textures/a.png")->Buffer), std::string("new\0\xFF", 5));

    std::string output;
    EXPECT_EQ(RunCommand(std::string(VORN_UNZIP_PROGRAM) + " -t " + Quoted(fixtures["game.vkz"]), &output), 0) << output;
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print(z.read('textures/a.png').hex(), z.read('added/c.bin').hex(), z.read('ui/b.png')[:2].hex(),\n"
        "      sorted(n for n in z.namelist() if n == 'textures/a.png'))\n";
    int exitCode = -1;
    EXPECT_EQ(vorn_test::RunPython(script, {fixtures["game.vkz"]}, &exitCode),
              "6e657700ff 63 0108 ['textures/a.png']\n");
    EXPECT_EQ(exitCode, 0);
}

// Names reading would skip or could not find are refused before the file is touched.
TEST(VkzArchiveTest, WritesRefuseNamesThatReadingCannotServe) {
    ZipFixtures fixtures;
    const auto archive = Loaded(fixtures["game.vkz"]);
    ASSERT_TRUE(archive->IsLoaded());
    const std::size_t listed = archive->ListFiles()->size();
    vorn_test::LogCapture log;
    // The last name is built with its length so that the NUL stays inside it; read as a C string
    // it would shrink to "a".
    for (const std::string& name : {std::string(), std::string("dir/"), std::string("/"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(archive->WriteFile(name, {'x'}));
    }
    EXPECT_EQ(log.Count("Failed to add file"), 4u) << log.Text();
    EXPECT_EQ(archive->ListFiles()->size(), listed);
    EXPECT_FALSE(archive->HasFile(""));
    // A second archive reads the file from disk, so a refused name that reached the file but not
    // the first archive's index would show here.
    const auto reopened = Loaded(fixtures["game.vkz"]);
    EXPECT_EQ(reopened->ListFiles()->size(), listed);
    EXPECT_TRUE(archive->WriteFile("x/y.bin", {'x'}));
}

TEST(VkzArchiveTest, AFailedSaveKeepsTheArchiveUsable) {
    ZipFixtures fixtures;
    const std::string path = fixtures["game.vkz"];
    // The signal setting and the size limit apply to a whole process, so they are changed in a
    // child and cannot affect later tests.
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        vorn_test::LogCapture log;
        const auto archive = Loaded(path);
        // The file-size limit makes the save fail while the old file stays readable.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit previous = limit;
        // Going over the limit raises SIGXFSZ, which kills the process by default; once ignored,
        // the write fails with an error instead. Just the soft limit is lowered, so it can be
        // raised again without privileges.
        limit.rlim_cur = 512;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<uint8_t> big(64 * 1024);
        // Scrambled bytes, so that deflate cannot squeeze the 64 KiB under the 512-byte limit and
        // let the save succeed.
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        const bool failedWrite = archive->WriteFile("big.bin", big);
        // The limit is lifted before the later write, which has to succeed on the same archive
        // object.
        setrlimit(RLIMIT_FSIZE, &previous);
        const bool stillReads = archive->LoadFile("textures/a.png") != nullptr;
        const bool laterWrite = archive->WriteFile("later.bin", {'l'});
        const auto later = archive->LoadFile("later.bin");
        return std::to_string(failedWrite) + std::to_string(stillReads) + std::to_string(laterWrite) +
               std::to_string(later && ToString(*later->Buffer) == "l") +
               std::to_string(log.Count("Failed to save changes to zip archive")) +
               std::to_string(archive->HasFile("big.bin"));
    });
    EXPECT_TRUE(outcome.exited);
    // In order: the big write fails, an old entry still reads, a later write succeeds, it reads
    // back, one save failure was logged, and "big.bin" is not in the index.
    EXPECT_EQ(outcome.output, "011110");
}

}  // namespace
