#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tavro_test/child_process.h"
#include "vorn/config/Config.h"
#include "vorn_test_support.h"

extern char** environ;

namespace {

using vorn_test::FileEvent;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

// Starts the probe, which saves the texts in turn to path count times in a fresh process (its
// temporary counter starts at 0).
pid_t StartProbe(const std::filesystem::path& path, int count, const std::vector<std::string>& texts) {
    const std::string countText = std::to_string(count);
    std::string pathText = path.string();
    std::vector<char*> argv{const_cast<char*>(VORN_CONFIG_WRITER_PROBE), pathText.data(),
                            const_cast<char*>(countText.c_str())};
    for (const std::string& text : texts) argv.push_back(const_cast<char*>(text.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, VORN_CONFIG_WRITER_PROBE, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int WaitProbe(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Created(const std::vector<FileEvent>& events) {
    std::vector<std::string> names;
    for (const FileEvent& event : events) {
        if (event.kind == FileEvent::Created) names.push_back(event.name);
    }
    return names;
}

std::vector<std::string> Listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class WriteConfigFileAtomicallyTest : public vorn_test::AppDirectoryTest {};

TEST_F(WriteConfigFileAtomicallyTest, EachSaveUsesTheNextTemporaryAndLeavesNone) {
    vorn_test::FolderWatch watch(Dir());
    ASSERT_EQ(WaitProbe(StartProbe(Dir() / "settings.json", 2, {"{}", "[]"})), 0);
    EXPECT_EQ(Created(watch.Take()), (std::vector<std::string>{"settings.json.tmp.0", "settings.json.tmp.1"}));
    EXPECT_EQ(Listing(Dir()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(ReadFile(Dir() / "settings.json"), "[]");
}

// A start saves its configuration several times with nothing changed: a file that holds the text already
// is left as it is, with no temporary and no rename; any other text still goes in.
TEST_F(WriteConfigFileAtomicallyTest, TheTextTheFileHoldsAlreadyIsNotWrittenAgain) {
    const std::filesystem::path path = Dir() / "settings.json";
    const auto inode = [](const std::filesystem::path& file) {
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    ASSERT_TRUE(Vorn::WriteConfigFileAtomically(path, "{\"a\": 1}").Ok);
    const auto first = inode(path);
    // Held open, the first file's inode cannot be given to a later file once it is replaced.
    const int held = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    {
        vorn_test::FolderWatch watch(Dir());
        ASSERT_TRUE(Vorn::WriteConfigFileAtomically(path, "{\"a\": 1}").Ok);
        EXPECT_EQ(Created(watch.Take()), std::vector<std::string>{});
        EXPECT_EQ(inode(path), first);
    }
    // A longer or shorter text of the same start, and a text of the same size.
    for (const std::string text : {"{\"a\": 10}", "{}", "[]"}) {
        ASSERT_TRUE(Vorn::WriteConfigFileAtomically(path, text).Ok);
        EXPECT_EQ(ReadFile(path), text);
    }
    EXPECT_NE(inode(path), first);
    ::close(held);
    EXPECT_EQ(Listing(Dir()), std::vector<std::string>{"settings.json"});

    // Text in pieces (a large configuration's) is compared with the file piece by piece: the same text cut
    // elsewhere is the same text, and a change in a later piece still goes in.
    ASSERT_TRUE(Vorn::WriteConfigFileAtomically(path, std::vector<std::string>{"{\"a\"", ": 1", "}"}).Ok);
    EXPECT_EQ(ReadFile(path), "{\"a\": 1}");
    const auto pieced = inode(path);
    ASSERT_TRUE(Vorn::WriteConfigFileAtomically(path, std::vector<std::string>{"", "{\"a\": ", "1}"}).Ok);
    EXPECT_EQ(inode(path), pieced);
    for (const std::vector<std::string>& pieces : {std::vector<std::string>{"{\"a\": ", "2}"},
                                                   std::vector<std::string>{"{\"a\": 2", "", "0}"}}) {
        ASSERT_TRUE(Vorn::WriteConfigFileAtomically(path, pieces).Ok);
        EXPECT_EQ(ReadFile(path), pieces[0] + pieces[1] + (pieces.size() > 2 ? pieces[2] : ""));
    }
    EXPECT_EQ(Listing(Dir()), std::vector<std::string>{"settings.json"});
}

TEST_F(WriteConfigFileAtomicallyTest, ATakenTemporaryNameIsSkippedAndKept) {
    WriteFile(Dir() / "settings.json.tmp.0", "another writer's bytes");
    vorn_test::FolderWatch watch(Dir());
    ASSERT_EQ(WaitProbe(StartProbe(Dir() / "settings.json", 1, {"new"})), 0);
    EXPECT_EQ(Created(watch.Take()), std::vector<std::string>{"settings.json.tmp.1"});
    EXPECT_EQ(ReadFile(Dir() / "settings.json.tmp.0"), "another writer's bytes");
    EXPECT_EQ(ReadFile(Dir() / "settings.json"), "new");
}

TEST_F(WriteConfigFileAtomicallyTest, TwoProcessesSavingOnePathLeaveOneWholeDocument) {
    // Both start their counters at 0, so they race for the same temporary names.
    const std::string first = "{\"writer\": \"" + std::string(96 * 1024, 'a') + "\"}";
    const std::string second = "{\"writer\": \"" + std::string(80 * 1024, 'b') + "\"}";
    const pid_t a = StartProbe(Dir() / "settings.json", 200, {first});
    const pid_t b = StartProbe(Dir() / "settings.json", 200, {second});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(WaitProbe(a), 0);
    EXPECT_EQ(WaitProbe(b), 0);
    const std::string saved = ReadFile(Dir() / "settings.json");
    EXPECT_TRUE(saved == first || saved == second) << saved.size() << " bytes";
    EXPECT_EQ(Listing(Dir()), std::vector<std::string>{"settings.json"});
}

TEST_F(WriteConfigFileAtomicallyTest, AnUnwritableFolderFailsToOpenTheTemporary) {
    const std::filesystem::path folder = Dir() / "locked";
    std::filesystem::create_directory(folder);
    WriteFile(folder / "settings.json", "old");
    chmod(Dir().c_str(), 0755);
    chmod(folder.c_str(), 0555);
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        // Root writes anywhere: the writer runs as nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("cannot drop root");
        return Vorn::WriteConfigFileAtomically(folder / "settings.json", "new").Error;
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(outcome.output,
              "could not write configuration file " + (folder / "settings.json").string() + ": Permission denied");
    EXPECT_EQ(ReadFile(folder / "settings.json"), "old");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"settings.json"});
}

TEST_F(WriteConfigFileAtomicallyTest, ATargetThatIsANonEmptyFolderFailsToBeReplaced) {
    const std::filesystem::path target = Dir() / "settings.json";
    std::filesystem::create_directory(target);
    WriteFile(target / "inside", "kept");
    const Vorn::ConfigWriteResult result = Vorn::WriteConfigFileAtomically(target, "new");
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "could not atomically replace configuration file " + target.string() + ": Is a directory");
    EXPECT_EQ(ReadFile(target / "inside"), "kept");
    EXPECT_EQ(Listing(Dir()), std::vector<std::string>{"settings.json"});
}

TEST_F(WriteConfigFileAtomicallyTest, AnEmptyPathFails) {
    const Vorn::ConfigWriteResult result = Vorn::WriteConfigFileAtomically("", "x");
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "empty config path");
}

}  // namespace
