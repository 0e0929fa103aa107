#include "platform/durable_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "platform/unreadable_file.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Saves `text` over `target` the way the writers do.
bool Save(const fs::path& target, const std::string& text) {
    tavro_platform::FileReplacement replacement(target);
    if (replacement.CreationError() != 0) return false;
    Write(replacement.Temporary(), text);
    int error = 0;
    return replacement.Commit(&error);
}

TEST(OwnTemporary, TakenNamesAreNeverWrittenIntoAndEachWriterGetsItsOwn) {
    tavro_test::TempDir dir;
    const fs::path target = dir.Path() / "savestates.json";
    // Leftovers of a killed run (and the shared name older versions used) stay as they are.
    fs::path first;
    int error = 0;
    ASSERT_TRUE(tavro_platform::CreateOwnTemporary(target, &first, &error));
    Write(first, "leftover");
    Write(dir.Path() / "savestates.json.tmp", "old shared name");
    fs::path second;
    fs::path third;
    ASSERT_TRUE(tavro_platform::CreateOwnTemporary(target, &second, &error));
    ASSERT_TRUE(tavro_platform::CreateOwnTemporary(target, &third, &error));
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(second.parent_path(), dir.Path());
    EXPECT_EQ(second.filename().string().rfind("savestates.json.tmp.", 0), 0u) << second;
    EXPECT_TRUE(fs::is_regular_file(second));
    EXPECT_EQ(fs::file_size(second), 0u);
    EXPECT_EQ(Read(first), "leftover");
    // What the writer names its temporaries is what tells a leftover of it, and nothing else.
    for (const fs::path& own : {first, second, third}) {
        EXPECT_TRUE(tavro_platform::IsOwnTemporaryOf(own, target)) << own;
    }
    for (const char* other : {"savestates.json.tmp", "savestates.json.tmp.", "savestates.json.tmp.1x",
                              "savestates.json.tmp.-1", "savestates.json", "game.json.tmp.1"}) {
        EXPECT_FALSE(tavro_platform::IsOwnTemporaryOf(dir.Path() / other, target)) << other;
    }
    EXPECT_FALSE(tavro_platform::IsOwnTemporaryOf(dir.Path() / "logs" / "savestates.json.tmp.1", target));

    EXPECT_TRUE(Save(target, "saved"));
    EXPECT_EQ(Read(target), "saved");
    EXPECT_EQ(Read(first), "leftover");
    EXPECT_EQ(Read(dir.Path() / "savestates.json.tmp"), "old shared name");

    // A name that is taken cannot be created again; a folder that is a file says so.
    EXPECT_FALSE(tavro_platform::CreateNewFile(target, &error));
    EXPECT_EQ(error, EEXIST);
    fs::path failed;
    EXPECT_FALSE(tavro_platform::CreateOwnTemporary(target / "inside", &failed, &error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_EQ(failed.parent_path(), target);
}

TEST(FileReplacement, ALinkStaysALinkAndTheFileItNamesGetsTheContent) {
    tavro_test::TempDir dir;
    fs::create_directories(dir.Path() / "dotfiles" / "deeper");
    struct Case {
        const char* name;
        fs::path link;       // relative to dir
        fs::path linkText;   // what the link holds
        fs::path written;    // the file that gets the content, relative to dir
    };
    const std::vector<Case> cases{
        {"relative", "relative.json", "dotfiles/a.json", "dotfiles/a.json"},
        {"absolute", "absolute.json", dir.Path() / "dotfiles" / "b.json", "dotfiles/b.json"},
        // A link to a link: the end of the chain, relative to each link's own folder.
        {"chain", "chain.json", "dotfiles/hop.json", "dotfiles/deeper/c.json"},
        // A link whose file does not exist yet creates it.
        {"dangling", "dangling.json", "dotfiles/new.json", "dotfiles/new.json"},
        {"plain", "plain.json", "", "plain.json"},
    };
    fs::create_symlink("deeper/c.json", dir.Path() / "dotfiles" / "hop.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.linkText.empty()) fs::create_symlink(c.linkText, dir.Path() / c.link);
        if (c.name != std::string("dangling")) Write(dir.Path() / c.written, "old");
        EXPECT_EQ(tavro_platform::ReplacementTarget(dir.Path() / c.link), dir.Path() / c.written);
        ASSERT_TRUE(Save(dir.Path() / c.link, c.name));
        EXPECT_EQ(fs::is_symlink(dir.Path() / c.link), !c.linkText.empty());
        EXPECT_EQ(Read(dir.Path() / c.written), c.name);
    }
    EXPECT_EQ(Names(dir.Path() / "dotfiles"),
              (std::vector<std::string>{"a.json", "b.json", "deeper", "hop.json", "new.json"}));
    EXPECT_EQ(Names(dir.Path() / "dotfiles" / "deeper"), std::vector<std::string>{"c.json"});
}

// A folder one may write into but not open (what a folder that cannot be synced is to the writer):
// the rename has put the new content in place, so the save is made and its result warns.
TEST(ReplaceFileContents, AFolderThatCannotBeSyncedAfterTheRenameKeepsTheNewFileAndWarns) {
    tavro_test::TempDir dir;
    const fs::path folder = dir.Path() / "states";
    fs::create_directories(folder);
    const fs::path target = folder / "state.tavrosav";
    Write(target, "old");
    chmod(dir.Path().c_str(), 0755);
    chmod(folder.c_str(), 0333);
    const std::string outcome = tavro_test::RunUnprivilegedInChild([&] {
        tavro_platform::ReplacementFailure failure;
        const bool replaced = tavro_platform::ReplaceFileContents(target, {"new ", "state"}, &failure);
        return std::string(replaced ? "replaced" : "failed") + " step " +
               std::to_string(static_cast<int>(failure.step)) + " errno " + std::to_string(failure.error_number) +
               ": " + failure.warning;
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(outcome, "replaced step 0 errno 0: " + target.string() +
                           " was saved, but its folder could not be synced: " + std::strerror(EACCES));
    EXPECT_EQ(Read(target), "new state");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"state.tavrosav"});
}

// A loop of links names no file: nothing is replaced or made, and the failure says why; keeping an
// unreadable file aside moves the file a link names and refuses a loop the same way.
TEST(FileReplacement, ALoopOfLinksReplacesNothingAndAnUnreadableFileIsKeptAsideThroughALink) {
    tavro_test::TempDir dir;
    fs::create_symlink("b.json", dir.Path() / "a.json");
    fs::create_symlink("a.json", dir.Path() / "b.json");
    int error = 0;
    EXPECT_EQ(tavro_platform::ReplacementTarget(dir.Path() / "a.json", &error), dir.Path() / "a.json");
    EXPECT_EQ(error, ELOOP);
    tavro_platform::ReplacementFailure failure;
    EXPECT_FALSE(tavro_platform::ReplaceFileContents(dir.Path() / "a.json", {"new"}, &failure));
    EXPECT_EQ(failure.step, tavro_platform::ReplacementStep::Replace);
    EXPECT_EQ(failure.error_number, ELOOP);
    EXPECT_EQ(failure.target, dir.Path() / "a.json");
    fs::path kept;
    std::error_code keptError;
    EXPECT_FALSE(tavro_platform::KeepUnreadableFileAside(dir.Path() / "a.json", &kept, &keptError));
    EXPECT_EQ(keptError, std::error_code(ELOOP, std::generic_category()));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(fs::read_symlink(dir.Path() / "a.json"), "b.json");
    EXPECT_EQ(fs::read_symlink(dir.Path() / "b.json"), "a.json");

    // A long chain that ends is followed to its end.
    fs::create_directories(dir.Path() / "chain");
    Write(dir.Path() / "chain" / "end.json", "{broken");
    fs::path next = "end.json";
    for (int i = 0; i < 30; ++i) {
        const fs::path link = "hop" + std::to_string(i) + ".json";
        fs::create_symlink(next, dir.Path() / "chain" / link);
        next = link;
    }
    EXPECT_EQ(tavro_platform::ReplacementTarget(dir.Path() / "chain" / next, &error), dir.Path() / "chain" / "end.json");
    EXPECT_EQ(error, 0);
    Write(dir.Path() / "chain" / "end.json.unreadable", "kept earlier");
    ASSERT_TRUE(tavro_platform::KeepUnreadableFileAside(dir.Path() / "chain" / next, &kept, &keptError)) << keptError;
    EXPECT_EQ(kept, dir.Path() / "chain" / "end.json.unreadable.1");
    EXPECT_EQ(Read(kept), "{broken");
    EXPECT_EQ(Read(dir.Path() / "chain" / "end.json.unreadable"), "kept earlier");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "chain" / next));
    EXPECT_FALSE(fs::exists(dir.Path() / "chain" / "end.json"));
}

