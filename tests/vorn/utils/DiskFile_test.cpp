/*
 * Checks with one small file where DiskFile ends its text, how it splits lines and what a missing
 * file gives.
 */
#include "vorn/utils/DiskFile.h"

#include <gtest/gtest.h>

#include "tavro_test/temp_dir.h"
#include "vorn_test_support.h"

namespace {

TEST(DiskFileTest, ReadsBytesUpToTheFirstNulAndSplitsLinesKeepingCarriageReturns) {
    tavro_test::TempDir dir;
    // The explicit length 24 carries the NUL and "hidden" into the file.
    vorn_test::WriteFile(dir.Path() / "text", std::string("a = 1\r\nb = 2\n\nend\0hidden", 24));
    EXPECT_EQ(DiskFile::ReadAllText(dir.Path() / "text"), "a = 1\r\nb = 2\n\nend");
    EXPECT_EQ(DiskFile::ReadAllLines(dir.Path() / "text"), (std::vector<std::string>{"a = 1\r", "b = 2", "", "end"}));
    EXPECT_EQ(DiskFile::ReadAllText(dir.Path() / "missing"), "");
    // Empty text still splits into one empty line.
    EXPECT_EQ(DiskFile::ReadAllLines(dir.Path() / "missing"), std::vector<std::string>{""});
}

}  // namespace
