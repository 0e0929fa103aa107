#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "platform/durable_replace.h"
#include "tavro_test/file_size_limit.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each step a real save can fail at is described by the file that was to get the content and the
// system's reason; only the move over the file says it was the replacement that failed.
TEST(ReplacementFailureText, EachFailingStepNamesTheFileAndTheReason) {
    tavro_test::TempDir dir;
    const fs::path kept = dir.Path() / "kept.json";
    std::ofstream(kept) << "old";
    const fs::path folder = dir.Path() / "folder.json";
    fs::create_directories(folder / "inside");
    const std::string large(1 << 16, 'x');
    const struct {
        const char* name;
        fs::path target;
        std::string_view content;
        tavro_platform::ReplacementStep step;
        std::string text;
    } cases[] = {
        {"no folder for the temporary", dir.Path() / "missing" / "a.json", "new",
         tavro_platform::ReplacementStep::CreateTemporary,
         "could not write test file " + (dir.Path() / "missing" / "a.json").string() + ": No such file or directory"},
        // Past the stream's buffer the write itself fails; a short text fails when it is flushed.
        {"write refused", kept, large, tavro_platform::ReplacementStep::Write,
         "could not write test file " + kept.string() + ": File too large"},
        {"flush refused", kept, "new", tavro_platform::ReplacementStep::Flush,
         "could not write test file " + kept.string() + ": File too large"},
        {"a folder in the way", folder, "new", tavro_platform::ReplacementStep::Replace,
         "could not atomically replace test file " + folder.string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tavro_platform::ReplacementFailure failure;
        bool replaced = false;
        {
            std::optional<tavro_test::FileSizeLimit> limit;
            if (c.step == tavro_platform::ReplacementStep::Write || c.step == tavro_platform::ReplacementStep::Flush) {
                limit.emplace(1);
            }
            replaced = tavro_platform::ReplaceFileContents(c.target, {c.content}, &failure);
        }
        ASSERT_FALSE(replaced);
        EXPECT_EQ(failure.step, c.step);
        EXPECT_EQ(tavro_platform::DescribeReplacementFailure("test file", failure), c.text);
    }
    EXPECT_EQ(FileText(kept), "old");
    EXPECT_EQ(tavro_platform::DescribeWriteFailure("could not write BMP screenshot", kept, ENOSPC),
              "could not write BMP screenshot " + kept.string() + ": No space left on device");
}

// The troubleshooting row quotes both forms a failed save takes, and the reasons its advice names are
// the system's own texts.
TEST(ReadmeSaveFailures, TheRowQuotesTheFormsAFailedSaveTakesAndTheReasonsItExplains) {
    const std::string readme = FileText(TAVRO_README);
    const std::size_t start = readme.find("\n| \"could not write <what> <file>: <reason>\"");
    ASSERT_NE(start, std::string::npos) << "no troubleshooting row for a failed save";
    const std::string row = readme.substr(start + 1, readme.find('\n', start + 1) - start - 1);
    for (const tavro_platform::ReplacementStep step :
         {tavro_platform::ReplacementStep::Write, tavro_platform::ReplacementStep::Replace}) {
        const std::string reason = std::generic_category().message(EIO);
        std::string text = tavro_platform::DescribeReplacementFailure("<what>", {step, EIO, {}, "<file>", {}});
        text.replace(text.size() - reason.size(), reason.size(), "<reason>");
        EXPECT_NE(row.find('"' + text + '"'), std::string::npos) << text << "\n" << row;
    }
    for (const int error : {ENOSPC, EFBIG, EACCES, EISDIR}) {
        const std::string reason = std::generic_category().message(error);
        EXPECT_NE(row.find('"' + reason + '"'), std::string::npos) << reason << "\n" << row;
    }
    // The settings window's footer says the same reason, with a Retry.
    EXPECT_NE(readme.find("\n| \"Settings are not being saved: <reason>\" (the settings window's last lines, the "
                          "reason whole, with Retry saving below it) | "),
              std::string::npos);
}

}  // namespace
