/*
 * Exercises directory listing and creation, whole-file reads and writes, and writes confined below
 * a root, on real files in a temporary directory. Failures are checked through the return value
 * together with the error string or the log, because an empty result alone is ambiguous. The link
 * tests build symlinks that lead out of the root and afterwards look at the targets, so a write
 * that escaped would be found even if the call reported failure.
 */
#include "vorn/utils/filesystemtools/FileHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"
#include "vorn/utils/filesystemtools/Directory.h"
#include "vorn_test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(DirectoryTest, ListsFilesAtAnyDepthButNoDirectories) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path() / "root";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(root / "empty");
    fs::create_directories(dir.Path() / "elsewhere");
    vorn_test::WriteFile(root / "top.txt", "t");
    vorn_test::WriteFile(root / "a" / "b" / "deep.txt", "d");
    vorn_test::WriteFile(dir.Path() / "elsewhere" / "hidden.txt", "h");
    // A walk that followed this link would report hidden.txt. The link itself is not listed
    // either, while the link to a regular file below is listed under its own path.
    fs::create_directory_symlink(dir.Path() / "elsewhere", root / "linked");
    fs::create_symlink(root / "top.txt", root / "file_link");

    std::string error;
    std::vector<std::string> files = Directory::ListFiles(root.string(), &error);
    // Directory iteration order is unspecified, so the result is sorted before comparing.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(error, "");
    EXPECT_EQ(files, (std::vector<std::string>{(root / "a/b/deep.txt").string(), (root / "file_link").string(),
                                               (root / "top.txt").string()}));

    // A missing directory counts as empty, not as an error.
    EXPECT_TRUE(Directory::ListFiles((dir.Path() / "missing").string(), &error).empty());
    EXPECT_EQ(error, "");
}

TEST(DirectoryTest, CreatesDirectoryChainsAndLogsFailures) {
    tavro_test::TempDir dir;
    Directory::CreateDirectory((dir.Path() / "x" / "y" / "z").string());
    EXPECT_TRUE(fs::is_directory(dir.Path() / "x" / "y" / "z"));

    vorn_test::WriteFile(dir.Path() / "file", "f");
    vorn_test::LogCapture log;
    // "file" is a regular file, so no directory can be made below it; the failure is visible only
    // in the log.
    Directory::CreateDirectory((dir.Path() / "file" / "sub").string());
    EXPECT_EQ(log.Count("Failed to create directory " + (dir.Path() / "file" / "sub").string()), 1u);
}

TEST(FileHelperTest, ReadsWholeFilesAndReportsWhatCannotBeRead) {
    tavro_test::TempDir dir;
    // The explicit length 4 keeps the embedded zero byte; built from the literal alone, the string
    // would end after "a".
    vorn_test::WriteFile(dir.Path() / "bytes", std::string("a\0b\xFF", 4));
    vorn_test::WriteFile(dir.Path() / "empty", "");
    std::string error;
    EXPECT_EQ(Vorn::FileHelper::ReadAllBytes((dir.Path() / "bytes").string(), &error),
              (std::vector<char>{'a', '\0', 'b', '\xFF'}));
    EXPECT_TRUE(Vorn::FileHelper::ReadAllBytes((dir.Path() / "empty").string(), &error).empty());
    EXPECT_EQ(error, "");
    for (const fs::path& unreadable : {dir.Path() / "missing", dir.Path()}) {
        SCOPED_TRACE(unreadable.string());
        // Cleared each round, otherwise the message from the missing file would satisfy the check
        // for the directory.
        error.clear();
        EXPECT_TRUE(Vorn::FileHelper::ReadAllBytes(unreadable.string(), &error).empty());
        EXPECT_NE(error, "");
    }
}

TEST(FileHelperTest, WritesCreateTheDirectoryChainAndReplaceContents) {
    tavro_test::TempDir dir;
    const fs::path target = dir.Path() / "new" / "chain" / "file.bin";
    ASSERT_TRUE(Vorn::FileHelper::WriteAllBytes(target.string(), {1, 2, 3}));
    // One byte over three: leftover bytes from the first write would make the content longer than
    // "\x09".
    ASSERT_TRUE(Vorn::FileHelper::WriteAllBytes(target.string(), {9}));
    EXPECT_EQ(vorn_test::ReadFile(target), "\x09");
    std::string error;
    EXPECT_FALSE(Vorn::FileHelper::WriteAllBytes(dir.Path().string(), {1}, &error));  // a directory
    EXPECT_NE(error, "");
}

// The writer opens every component below the directory without following links, wherever the link
// sits and whether or not its target exists.
TEST(FileHelperTest, WritesBelowADirectoryNeverFollowALink) {
    tavro_test::TempDir dir;
    const fs::path root = dir.Path() / "root";
    const fs::path outside = dir.Path() / "outside";
    fs::create_directories(root / "real");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root / "linkdir");
    fs::create_directory_symlink(dir.Path() / "nowhere", root / "dangling_dir");
    // The target does not exist yet, so opening this link for writing in the usual way would
    // create outside/made.
    fs::create_symlink(outside / "made", root / "dangling_file");
    fs::create_directory_symlink(outside, root / "real" / "inner");
    vorn_test::WriteFile(root / "plain", "p");

    struct Case {
        const char* path;
        bool written;
        bool link;
    };
    // Refusals come in two kinds. Those that meet a link set the flag, whether it is the first, a
    // middle or the last component. Those caused by a regular file used as a directory, a "..", a
    // trailing slash or an empty path leave it false. A "." component and directories that do not
    // exist yet are accepted.
    const Case cases[] = {
        {"linkdir/f.txt", false, true},     {"dangling_dir/f.txt", false, true},
        {"dangling_file", false, true},     {"real/inner/f.txt", false, true},
        {"real/inner/deeper/f.txt", false, true},
        {"plain/f.txt", false, false},      {"../outside/f.txt", false, false},
        {"real/", false, false},            {"", false, false},
        {"real/./new/f.txt", true, false},  {"fresh/dirs/f.txt", true, false},
        {"plain", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as the opposite of the expected value, so the call has to set the flag in every
        // case, including successful writes.
        bool link = !c.link;
        std::string error;
        EXPECT_EQ(Vorn::FileHelper::WriteBelowWithoutLinks(root.string(), c.path, {'w'}, &link, &error), c.written);
        EXPECT_EQ(link, c.link);
        EXPECT_EQ(error.empty(), c.written) << error;
    }
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(dir.Path() / "nowhere"));
    EXPECT_EQ(vorn_test::ReadFile(root / "real" / "new" / "f.txt"), "w");
    EXPECT_EQ(vorn_test::ReadFile(root / "fresh" / "dirs" / "f.txt"), "w");
    EXPECT_EQ(vorn_test::ReadFile(root / "plain"), "w");  // replaced, not appended to
}

}  // namespace
