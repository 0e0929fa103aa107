/*
 * Checks how host code calls a guest function on a process, and how it raises one supervisor call.
 * Scripted steps stand in for guest code: a call starts at the entry, leaves for the scripted host
 * at a supervisor call, and goes on at the next address or the answer's resume address until it
 * reaches the return address. The script, host answers and error text belong to the fixture, so
 * later calls in one test reuse what earlier ones set up unless it is overwritten.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "process_test_support.h"

namespace process_test {
namespace {

using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::kHostActionExitThread;
using TavroNativeGame::kHostActionWait;

// Kept apart from kCodeBase, where the primary starts, so a step scripted for the callee is not
// picked up by a guest thread.
constexpr std::uint32_t kEntry = kCodeBase + 0x400;
// Goes into r14 and ends the call once r15 reaches it; no step is scripted here.
constexpr std::uint32_t kReturn = 0x60000000;
// Far above what these scripts use, so tests that pass it fail on the transition limit or an
// answer, not on blocks.
constexpr std::uint32_t kCallBudget = 1000000;

class FunctionCalls : public ProcessFixture {
protected:
    // Clears the shared error first, so a text seen afterwards comes from this call. The limit
    // counts host transitions.
    bool Call(std::vector<std::uint32_t> args, std::uint32_t limit, std::uint32_t* result = nullptr) {
        error.clear();
        return process.InvokeFunctionWithResult(kEntry, args, kReturn, result, &error, kCallBudget, limit);
    }
    std::string error;
};

// The entry has a working step, so an empty visit list proves the refusal came first, and the
// result keeps its 0xDEAD marker.
TEST_F(FunctionCalls, FiveArgumentsAreRefusedBeforeAnythingRuns) {
    script.steps[kEntry] = Jump(kReturn);
    std::uint32_t result = 0xDEAD;
    EXPECT_FALSE(Call({1, 2, 3, 4, 5}, 8, &result));
    EXPECT_EQ(error, "native A32 function accepts at most four arguments");
    EXPECT_EQ(result, 0xDEADu);
    EXPECT_TRUE(script.visited.empty());
}

// Arguments fill r0 to r3 and the result is r0 at the return address. The callee leaves r0 alone,
// so 7 comes back.
TEST_F(FunctionCalls, ImmediateReturnGivesTheFirstArgumentBack) {
    std::vector<GuestState> seen;
    script.steps[kEntry] = Jump(kReturn);
    // Set after the Jump assignment, which replaces the whole step and would drop the effect. It
    // stores a copy because the state goes on changing.
    script.steps[kEntry].effect = [&](GuestState& state) { seen.push_back(state); };
    std::uint32_t result = 0;
    ASSERT_TRUE(Call({7, 8, 9, 10}, 1, &result)) << error;
    EXPECT_EQ(result, 7u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].r[3], 10u);
    EXPECT_EQ(seen[0].r[14], kReturn);
    // The callee inherits the primary's stack, thread pointer and status words; unset argument
    // registers keep the copied values.
    const GuestState& primary = process.PrimaryThreadState();
    EXPECT_EQ(seen[0].r[13], primary.r[13]);
    EXPECT_EQ(seen[0].thread_pointer, primary.thread_pointer);
    EXPECT_EQ(seen[0].fpscr, primary.fpscr);
    ASSERT_TRUE(Call({}, 1, &result));
    EXPECT_EQ(result, primary.r[0]);
}

// The limit covers the piece up to the supervisor call and the piece after it: 2 is enough, while
// 1 is used up before the callee can return.
TEST_F(FunctionCalls, SupervisorCallUsesATransition) {
    script.steps[kEntry] = Svc(0x0A);
    script.steps[kEntry + 4] = Jump(kReturn);
    host.handlers[0x0A] = [](GuestState& state, NativeA32HostContext&) {
        state.r[0] = 99;
        return Answer(kHostActionContinue);
    };
    std::uint32_t result = 0;
    ASSERT_TRUE(Call({1}, 2, &result)) << error;
    EXPECT_EQ(result, 99u);
    EXPECT_FALSE(Call({1}, 1, &result));
    EXPECT_EQ(error, "native A32 function exceeded host-transition limit");
}

// Nothing is scripted at kEntry + 4, so falling back to the following address would fail the call.
TEST_F(FunctionCalls, ResumeAddressOfTheAnswerIsFollowed) {
    script.steps[kEntry] = Svc(0x0A);
    script.steps[kEntry + 0x20] = Jump(kReturn);
    AnswerSvc(0x0A, Answer(kHostActionContinue, kEntry + 0x20));
    ASSERT_TRUE(Call({}, 4)) << error;
    EXPECT_EQ(script.visited, (std::vector<std::uint32_t>{kEntry, kEntry + 0x20}));
}

// The message is built from the entry, then the call number and action or the exit details, all in
// decimal: detail 0x10 prints as 16. host_error appears when there is a text.
TEST_F(FunctionCalls, RefusedAnswersAndExitsNameTheirCause) {
    // The answer matters for supervisor calls; the memory fault row leaves it empty because the
    // host is not asked.
    struct Case {
        Step step;
        NativeA32HostResult answer;
        std::string error;
    };
    const std::string entry = "entry=" + std::to_string(kEntry);
    const Case cases[] = {
        {Svc(0x05), Answer(kHostActionExitThread), entry + " svc=5 host_action=2"},
        {Svc(0x05), Answer(3, std::nullopt, "bad handle"), entry + " svc=5 host_action=3 host_error=bad handle"},
        {MemoryFault(0x10), {}, entry + " exit_kind=4 exit_pc=" + std::to_string(kEntry) + " detail=16"},
    };
    // One process serves all rows, so this also shows that a failed call does not block the next
    // one.
    for (const Case& c : cases) {
        script.steps[kEntry] = c.step;
        AnswerSvc(0x05, c.answer);
        EXPECT_FALSE(Call({}, 4));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(FunctionCalls, EntryAndLimitChecks) {
    EXPECT_FALSE(process.InvokeFunction(0x70000000, {}, kReturn, &error, kCallBudget, 4));
    EXPECT_EQ(error, "native A32 function entry is not executable");
    EXPECT_FALSE(process.InvokeFunction(kEntry, {}, kReturn, &error, 0, 4));
    EXPECT_EQ(error, "native A32 function limits must be nonzero");
    EXPECT_FALSE(process.InvokeFunction(kEntry, {}, kReturn, &error, kCallBudget, 0));
    EXPECT_EQ(error, "native A32 function limits must be nonzero");
    EXPECT_TRUE(script.visited.empty());
}

// A called function has no scheduler to park it, so a wait must be completed by the host at once.
// If it cannot be, the call fails and the wait is withdrawn from the host.
TEST_F(FunctionCalls, WaitsCompleteSynchronouslyOrAreWithdrawn) {
    script.steps[kEntry] = Svc(0x0A);
    script.steps[kEntry + 4] = Jump(kReturn);
    AnswerSvc(0x0A, Answer(kHostActionWait));
    host.complete_waits = true;
    ASSERT_TRUE(Call({}, 4)) << error;
    EXPECT_TRUE(host.abandoned.empty());

    host.complete_waits = false;
    host.wait_error = "event is not signalled";
    EXPECT_FALSE(Call({}, 4));
    EXPECT_EQ(error, "entry=" + std::to_string(kEntry) + " svc=10 host_action=1 host_error=event is not signalled");
    ASSERT_EQ(host.abandoned.size(), 1u);
    EXPECT_EQ(host.abandoned[0].svc, 0x0Au);
    EXPECT_EQ(host.abandoned[0].thread, process.CurrentThreadId());

    // The answer's own text wins over the wait's.
    AnswerSvc(0x0A, Answer(kHostActionWait, std::nullopt, "sleep refused"));
    // wait_error is still set, so two texts compete here. The failed wait is withdrawn again,
    // which makes two.
    EXPECT_FALSE(Call({}, 4));
    EXPECT_EQ(error, "entry=" + std::to_string(kEntry) + " svc=10 host_action=1 host_error=sleep refused");
    EXPECT_EQ(host.abandoned.size(), 2u);
}

// The call works on the state handed in and must leave both threads' registers, their statuses and
// the current thread as they were.
TEST_F(FunctionCalls, GuestThreadsAreUndisturbed) {
    AddThread(kCodeBase + 0x100, kPrimaryPriority + 0x10);
    script.steps[kCodeBase] = Wait();
    process.Run(kCallBudget, 1);  // the primary waits, the round ends on the worker
    ASSERT_EQ(process.CurrentThreadId(), 1u);
    // These are copies, not references; a reference would change along with the thread and hide a
    // disturbance.
    const GuestState primary = process.PrimaryThreadState();
    const GuestState worker = *process.ThreadState(1);
    const std::uint8_t primary_status = process.PrimaryThreadStatus();
    const std::uint8_t worker_status = process.ThreadStatus(1);
    const std::uint32_t current = process.CurrentThreadId();

    script.steps[kEntry] = Svc(0x0A);
    script.steps[kEntry + 4] = Jump(kReturn);
    host.handlers[0x0A] = [](GuestState& state, NativeA32HostContext&) {
        state.r[4] = 0x4444;
        return Answer(kHostActionContinue);
    };
    // Doubles as input and output: it starts as the primary's registers and ends with the
    // callee's, including r15 at the return address.
    GuestState callee = primary;
    ASSERT_TRUE(process.InvokeFunctionWithState(kEntry, callee, kReturn, &error, kCallBudget, 4)) << error;
    EXPECT_EQ(callee.r[4], 0x4444u);
    EXPECT_EQ(callee.r[15], kReturn);
    EXPECT_EQ(std::memcmp(&process.PrimaryThreadState(), &primary, GuestState::kHashedBytes), 0);
    EXPECT_EQ(std::memcmp(process.ThreadState(1), &worker, GuestState::kHashedBytes), 0);
    EXPECT_EQ(process.PrimaryThreadStatus(), primary_status);
    EXPECT_EQ(process.ThreadStatus(1), worker_status);
    EXPECT_EQ(process.CurrentThreadId(), current);
    // The host sees the current thread, here the worker, as caller even though the registers came
    // from the primary.
    EXPECT_EQ(host.calls.back().thread, current);
}

// A host call of a secondary thread calls a guest function in the middle of a run.
TEST_F(FunctionCalls, CallFromInsideARunSeesTheRunningThreadAsCaller) {
    // A lower number is more urgent, so the worker runs before the primary.
    const std::uint32_t worker = AddThread(kCodeBase + 0x100, kPrimaryPriority - 1);
    std::vector<std::uint32_t> callers;
    std::uint32_t inner_result = 0;
    // Re-enters the process while Run is active. The 5 passed in becomes 6 in the 0x0D handler,
    // returns as inner_result and lands in the worker's own r0.
    host.handlers[0x0C] = [&](GuestState& state, NativeA32HostContext& context) {
        callers.push_back(context.thread);
        const std::uint32_t args[] = {5};
        EXPECT_TRUE(context.process->InvokeFunctionWithResult(kEntry, args, kReturn, &inner_result, &error, kCallBudget, 4))
            << error;
        state.r[0] = inner_result;
        return Answer(kHostActionWait);
    };
    host.handlers[0x0D] = [&](GuestState& state, NativeA32HostContext& context) {
        callers.push_back(context.thread);
        state.r[0] += 1;
        return Answer(kHostActionContinue);
    };
    script.steps[kCodeBase + 0x100] = Svc(0x0C);
    script.steps[kEntry] = Svc(0x0D);
    script.steps[kEntry + 4] = Jump(kReturn);
    script.steps[kCodeBase] = Wait();
    process.Run(kCallBudget, 1024);
    EXPECT_EQ(callers, (std::vector<std::uint32_t>{worker, worker}));
    EXPECT_EQ(inner_result, 6u);
    EXPECT_EQ(process.ThreadState(worker)->r[0], 6u);
    // The worker stops just after its own supervisor call, so the nested call's r15 did not leak
    // into it.
    EXPECT_EQ(process.ThreadState(worker)->r[15], kCodeBase + 0x104);
    EXPECT_EQ(process.ThreadStatus(worker), Status(TavroNativeGame::NativeA32ThreadStatus::kWaiting));
}

// The budget applies to each transition, not the whole call. With 1 block, the first piece stops
// at kEntry + 4 and the second reaches the return address with nothing left, which still counts as
// returning. A limit of 1 ends after the first piece.
TEST_F(FunctionCalls, BudgetSplitsStepsAndReturningAtTheBudgetEdgeSucceeds) {
    script.steps[kEntry] = Jump(kEntry + 4);
    script.steps[kEntry + 4] = Jump(kReturn);
    ASSERT_TRUE(process.InvokeFunction(kEntry, {}, kReturn, &error, 1, 4)) << error;
    EXPECT_EQ(script.visited, (std::vector<std::uint32_t>{kEntry, kEntry + 4}));
    EXPECT_FALSE(process.InvokeFunction(kEntry, {}, kReturn, &error, 1, 1));
    EXPECT_EQ(error, "native A32 function exceeded host-transition limit");
}

// Raises a supervisor call without running guest code. A resume address goes straight into r15; an
// uncompleted wait fails and is withdrawn, and its message has no entry part.
TEST_F(FunctionCalls, SingleSupervisorCall) {
    GuestState state = process.PrimaryThreadState();
    AnswerSvc(0x0B, Answer(kHostActionContinue, 0x00100040));
    ASSERT_TRUE(process.InvokeSvcWithState(0x0B, state, &error)) << error;
    EXPECT_EQ(state.r[15], 0x00100040u);
    AnswerSvc(0x0B, Answer(kHostActionWait));
    EXPECT_FALSE(process.InvokeSvcWithState(0x0B, state, &error));
    EXPECT_EQ(error, "svc=11 host_action=1");
    EXPECT_EQ(host.abandoned.size(), 1u);
}

}  // namespace
}  // namespace process_test
