/*
 * Drives the process's run loop with scripted steps and host answers, and checks the status,
 * rounds, last exit and thread states it leaves. A run dispatches the most urgent ready thread,
 * applies the answer to its exit and picks again, until no thread is ready, a thread faults or a
 * limit is reached. Blocks and rounds are limited separately: steps use up blocks, while host
 * answers and thread switches use up rounds. Setup has a fixed order: map regions, create the
 * primary thread, then run, since regions are frozen once a thread exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "process_test_support.h"

namespace process_test {
namespace {

using tavro::recomp::a32::FallbackReason;
using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::kHostActionExitThread;
using TavroNativeGame::kHostActionFault;
using TavroNativeGame::kHostActionWait;
using TavroNativeGame::kRunExited;
using TavroNativeGame::kRunFaulted;
using TavroNativeGame::kRunRanOut;
using TavroNativeGame::kRunWaiting;
using TavroNativeGame::NativeA32ThreadStatus;

// Large enough to stay out of the way in short scripts; the background cap test is the one that
// runs it down.
constexpr std::uint32_t kRunBudget = 1000000;
// Leaves room below it for the primary's steps, so the threads' scripts do not overlap.
constexpr std::uint32_t kSecondaryEntry = kCodeBase + 0x100;

using RunLoop = ProcessFixture;

// A zero limit is not just a rejected argument: it faults the current thread. The second run has
// valid limits and still stops before any step, with a different text and zero rounds.
TEST_F(RunLoop, ZeroLimitsFaultTheCurrentThreadForGood) {
    auto result = process.Run(0, 1024);
    EXPECT_EQ(result.status, kRunFaulted);
    EXPECT_EQ(result.error, "native A32 run limits must be nonzero");
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kFaulted));
    result = process.Run(kRunBudget, 1024);
    EXPECT_EQ(result.status, kRunFaulted);
    EXPECT_EQ(result.error, "native A32 primary thread is faulted");
    EXPECT_EQ(result.rounds, 0u);
    EXPECT_TRUE(script.visited.empty());
}

// The missing primary is marked faulted by the first run, so the second reports a faulted thread
// instead of a missing one.
TEST(RunLoopWithoutThreads, FaultsThePrimary) {
    tavro::recomp::a32::Registry registry{};
    ScriptedHost host;
    NativeA32Process process{registry, host};
    EXPECT_EQ(process.Run(kRunBudget, 1024).error, "native A32 primary thread does not exist");
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kFaulted));
    EXPECT_EQ(process.Run(kRunBudget, 1024).error, "native A32 primary thread is faulted");
}

// Path: the jump reaches +0x10, call 0x24 continues at +0x14, and call 0x25 resumes at +0x40,
// where the thread waits. The two answers make two rounds; the closing wait adds none, as there is
// no thread to switch to.
TEST_F(RunLoop, SupervisorCallContinuesAfterTheCallOrAtTheResumeAddress) {
    script.steps[kCodeBase] = Jump(kCodeBase + 0x10, 3);
    script.steps[kCodeBase + 0x10] = Svc(0x24);
    script.steps[kCodeBase + 0x14] = Svc(0x25);
    script.steps[kCodeBase + 0x40] = Wait();
    AnswerSvc(0x24, Answer(kHostActionContinue));
    AnswerSvc(0x25, Answer(kHostActionContinue, kCodeBase + 0x40));
    const auto result = process.Run(kRunBudget, 1024);
    EXPECT_EQ(result.status, kRunWaiting);
    EXPECT_EQ(result.rounds, 2u);
    EXPECT_EQ(result.exit.kind, tavro::recomp::a32::kExitWait);
    EXPECT_EQ(result.exit.pc, kCodeBase + 0x40);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].svc, 0x24u);
    EXPECT_EQ(host.calls[0].thread, 0u);
    EXPECT_EQ(host.calls[1].pc, kCodeBase + 0x14);  // r15 as the call left it
    EXPECT_EQ(script.visited,
              (std::vector<std::uint32_t>{kCodeBase, kCodeBase + 0x10, kCodeBase + 0x14, kCodeBase + 0x40}));
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kWaiting));
}

// The answer to the call uses up the one round, so the run stops before the step at +4. It is
// reported as an exhausted budget although hardly any blocks ran, and the thread stays ready, so
// the next run picks up at +4 and waits.
TEST_F(RunLoop, RoundLimitOfOne) {
    script.steps[kCodeBase] = Svc(1);
    script.steps[kCodeBase + 4] = Wait();
    const auto result = process.Run(kRunBudget, 1);
    EXPECT_EQ(result.status, kRunRanOut);
    EXPECT_EQ(result.exit.kind, tavro::recomp::a32::kExitBudgetExhausted);
    EXPECT_EQ(result.exit.detail, 1u);
    EXPECT_EQ(result.exit.pc, kCodeBase + 4);
    EXPECT_EQ(result.rounds, 1u);
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kReady));
    EXPECT_EQ(process.Run(kRunBudget, 1).status, kRunWaiting);
}

TEST_F(RunLoop, BlockBudgetEndsTheRunWithTheBlocksUsed) {
    // Two blocks per step; the last step is clamped to what remained.
    script.steps[kCodeBase] = Jump(kCodeBase + 8, 2);
    script.steps[kCodeBase + 8] = Jump(kCodeBase, 2);
    // Five blocks over steps of two: the steps see 5, 3 and 1 left, and the third is cut to one
    // block. It still completes its jump, so r15 is at +8. Jumps between blocks are not rounds,
    // hence zero.
    const auto result = process.Run(5, 1024);
    EXPECT_EQ(result.status, kRunRanOut);
    EXPECT_EQ(result.exit.kind, tavro::recomp::a32::kExitBudgetExhausted);
    EXPECT_EQ(result.exit.detail, 5u);
    EXPECT_EQ(result.exit.pc, kCodeBase + 8);
    EXPECT_EQ(script.remaining, (std::vector<std::uint32_t>{5, 3, 1}));
    EXPECT_EQ(result.rounds, 0u);
    EXPECT_EQ(process.PrimaryThreadState().r[15], kCodeBase + 8);
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kReady));
}

// An exit the loop has no rule for faults the thread. The text gives the pc as eight hex digits
// but the detail in decimal, so 0x1000 reads 4096.
TEST_F(RunLoop, UnexpectedExitsFaultWithTheirText) {
    struct Case {
        Step step;
        const char* error;
    };
    const Case cases[] = {
        {MemoryFault(0x1000), "native A32 dispatch exited unexpectedly: kind=4 pc=0x00100000 detail=4096"},
        {Step{tavro::recomp::a32::kExitCoreError, 0, 0xE7F000F0, 1, {}},
         "native A32 dispatch exited unexpectedly: kind=7 pc=0x00100000 detail=3891265776"},
    };
    for (const Case& c : cases) {
        // A fault is permanent for a process, so each row needs a fresh one.
        tavro::recomp::a32::Registry registry{};
        ScriptedHost host;
        NativeA32Process fresh{registry, host};
        // Must come before the thread is created, because regions cannot be added afterwards.
        ASSERT_TRUE(fresh.MapRegion(Config("code", kCodeBase, kCodeSize, false, true), nullptr));
        ASSERT_TRUE(fresh.CreatePrimaryThread(PrimaryConfig(), nullptr));
        Script local;
        local.steps[kCodeBase] = c.step;
        // The process keeps a pointer to this script, so the script has to stay alive until the
        // run is over.
        fresh.SetNativeBlockCallback(&Script::Callback, &local);
        const auto result = fresh.Run(kRunBudget, 1024);
        EXPECT_EQ(result.status, kRunFaulted);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(fresh.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kFaulted));
    }
}

// An address without a step is reported as missing code with reason kNoBlock, and the loop treats
// that like other unexpected exits: the thread faults.
TEST_F(RunLoop, NoCodeAtThePcFaultsWithKindSix) {
    const auto result = process.Run(kRunBudget, 1024);  // the script has no step at the entry
    EXPECT_EQ(result.status, kRunFaulted);
    EXPECT_EQ(result.exit.kind, tavro::recomp::a32::kExitNoCompiledCode);
    EXPECT_EQ(result.exit.reason, FallbackReason::kNoBlock);
    EXPECT_EQ(result.error, "native A32 dispatch exited unexpectedly: kind=6 pc=0x00100000 detail=1463897940");
}

// One host answer and what it should do to the run and the thread. The name becomes part of the
// test name, so it must be unique and made of letters, digits and underscores.
struct ActionCase {
    const char* name;
    NativeA32HostResult answer;
    std::uint8_t run_status;
    NativeA32ThreadStatus thread_status;
    std::uint32_t pc;  // r15 afterwards
    const char* error;
};

class HostActions : public ProcessFixture, public ::testing::WithParamInterface<ActionCase> {};

// The last exit stays the supervisor call with its number as detail, and the answer counts as one
// round even when it faults the thread.
TEST_P(HostActions, AppliedToTheCurrentThread) {
    script.steps[kCodeBase] = Svc(7);
    AnswerSvc(7, GetParam().answer);
    const auto result = process.Run(kRunBudget, 1024);
    EXPECT_EQ(result.status, GetParam().run_status);
    EXPECT_EQ(result.error, GetParam().error);
    EXPECT_EQ(result.exit.kind, tavro::recomp::a32::kExitSupervisorCall);
    EXPECT_EQ(result.exit.detail, 7u);
    EXPECT_EQ(result.rounds, 1u);
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(GetParam().thread_status));
    EXPECT_EQ(process.PrimaryThreadState().r[15], GetParam().pc);
}

// Waits and exits leave r15 after the call, at kCodeBase + 4, unless the answer names a resume
// address. Faults put it back on the call at kCodeBase and ignore the 0x100200 given. A fault
// without text gets a default one, and an unknown action such as 4 discards the host's text.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostActions,
    ::testing::Values(
        ActionCase{"wait", Answer(kHostActionWait), kRunWaiting, NativeA32ThreadStatus::kWaiting, kCodeBase + 4, ""},
        ActionCase{"wait_resume", Answer(kHostActionWait, 0x100200), kRunWaiting, NativeA32ThreadStatus::kWaiting,
                   0x100200, ""},
        ActionCase{"exit", Answer(kHostActionExitThread), kRunExited, NativeA32ThreadStatus::kExited, kCodeBase + 4,
                   ""},
        ActionCase{"fault", Answer(kHostActionFault, 0x100200, "svc refused"), kRunFaulted,
                   NativeA32ThreadStatus::kFaulted, kCodeBase, "svc refused"},
        ActionCase{"fault_without_text", Answer(kHostActionFault), kRunFaulted, NativeA32ThreadStatus::kFaulted,
                   kCodeBase, "native A32 host service failed"},
        ActionCase{"invalid", Answer(4, 0x100200, "ignored"), kRunFaulted, NativeA32ThreadStatus::kFaulted,
                   kCodeBase, "invalid native A32 host action"}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return info.param.name; });

// Regions stay frozen after the last thread has exited, and running again simply reports the exit
// once more.
TEST_F(RunLoop, ExitedPrimaryKeepsRegionsClosed) {
    script.steps[kCodeBase] = Svc(3);
    AnswerSvc(3, Answer(kHostActionExitThread));
    ASSERT_EQ(process.Run(kRunBudget, 1024).status, kRunExited);
    std::string error;
    EXPECT_FALSE(process.MapRegion(Config("late", 0x40000000, 0x1000, true, false), &error));
    EXPECT_EQ(error, "guest regions cannot change after thread creation");
    EXPECT_EQ(process.Run(kRunBudget, 1024).status, kRunExited);
}

// The primary's wait hands over to the worker, which costs one round. The worker's wait finds no
// other ready thread and ends the run without a second one.
TEST_F(RunLoop, WaitSwitchesToTheNextReadyThreadAndCountsARound) {
    const std::uint32_t worker = AddThread(kSecondaryEntry, kPrimaryPriority + 1);
    script.steps[kCodeBase] = Wait();
    script.steps[kSecondaryEntry] = Wait();
    auto result = process.Run(kRunBudget, 1024);
    EXPECT_EQ(result.status, kRunWaiting);
    EXPECT_EQ(result.rounds, 1u);
    EXPECT_EQ(result.exit.pc, kSecondaryEntry);
    EXPECT_EQ(process.CurrentThreadId(), worker);
    EXPECT_EQ(script.visited, (std::vector<std::uint32_t>{kCodeBase, kSecondaryEntry}));
    EXPECT_FALSE(process.HasReadyThread());
    // Nothing ready: nothing runs.
    result = process.Run(kRunBudget, 1024);
    // With no thread ready the run returns at once, so the exit keeps its empty kind 0 and no
    // round is counted.
    EXPECT_EQ(result.status, kRunWaiting);
    EXPECT_EQ(result.rounds, 0u);
    EXPECT_EQ(result.exit.kind, 0);
}

// Two answers give two rounds; the switch after the first answer is not counted on top. The run
// reports waiting, not exited, because the primary could still be resumed.
TEST_F(RunLoop, SecondaryExitWhilePrimaryWaitsIsWaitingUntilAllExited) {
    AddThread(kSecondaryEntry, kPrimaryPriority + 1);
    script.steps[kCodeBase] = Svc(1);
    script.steps[kSecondaryEntry] = Svc(2);
    AnswerSvc(1, Answer(kHostActionWait));
    AnswerSvc(2, Answer(kHostActionExitThread));
    auto result = process.Run(kRunBudget, 1024);
    EXPECT_EQ(result.status, kRunWaiting);
    EXPECT_EQ(result.rounds, 2u);
    EXPECT_EQ(process.ThreadStatus(1), Status(NativeA32ThreadStatus::kExited));

    // Once resumed, the primary makes the exiting call too. With both threads gone, the status
    // becomes exited.
    ASSERT_TRUE(process.ResumeThread(0, kCodeBase + 0x20, nullptr));
    script.steps[kCodeBase + 0x20] = Svc(2);
    result = process.Run(kRunBudget, 1024);
    EXPECT_EQ(result.status, kRunExited);
    EXPECT_TRUE(process.AllThreadsTerminated());
}

// A refused resume must change nothing: the thread is still waiting and r15 is untouched. Without
// an address it becomes ready where it stopped, and for a scripted wait that is the waiting step
// itself, not the one after. A thread that is already ready cannot be resumed.
TEST_F(RunLoop, ResumeRules) {
    script.steps[kCodeBase] = Wait();
    ASSERT_EQ(process.Run(kRunBudget, 1024).status, kRunWaiting);
    std::string error;
    EXPECT_FALSE(process.ResumeThread(0, kStackBase, &error));
    EXPECT_EQ(error, "native A32 resume PC is not executable");
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kWaiting));
    EXPECT_EQ(process.PrimaryThreadState().r[15], kCodeBase);
    ASSERT_TRUE(process.ResumePrimaryThread(std::nullopt, &error)) << error;
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kReady));
    EXPECT_EQ(process.PrimaryThreadState().r[15], kCodeBase);
    EXPECT_FALSE(process.ResumeThread(0, std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread is not waiting");
}

// The scheduler picks again after every answer: a more urgent thread created by a supervisor call
// runs before the caller continues, and equals never overtake.
TEST_F(RunLoop, AnswerHandsOverToTheMostUrgentReadyThread) {
    std::vector<std::uint32_t> created;
    host.handlers[0x08] = [&](GuestState&, NativeA32HostContext& context) {
        std::string error;
        const auto urgent = context.process->CreateThread(ThreadConfig(kSecondaryEntry, kPrimaryPriority - 1), &error);
        const auto equal = context.process->CreateThread(ThreadConfig(kSecondaryEntry + 8, kPrimaryPriority), &error);
        // A failed creation shows up as 0, which is the primary's id and so cannot match the
        // expected 1 and 2.
        created = {urgent.value_or(0), equal.value_or(0)};
        return Answer(kHostActionContinue);
    };
    script.steps[kCodeBase] = Svc(0x08);
    script.steps[kCodeBase + 4] = Wait();
    script.steps[kSecondaryEntry] = Wait();
    script.steps[kSecondaryEntry + 8] = Wait();
    // Three rounds: the answer, which lets the urgent thread in, then its wait, which returns to
    // the primary, then the primary's wait, which starts the equal one. That last thread's wait
    // ends the run.
    const auto result = process.Run(kRunBudget, 1024);
    EXPECT_EQ(created, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(script.visited,
              (std::vector<std::uint32_t>{kCodeBase, kSecondaryEntry, kCodeBase + 4, kSecondaryEntry + 8}));
    EXPECT_EQ(result.status, kRunWaiting);
    EXPECT_EQ(result.rounds, 3u);
}

// A secondary thread's supervisor call creates many threads while its own registers are being used.
TEST_F(RunLoop, ThreadsCreatedDuringACallDoNotMoveTheCallersRegisters) {
    // Priority 1 is more urgent than the primary, so this thread makes its call first.
    AddThread(kSecondaryEntry, 1);
    host.handlers[0x08] = [&](GuestState& state, NativeA32HostContext& context) {
        // Enough new threads to make growing storage move. The handler's state refers to the
        // caller's live registers, so thread records must keep their addresses.
        for (int i = 0; i < 64; ++i) {
            EXPECT_TRUE(context.process->CreateThread(ThreadConfig(kSecondaryEntry + 0x40, 0x7F), nullptr));
        }
        // Written after the creations on purpose: if the registers had moved, this value would not
        // show up in the thread.
        state.r[0] = 0xC0FFEE;
        return Answer(kHostActionWait);
    };
    script.steps[kSecondaryEntry] = Svc(0x08);
    script.steps[kCodeBase] = Wait();
    script.steps[kSecondaryEntry + 0x40] = Wait();
    process.Run(kRunBudget, 1024);
    EXPECT_EQ(process.ThreadState(1)->r[0], 0xC0FFEEu);
    EXPECT_EQ(process.ThreadState(1)->r[15], kSecondaryEntry + 4);
    EXPECT_EQ(process.ThreadStatus(1), Status(NativeA32ThreadStatus::kWaiting));
}

// The parameter is the secondary thread's priority: just below, equal to or just above the primary
// in urgency.
class BackgroundCap : public ProcessFixture, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(BackgroundCap, AppliesOnlyWhileLessUrgentThreadsRun) {
    const std::uint32_t priority = GetParam();
    AddThread(kSecondaryEntry, priority);
    script.steps[kCodeBase] = Wait();
    // Jumps to itself at 1000 blocks a step, so the budget is what ends the run: after 10 steps
    // when capped at 10000, after 1000 steps otherwise.
    script.steps[kSecondaryEntry] = Jump(kSecondaryEntry, 1000);
    const auto result = process.Run(kRunBudget, 1024);
    // Strictly greater: a thread equal to the primary is not background. With the more urgent one,
    // the primary does not get to run at all and stays ready, so the cap is off there too.
    const bool capped = priority > kPrimaryPriority;
    EXPECT_EQ(process.OnlyBackgroundThreadsReady(), capped);
    EXPECT_EQ(process.DispatchBlockBudget(kRunBudget), capped ? 10000u : kRunBudget);
    EXPECT_EQ(result.status, kRunRanOut);
    EXPECT_EQ(result.exit.detail, capped ? 10000u : kRunBudget);
    // The primary's wait may come first in the record, so the worker's first step is looked up.
    // visited and remaining share their indexes.
    const auto first = std::find(script.visited.begin(), script.visited.end(), kSecondaryEntry);
    ASSERT_NE(first, script.visited.end());
    EXPECT_EQ(script.remaining[first - script.visited.begin()], capped ? 10000u : kRunBudget);
}

INSTANTIATE_TEST_SUITE_P(Priorities, BackgroundCap, ::testing::Values(kPrimaryPriority + 1, kPrimaryPriority,
                                                                      kPrimaryPriority - 1));

// While the primary is ready the budget passes through unchanged, whatever other threads exist.
TEST_F(ProcessFixture, BackgroundRuleNeedsAWaitingPrimary) {
    EXPECT_FALSE(process.OnlyBackgroundThreadsReady());
    EXPECT_EQ(process.DispatchBlockBudget(kRunBudget), kRunBudget);
    script.steps[kCodeBase] = Wait();
    process.Run(kRunBudget, 1024);
    EXPECT_TRUE(process.OnlyBackgroundThreadsReady());  // no secondary threads at all
    // The cap is an upper bound, not a replacement: a request for 50 is below 10000 and stays 50.
    EXPECT_EQ(process.DispatchBlockBudget(50), 50u);
}

// The first run handles call 0x32 with timing off, so it leaves no trace in the counters. The
// timed run starts at +4 and dispatches twice, for call 0x1FF and for the wait.
TEST_F(RunLoop, TimingCountsOnlyWhenEnabled) {
    script.steps[kCodeBase] = Svc(0x32);
    script.steps[kCodeBase + 4] = Svc(0x1FF);
    script.steps[kCodeBase + 8] = Wait();
    process.Run(kRunBudget, 1);
    EXPECT_EQ(process.TimingStats().process_run_calls, 0u);
    process.SetTimingEnabled(true);
    process.Run(kRunBudget, 1024);
    const auto stats = process.TimingStats();
    EXPECT_EQ(stats.process_run_calls, 1u);
    EXPECT_EQ(stats.dispatch_calls, 2u);
    EXPECT_EQ(stats.svc_calls, 1u);
    EXPECT_EQ(stats.svc_calls_by_immediate[0x32], 0u);
    // A number past the table adds to the total but to no entry; it must not wrap round to 0xFF.
    EXPECT_EQ(stats.svc_calls_by_immediate[0xFF], 0u);  // 0x1FF is beyond the table
    // Enabling again, even when already on, starts the counters from zero.
    process.SetTimingEnabled(true);
    EXPECT_EQ(process.TimingStats().process_run_calls, 0u);
}

// Records the reason of each fallback and gives the same prepared answer, which a test sets before
// the run.
class FallbackHost : public ScriptedHost {
public:
    NativeA32HostResult HandleFallback(FallbackReason reason, std::uint32_t, const tavro::recomp::a32::PackedOp&,
                                       GuestState&, NativeA32Memory&) override {
        reasons.push_back(reason);
        return answer;
    }
    NativeA32HostResult answer;
    std::vector<FallbackReason> reasons;
};

// With no process there is no host to ask, so the exit itself carries the address, the reason and
// the operation's first word as detail.
TEST(DispatchFallback, WithoutAProcessIsACoreError) {
    tavro::recomp::a32::PackedOp op{0xEE112233, 0};
    GuestState state{};
    NativeA32Memory memory;
    const auto exit = NativeA32Process::DispatchFallback(FallbackReason::kVfpUnsupported, 0x2000, op, state, memory,
                                                         nullptr);
    EXPECT_EQ(exit.kind, tavro::recomp::a32::kExitCoreError);
    EXPECT_EQ(exit.pc, 0x2000u);
    EXPECT_EQ(exit.reason, FallbackReason::kVfpUnsupported);
    EXPECT_EQ(exit.detail, 0xEE112233u);
}

// pc_after is checked only for rows with a real run status; the others leave it at 0.
struct FallbackCase {
    const char* name;
    FallbackReason reason;
    NativeA32HostResult answer;
    std::uint8_t run_status;
    std::uint32_t pc_after;
    const char* error;
};

class FallbackRoute : public ::testing::TestWithParam<FallbackCase> {};

// The fallback runs inside a scripted step: an answer that continues becomes a fall-through, any
// other becomes a pending answer that the run loop applies.
TEST_P(FallbackRoute, AnswersContinueOrBecomePending) {
    tavro::recomp::a32::Registry registry{};
    FallbackHost host;
    host.answer = GetParam().answer;
    NativeA32Process process{registry, host};
    ASSERT_TRUE(process.MapRegion(Config("code", kCodeBase, kCodeSize, false, true), nullptr));
    ASSERT_TRUE(process.CreatePrimaryThread(PrimaryConfig(), nullptr));
    Script script;
    // The exit returned by the fallback is checked here and then dropped, so the step itself ends
    // as a wait in every row. What the run loop sees of the fallback is the pending answer left in
    // the process.
    script.steps[kCodeBase] = Step{tavro::recomp::a32::kExitWait, 0, 0, 1, [&](GuestState& state) {
                                       const auto exit = NativeA32Process::DispatchFallback(
                                           GetParam().reason, kCodeBase, {}, state, process.Memory(), &process);
                                       EXPECT_EQ(exit.kind == tavro::recomp::a32::kExitFellThrough,
                                                 GetParam().run_status == 0xFF);
                                   }};
    script.steps[kCodeBase + 0x80] = Wait();
    process.SetNativeBlockCallback(&Script::Callback, &script);
    const auto result = process.Run(kRunBudget, 1024);
    EXPECT_EQ(host.reasons, (std::vector<FallbackReason>{GetParam().reason}));
    EXPECT_EQ(result.error, GetParam().error);
    // Rows that continued in place leave no pending answer, so the reason and an empty error are
    // all that is compared. A pending answer counts as one round.
    if (GetParam().run_status != 0xFF) {
        EXPECT_EQ(result.status, GetParam().run_status);
        EXPECT_EQ(result.rounds, 1u);
        EXPECT_EQ(process.PrimaryThreadState().r[15], GetParam().pc_after);
    }
}

// Without a resume address, a waiting fallback stays on the operation at kCodeBase, whereas a
// supervisor call moves on by 4. A missing block has no operation to step over, so continuing
// without an address is turned into a fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackRoute,
    ::testing::Values(
        // 0xFF: the fallback continued in place; the scripted step still ends as a wait.
        FallbackCase{"continue", FallbackReason::kVfpUnsupported, Answer(kHostActionContinue), 0xFF, 0, ""},
        FallbackCase{"wait", FallbackReason::kVfpUnsupported, Answer(kHostActionWait, kCodeBase + 0x80), kRunWaiting,
                     kCodeBase + 0x80, ""},
        FallbackCase{"wait_at_the_operation", FallbackReason::kCoreIntegerUnsupported, Answer(kHostActionWait),
                     kRunWaiting, kCodeBase, ""},
        FallbackCase{"missing_block_without_resume", FallbackReason::kNoBlock, Answer(kHostActionContinue),
                     kRunFaulted, kCodeBase, "missing-block fallback supplied no resume PC"},
        FallbackCase{"missing_block_with_resume", FallbackReason::kNoBlock,
                     Answer(kHostActionContinue, kCodeBase + 0x80), 0xFF, 0, ""}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

}  // namespace
}  // namespace process_test
