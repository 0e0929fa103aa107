#include "vorn/resource/archive/FolderArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <vector>

#include "archive_fixtures.h"
#include "tavro_test/temp_dir.h"
#include "vorn/resource/File.h"
#include "vorn_test_support.h"

namespace fs = std::filesystem;

namespace {

using vorn_archive_test::ToString;

void PutFolderFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    vorn_test::WriteFile(path, bytes);
}

std::vector<std::string> IndexedPaths(Vorn::Archive& archive) {
    std::vector<std::string> paths;
    for (const auto& [hash, path] : *archive.ListFiles()) paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FolderArchiveTest, BasePathIsNormalisedWithSlashes) {
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"assets\\textures", "assets/textures/"},
        {"assets/./textures/../textures/", "assets/textures/"},
        {"", "./"},
        {".", "./"},
        {"/abs/dir", "/abs/dir/"},
        {"a", "a/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Vorn::FolderArchive archive(c.path);
        EXPECT_EQ(archive.GetBasePath(), c.base);
        EXPECT_EQ(archive.GetPath(), c.path);
    }
}

TEST(FolderArchiveTest, IndexesEveryFileBelowAndLoadsThem) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path() / "assets" / "textures";
    PutFolderFile(root / "a.png", "A");
    PutFolderFile(root / "ui" / "b.png", "B");
    PutFolderFile(root / "ui" / "deep" / "c.png.meta", "{}");
    PutFolderFile(root / "empty.bin", "");
    fs::create_directories(root / "nothing");
    // Backslashes in the archive path are separators.
    std::string backslashed = (dir.Path() / "assets").string() + "\\textures";
    auto archive = std::make_shared<Vorn::FolderArchive>(backslashed);
    archive->Load();
    ASSERT_TRUE(archive->IsLoaded());
    EXPECT_EQ(IndexedPaths(*archive), (std::vector<std::string>{"a.png", "empty.bin", "ui/b.png", "ui/deep/c.png"}));

    EXPECT_EQ(ToString(*archive->LoadFile("ui/b.png")->Buffer), "B");
    const auto empty = archive->LoadFile("empty.bin");  // empty files load, unlike empty zip entries
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsLoaded);
    EXPECT_TRUE(empty->Buffer->empty());
    EXPECT_EQ(archive->LoadFile("missing.png"), nullptr);
    EXPECT_EQ(archive->LoadFile("nothing"), nullptr);  // a directory is no file

    fs::remove(root / "a.png");
    EXPECT_EQ(archive->LoadFile("a.png"), nullptr);  // indexed, deleted on disk

    // A reload indexes again into the same index: new files appear, deleted ones stay.
    PutFolderFile(root / "new.png", "N");
    archive->Unload();
    archive->Load();
    EXPECT_EQ(IndexedPaths(*archive),
              (std::vector<std::string>{"a.png", "empty.bin", "new.png", "ui/b.png", "ui/deep/c.png"}));
}

TEST(FolderArchiveTest, MissingAndUnlistableDirectories) {
    tavro_test::TempDir dir;
    auto missing = std::make_shared<Vorn::FolderArchive>((dir.Path() / "missing").string());
    missing->Load();
    EXPECT_TRUE(missing->IsLoaded());
    EXPECT_TRUE(missing->ListFiles()->empty());

    const fs::path locked = dir.Path() / "locked";
    PutFolderFile(locked / "a.png", "A");
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(locked, fs::perms::none);
    const std::string outcome = vorn_archive_test::RunUnprivileged([&] {
        vorn_test::LogCapture log;
        auto unlistable = std::make_shared<Vorn::FolderArchive>(locked.string());
        unlistable->Load();
        return std::to_string(unlistable->IsLoaded()) + std::to_string(log.Count("Failed to list folder archive"));
    });
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(outcome, "01");
}

