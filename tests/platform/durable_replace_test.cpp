#include "platform/durable_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