TEST(FileReplacement, AFailedOrAbandonedSaveLeavesTheTargetAndNoTemporary) {
    tavro_test::TempDir dir;
    const fs::path target = dir.Path() / "config.json";
    Write(target, "good");
    { tavro_platform::FileReplacement abandoned(target); }
    // A non-empty folder cannot be replaced by a file.
    fs::create_directories(dir.Path() / "folder" / "inside");
    tavro_platform::FileReplacement replacement(dir.Path() / "folder");
    ASSERT_EQ(replacement.CreationError(), 0);
    int error = 0;
    EXPECT_FALSE(replacement.Commit(&error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"config.json", "folder"}));
    EXPECT_EQ(Read(target), "good");
}

}  // namespace

// The content a writer streams: what it wrote replaces the file whole, and a write that fails keeps the
// old file, reports the writer's errno (EIO when it set none) and leaves nothing beside it.
TEST(ReplaceFileWith, TheStreamedContentReplacesTheFileAndAFailedWriteKeepsIt) {
    tavro_test::TempDir dir;
    const fs::path target = dir.Path() / "trace.jsonl";
    Write(target, "old");
    const struct {
        const char* name;
        int errorNumber;  // of the failing write; 0 when the writer succeeds
        int reported;
    } cases[] = {{"full disk", ENOSPC, ENOSPC}, {"no reason given", -1, EIO}, {"written", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tavro_platform::ReplacementFailure failure;
        const bool replaced = tavro_platform::ReplaceFileWith(
            target,
            [&](std::FILE* file) {
                std::fputs("line 1\n", file);
                std::fputs("line 2\n", file);
                if (c.errorNumber == 0) return true;
                if (c.errorNumber > 0) errno = c.errorNumber;
                return false;
            },
            &failure);
        EXPECT_EQ(replaced, c.errorNumber == 0);
        EXPECT_EQ(failure.step, c.errorNumber == 0 ? tavro_platform::ReplacementStep::None
                                                   : tavro_platform::ReplacementStep::Write);
        EXPECT_EQ(failure.error_number, c.reported);
        EXPECT_EQ(failure.target, target);
        EXPECT_EQ(Read(target), c.errorNumber == 0 ? "line 1\nline 2\n" : "old");
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"trace.jsonl"});
    }
}