TEST(FolderArchiveTest, PathsOutsideTheFolderAreRefusedForReadsAndWrites) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path() / "mod";
    PutFolderFile(root / "inside.txt", "in");
    PutFolderFile(dir.Path() / "x", "secret");
    PutFolderFile(dir.Path() / "outside" / "y.txt", "secret");
    fs::create_symlink(dir.Path() / "x", root / "link.txt");
    fs::create_directory_symlink(dir.Path() / "outside", root / "linkdir");
    fs::create_symlink(root / "inside.txt", root / "alias.txt");

    vorn_test::LogCapture log;
    auto archive = std::make_shared<Vorn::FolderArchive>(root.string());
    archive->Load();
    ASSERT_TRUE(archive->IsLoaded());
    // The link out of the folder is skipped; the link to a file inside is indexed as its target.
    EXPECT_EQ(IndexedPaths(*archive), (std::vector<std::string>{"inside.txt"}));
    EXPECT_EQ(log.Count("Skipping folder archive entry outside archive root: " + (root / "link.txt").string()), 1u)
        << log.Text();

    const char* refused[] = {"../x", "/etc/passwd", "C:/x", "c:\\x", "a\\..\\..\\x", "a/../../x", "..",
                             "link.txt", "linkdir/y.txt", "", "sub/../inside.txt"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(archive->LoadFile(path), nullptr);
        EXPECT_FALSE(archive->WriteFile(path, {'w'}));
    }
    EXPECT_EQ(vorn_test::ReadFile(dir.Path() / "x"), "secret");
    EXPECT_EQ(vorn_test::ReadFile(dir.Path() / "outside" / "y.txt"), "secret");
    EXPECT_FALSE(fs::exists(root.parent_path() / "C:"));
    EXPECT_GE(log.Count("Refusing folder archive entry outside archive root"), 2 * std::size(refused));

    EXPECT_EQ(ToString(*archive->LoadFile("alias.txt")->Buffer), "in");
    EXPECT_EQ(ToString(*archive->LoadFile("./inside.txt")->Buffer), "in");
    EXPECT_TRUE(archive->WriteFile("a..b/c..", {'o', 'k'}));  // dots inside names are fine
}

// The path check cannot resolve a link whose target does not exist yet; a write through it would
// create that target wherever it points. No write follows a link at the last component.
TEST(FolderArchiveTest, WritesNeverFollowALinkAtTheEntry) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path() / "mod";
    PutFolderFile(root / "inside.txt", "in");
    fs::create_directory(root / "sub");
    fs::create_symlink(dir.Path() / "made", root / "dangling.txt");
    fs::create_symlink(dir.Path() / "made_too", root / "sub" / "dangling.txt");
    fs::create_symlink(root / "inside.txt", root / "alias.txt");
    auto archive = std::make_shared<Vorn::FolderArchive>(root.string());
    archive->Load();
    vorn_test::LogCapture log;
    for (const char* path : {"dangling.txt", "sub/dangling.txt", "./sub/dangling.txt", "alias.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(archive->WriteFile(path, {'w'}));
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "made"));
    EXPECT_FALSE(fs::exists(dir.Path() / "made_too"));
    EXPECT_EQ(vorn_test::ReadFile(root / "inside.txt"), "in");
    EXPECT_EQ(log.Count("Refusing folder archive entry that is a link: "), 4u) << log.Text();
    EXPECT_TRUE(archive->WriteFile("sub/plain.txt", {'o', 'k'}));
}

// A directory swapped for a link between the archive's path check and its write must not lead the
// write out of the folder. The swap races the writes; with the components opened without following
// links no interleaving writes outside.
TEST(FolderArchiveTest, ADirectorySwappedForALinkDuringWritesNeverLeadsOut) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path() / "mod";
    const fs::path outside = dir.Path() / "outside";
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root / "link");
    auto archive = std::make_shared<Vorn::FolderArchive>(root.string());
    archive->Load();
    vorn_test::LogCapture log;  // the refused writes log; keep them out of the output

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    const std::string sub = (root / "sub").string();
    const std::string link = (root / "link").string();
    std::thread swapper([&] {
        // One atomic exchange, so "sub" always exists: a directory or the link.
        while (!stop.load() && ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) {
            ++swaps;
        }
    });
    for (int i = 0; i < 3000; ++i) archive->WriteFile("sub/escaped.txt", {'x'});
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_FALSE(fs::exists(outside / "escaped.txt"));
}

TEST(FolderArchiveTest, WritesCreateMissingDirectoriesAndReportFailures) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path() / "mod";
    auto archive = std::make_shared<Vorn::FolderArchive>(root.string());
    archive->Load();
    ASSERT_TRUE(archive->WriteFile("new/deep/file.bin", {'a', 0, 'b'}));
    EXPECT_EQ(vorn_test::ReadFile(root / "new" / "deep" / "file.bin"), std::string("a\0b", 3));
    EXPECT_FALSE(archive->HasFile("new/deep/file.bin"));  // writes do not touch the index
    ASSERT_TRUE(archive->WriteFile("new/deep/file.bin", {'z'}));
    EXPECT_EQ(vorn_test::ReadFile(root / "new" / "deep" / "file.bin"), "z");

    // A regular file where a directory must go makes the write fail, and say so.
    PutFolderFile(root / "blocker", "x");
    vorn_test::LogCapture log;
    EXPECT_FALSE(archive->WriteFile("blocker/file.bin", {'a'}));
    EXPECT_EQ(log.Count("Failed to write file blocker/file.bin"), 1u) << log.Text();
}

}  // namespace
