// The mini-title's hot loop called on its own through the executable's compiled-code dispatch: the
// module runs the converted blocks through the executor and answers as the contract says.

#include <gtest/gtest.h>

#include <vector>

#include "elf_title/elf_title_session.h"
#include "minititle_fixture.h"
#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;
using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

constexpr std::uint32_t kReturnAddress = 0xFFFF0000;  // outside the program: the call leaves there

// Puts the RomFS file straight into the guest's romfs_buffer, so the checksum can be called
// without running the title up to that point.
class MiniTitleChecksum : public ::testing::Test {
protected:
    void SetUp() override {
        tavro_test::BindElfTitleModule(minititle::Module());
        session_ = std::make_unique<tavro_test::ElfTitleSession>(minititle::Manifest(), save_root_.Path());
        buffer_ = minititle::Symbol("romfs_buffer");
        bytes_ = minititle::RomFsFile("level/intro.bin");
        // A fatal failure in SetUp keeps the test body from running on a buffer that was not
        // filled.
        ASSERT_TRUE(session_->Process().Memory().WriteBytes(buffer_, bytes_));
    }

    // Enters the function as a guest caller would: buffer in r0, length in r1, return address in
    // r14, the rest copied from the primary thread. The state is passed by reference so a test can
    // read r0 and r15 afterwards. EXPECT is used because ASSERT needs a function that returns
    // void.
    ExecutionResult Call(std::uint32_t length, std::uint32_t budget, std::uint32_t* blocks, GuestState& state) {
        state = session_->Process().PrimaryThreadState();
        state.r[0] = buffer_;
        state.r[1] = length;
        state.r[14] = kReturnAddress;
        ExecutionResult result;
        EXPECT_TRUE(ExecuteTavroCompiledFunction(minititle::Symbol("minititle_checksum"), state,
                                                 session_->Process().Memory(), &result, budget, blocks, nullptr,
                                                 nullptr, nullptr, 0, false, true, true, 0));
        return result;
    }

    tavro_test::TempDir save_root_;
    // Declared after save_root_, so the session is destroyed before the directory it was given.
    std::unique_ptr<tavro_test::ElfTitleSession> session_;
    std::uint32_t buffer_ = 0;
    std::vector<std::uint8_t> bytes_;
};

TEST_F(MiniTitleChecksum, ReturnsTheHostsFnvOfTheBuffer) {
    GuestState state;
    std::uint32_t blocks = 0;
    // The budget has to exceed the file's length, since the loop spends one block on each byte.
    const ExecutionResult result = Call(static_cast<std::uint32_t>(bytes_.size()), 1'000'000, &blocks, state);
    EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBranch);
    EXPECT_EQ(result.pc, kReturnAddress);
    EXPECT_EQ(state.r[15], kReturnAddress);
    EXPECT_EQ(state.r[0], minititle::Fnv1a32(bytes_));
    // One loop block per byte, plus the entry block and the final compare.
    EXPECT_GT(blocks, bytes_.size());
}

TEST_F(MiniTitleChecksum, StopsAtTheBudgetWithTheBlocksRun) {
    GuestState state;
    std::uint32_t blocks = 0;
    const ExecutionResult result = Call(static_cast<std::uint32_t>(bytes_.size()), 10, &blocks, state);
    EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBudgetExhausted);
    // With a budget of 10 the detail and the block counter both give 10, and r15 below agrees with
    // the reported pc on where the guest stopped.
    EXPECT_EQ(result.detail, 10u);
    EXPECT_EQ(blocks, 10u);
    EXPECT_EQ(state.r[15], result.pc);
}

}  // namespace
