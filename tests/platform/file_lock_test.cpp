#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using State = tavro_platform::FileLock::State;

class FileLockTest : public ::testing::Test {
protected:
    tavro_test::TempDir temp_;
    const fs::path& dir_ = temp_.Path();
};

// Each lock stands for one running copy: the second sees the first, and sees the file free once the
// first has ended; the file itself stays.
TEST_F(FileLockTest, ASecondHolderIsToldUntilTheFirstLetsGo) {
    const fs::path path = dir_ / "config.json.lock";
    auto first = std::make_unique<tavro_platform::FileLock>(path);
    EXPECT_EQ(first->GetState(), State::Held);
    {
        const tavro_platform::FileLock second(path);
        EXPECT_EQ(second.GetState(), State::HeldElsewhere);
        EXPECT_TRUE(second.Error().empty());
    }
    first.reset();
    EXPECT_TRUE(fs::exists(path));
    const tavro_platform::FileLock third(path);
    EXPECT_EQ(third.GetState(), State::Held);
}

TEST_F(FileLockTest, AFileThatCannotBeMadeFailsWithTheSystemsReason) {
    // A regular file where the folder should be: refused even for root.
    std::FILE* file = std::fopen((dir_ / "plain").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const tavro_platform::FileLock lock(dir_ / "plain" / "config.json.lock");
    EXPECT_EQ(lock.GetState(), State::Failed);
    EXPECT_EQ(lock.Error(), "Not a directory");
}

}  // namespace
