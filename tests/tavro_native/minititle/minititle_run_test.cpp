// The mini-title through the whole guest side: the manifest mounted, the converted module bound,
// the guest run and the services advanced once per refresh.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "elf_title/elf_title_session.h"
#include "minititle_fixture.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;

// Binds the module in SetUp, ahead of any session a test creates; each test gets its own save
// directory.
class MiniTitleRun : public ::testing::Test {
protected:
    void SetUp() override { tavro_test::BindElfTitleModule(minititle::Module()); }

    std::uint32_t Result(tavro_test::ElfTitleSession& session, minititle::Result word) {
        return session.Read32(minititle::Symbol("minititle_results") + 4 * word);
    }

    tavro_test::TempDir save_root_;
};

TEST_F(MiniTitleRun, ModuleOffersTheProgramsFunctionEntries) {
    const auto entries = TavroWholeAotEntryPoints();
    ASSERT_FALSE(entries.empty());
    // The binary searches below are only valid on a sorted list.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    for (const char* function : {"_start", "title_main", "minititle_checksum", "title_worker_entry"}) {
        EXPECT_TRUE(std::binary_search(entries.begin(), entries.end(), minititle::Symbol(function))) << function;
    }
}

// Rebuilds the save from the RomFS file alone: a 16-byte heading, then the checksum, the size and
// a fixed closing word, 28 bytes in all.
std::vector<std::uint8_t> ExpectedSave() {
    const std::vector<std::uint8_t> file = minititle::RomFsFile("level/intro.bin");
    const std::string head = "mini-title save:";
    std::vector<std::uint8_t> save(head.begin(), head.end());
    for (std::uint32_t word : {minititle::Fnv1a32(file), static_cast<std::uint32_t>(file.size()), 0x21444E45u}) {
        // Low byte first, whatever the host's byte order.
        for (int i = 0; i < 4; ++i) save.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    return save;
}

// Each term is a multiple of 0.25 and the sum is at most 64 * 63.75 = 4080, so every step is exact
// in a float and the test can compare bits without a tolerance. The file must hold at least 64
// bytes.
float QuarterSum(const std::vector<std::uint8_t>& bytes) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < 64; ++i) sum += static_cast<float>(bytes[i]) * 0.25f;
    return sum;
}

std::uint64_t SleepTicks() {
    // Adding 999'999'999 before the division rounds up: 5,000,000 ns come to 1,340,559.28 ticks,
    // so the result is 1,340,560. The product is formed in 64 bits, which it needs.
    return (minititle::kSleepNanoseconds * 268111856 + 999'999'999) / 1'000'000'000;
}

TEST_F(MiniTitleRun, RunsToItsExitWithEveryServiceAnswered) {
    tavro_test::ElfTitleSession session(minititle::Manifest(), save_root_.Path());
    // Set before the guest runs, so the pad read late in the program finds it; the same value is
    // expected in kHidPadState.
    session.Input().buttons = 0x9;
    ::testing::internal::CaptureStderr();
    const NativeA32ProcessRunResult& first = session.RunUntilWait();
    EXPECT_EQ(first.status, kRunWaiting) << first.error;
    // The first wait must come with the save open, the point from which the capture test
    // continues.
    EXPECT_EQ(Result(session, minititle::kStage), minititle::kStageSaveOpened);
    const bool exited = session.RunToExit(30);
    // The capture ends before the first ASSERT, which could otherwise leave the test with stderr
    // still redirected. The text is then added to the failure messages.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(exited) << "stage " << Result(session, minititle::kStage) << " failure 0x" << std::hex
                        << Result(session, minititle::kFailure) << " " << session.LastRun().error << errors;
    EXPECT_EQ(errors.find("CORVANE_HOST_REQUEST_UNSERVED"), std::string::npos) << errors;

    EXPECT_EQ(Result(session, minititle::kStage), minititle::kStageDone);
    EXPECT_EQ(Result(session, minititle::kFailure), 0u);
    EXPECT_EQ(Result(session, minititle::kDone), minititle::kDoneMarker);

    const std::vector<std::uint8_t> file = minititle::RomFsFile("level/intro.bin");
    EXPECT_EQ(Result(session, minititle::kRomFsFileSize), file.size());
    EXPECT_EQ(Result(session, minititle::kRomFsChecksum), minititle::Fnv1a32(file));
    const float sum = QuarterSum(file);
    EXPECT_EQ(Result(session, minititle::kVfpSumBits), std::bit_cast<std::uint32_t>(sum));
    // The conversion drops the fraction, so 12.75 would be expected as 12.
    EXPECT_EQ(Result(session, minititle::kVfpSumInteger), static_cast<std::uint32_t>(static_cast<std::int32_t>(sum)));

    EXPECT_EQ(minititle::ReadFile(save_root_.Path() / minititle::kSaveFileName), ExpectedSave());
    EXPECT_EQ(Result(session, minititle::kSaveBytesWritten), ExpectedSave().size());

    EXPECT_EQ(Result(session, minititle::kWorkerArgument), minititle::kWorkerArgumentValue);
    EXPECT_EQ(Result(session, minititle::kWorkerSignalled), 1u);
    EXPECT_EQ(Result(session, minititle::kEventWaitIndex), 0u);

    // The record holds each 64-bit tick as two words. The high one is widened before the shift,
    // since shifting a 32-bit value by 32 is undefined.
    const std::uint64_t before = Result(session, minititle::kSleepTickBeforeLow) |
                                 std::uint64_t{Result(session, minititle::kSleepTickBeforeHigh)} << 32;
    const std::uint64_t after = Result(session, minititle::kSleepTickAfterLow) |
                                std::uint64_t{Result(session, minititle::kSleepTickAfterHigh)} << 32;
    // An exact match: between the two readings guest time may move by the sleep alone, with
    // nothing added for the code that ran.
    EXPECT_EQ(after - before, SleepTicks());

    EXPECT_EQ(Result(session, minititle::kHidPadState), 0x9u);
    // Only a lower bound, as the count may have gone past one by the time it is read.
    EXPECT_GE(Result(session, minititle::kVBlankInterrupts), 1u);
}

}  // namespace
