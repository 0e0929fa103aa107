/*
 * Checks the helper that keeps running a process until the guest waits, along with the check for
 * faulted runs and the text printed when a wait times out. The script decides how many blocks each
 * step consumes, so the number of visited steps shows how often the process was run and when the
 * helper gave up.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "process_test_support.h"
#include "tavro_native/guest/process/native_a32_run_until_wait.h"

namespace process_test {
namespace {

using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::kHostActionWait;
using TavroNativeGame::kRunFaulted;
using TavroNativeGame::kRunRanOut;
using TavroNativeGame::kRunWaiting;
using TavroNativeGame::NativeA32ProcessRunResult;
using TavroNativeGame::RequireRunnableGuest;
using TavroNativeGame::RunUntilGuestWait;

using RunUntilWait = ProcessFixture;

TEST_F(RunUntilWait, RunsAgainUntilTheGuestWaits) {
    // The guest repeats one supervisor call, which answers continue 1499 times and wait on the
    // 1500th.
    int answered = 0;
    host.handlers[0x01] = [&](GuestState&, NativeA32HostContext&) {
        return Answer(++answered < 1500 ? kHostActionContinue : kHostActionWait, kCodeBase);
    };
    script.steps[kCodeBase] = Svc(0x01);
    const auto result = RunUntilGuestWait(process, 1000000, 16);
    EXPECT_EQ(result.status, kRunWaiting);
    EXPECT_EQ(answered, 1500);
    // One run stops after 1024 rounds, so the helper has to start a second one. The result
    // describes that last run alone: 1500 - 1024 = 476 rounds.
    EXPECT_EQ(result.rounds, 1500u - 1024u);
}

TEST_F(RunUntilWait, StopsWhenOnlyBackgroundThreadsAreReady) {
    // One above the primary's priority is less urgent, so this thread counts as background once
    // the primary waits.
    AddThread(kCodeBase + 0x100, kPrimaryPriority + 1);
    script.steps[kCodeBase] = Wait();
    script.steps[kCodeBase + 0x100] = Jump(kCodeBase + 0x100, 500);
    const auto result = RunUntilGuestWait(process, 1000000, 16);
    EXPECT_EQ(result.status, kRunRanOut);
    EXPECT_EQ(result.exit.detail, 10000u);
    // The primary's wait is one visit. The background thread then gets 10000 blocks at 500 a step,
    // so 20 more, and 21 in total shows that it was not run again despite the limit of 16 runs.
    EXPECT_EQ(script.visited.size(), 1u + 10000u / 500u);
}

TEST_F(RunUntilWait, AGuestThatNeverWaitsIsBoundedByTheRunLimit) {
    script.steps[kCodeBase] = Jump(kCodeBase, 100);
    const auto result = RunUntilGuestWait(process, 1000, 3);
    EXPECT_EQ(result.status, kRunRanOut);
    // Each run has 1000 blocks and a step takes 100, so 10 steps per run and 30 in the 3 allowed
    // runs.
    EXPECT_EQ(script.visited.size(), 30u);
}

TEST(RequireRunnableGuest, ThrowsOnlyForFaults) {
    NativeA32ProcessRunResult result;
    // Running out of blocks, waiting and exiting are ordinary outcomes, so they must pass without
    // an exception.
    for (const std::uint8_t status : {kRunRanOut, kRunWaiting, TavroNativeGame::kRunExited}) {
        result.status = status;
        EXPECT_NO_THROW(RequireRunnableGuest(result));
    }
    result.status = kRunFaulted;
    result.error = "invalid native A32 host action";
    try {
        RequireRunnableGuest(result);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native A32 process faulted: invalid native A32 host action");
    }
}

TEST_F(RunUntilWait, TimeoutLinesNameEveryThread) {
    AddThread(kCodeBase + 0x100, 1);
    // A distinct link register shows that the line prints the thread's own state. The r0 of thread
    // 1 is its argument, 0x00100100 ^ 0xA5A5 = 0x0010A4A5.
    process.PrimaryThreadState().r[14] = 0xABC;
    EXPECT_EQ(TavroNativeGame::DescribeGuestThreadsForWaitTimeout(process),
              "GUEST_WAIT_TIMEOUT thread=0 pc=00100000 lr=00000abc sp=08010000 r0=00001234 r1=00000000 r2=00000000\n"
              "GUEST_WAIT_TIMEOUT thread=1 pc=00100100 lr=00000000 sp=08008000 r0=0010a4a5 r1=00000000 r2=00000000\n");
}

}  // namespace
}  // namespace process_test
