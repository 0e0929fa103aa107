/*
 * Covers kernel object handles and the waits on them: how handles are numbered, shared and closed,
 * and which thread a signal wakes. A test writes handles to guest memory, lets scripted threads
 * block on them with WaitOn, then signals from outside with Svc and looks at thread status,
 * registers and the object's available_count. The host's waiter list and the process's thread
 * states are separate, and several tests drive them apart on purpose. In a completed wait r0 holds
 * the result and r1 the index of the object that satisfied it.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_native/host/host_test_support.h"

namespace host_test {
namespace {

// The arrays are 0x100 bytes apart, exactly 64 handles of four bytes. A 65th entry in the first
// lands on the first word of the second.
constexpr std::uint32_t kArrayA = kDataBase + 0x100;
constexpr std::uint32_t kArrayB = kDataBase + 0x200;

Step WaitOn(std::uint32_t array, std::uint32_t count, bool all) {
    return {0x25, [=](GuestState& s) {
                s.r[0] = 0xFFFFFFFF;  // time-out -1: for ever
                s.r[1] = array;
                s.r[2] = count;
                s.r[3] = all ? 1 : 0;
                // The 64-bit time-out is split between r0 and r4, so both halves must be all ones
                // for -1.
                s.r[4] = 0xFFFFFFFF;
            }};
}

class WaitFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Parks the primary thread, so that a run ends once the scripted threads are blocked as
        // well. A test that needs it elsewhere writes its own steps over these.
        Script(kCodeBase, {Sleep()});
    }

    // Reset type 0 makes a one-shot event, whose signal is used up by the wait it satisfies; type
    // 1 makes a sticky one that stays signalled. The new event starts unsignalled.
    std::uint32_t Event(std::uint32_t reset_type) {
        const Outcome outcome = Svc(0x17, {0, reset_type});
        EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionContinue);
        return outcome.state.r[1];
    }

    // The handle must be open: LookupHandle gives null for a closed one, and the result is
    // dereferenced directly.
    const TavroNativeGame::NativeA32CtrKernelObject& Object(std::uint32_t handle) {
        return *host->LookupHandle(handle)->object;
    }

    // Two threads, each waiting on its own handle array; everyone waits afterwards.
    std::pair<std::uint32_t, std::uint32_t> TwoWaiters(std::uint32_t priority_a, std::uint32_t priority_b,
                                                       std::uint32_t count = 1, bool all = false) {
        // The caller has to fill kArrayA and kArrayB first, because the threads read their handles
        // from there as soon as they run. Thread a is added before b, which settles who waits
        // first when their priorities are equal.
        Script(kThreadA, {WaitOn(kArrayA, count, all), Sleep()});
        Script(kThreadB, {WaitOn(kArrayB, count, all), Sleep()});
        const std::uint32_t a = AddThread(kThreadA, priority_a);
        const std::uint32_t b = AddThread(kThreadB, priority_b);
        EXPECT_EQ(RunUntilWait().status, TavroNativeGame::kRunWaiting);
        EXPECT_EQ(process->ThreadStatus(a), kWaiting);
        EXPECT_EQ(process->ThreadStatus(b), kWaiting);
        return {a, b};
    }
};

TEST_F(WaitFixture, HandleValuesCountSlotsAndGenerations) {
    // A handle is (generation << 15) | slot, and both parts go up with each new one: generation 0
    // slot 1 is 0x00000001, generation 1 slot 2 is 0x00008002, generation 2 slot 3 is 0x00010003.
    EXPECT_EQ(Svc(0x21, {}).state.r[1], 0x00000001u);
    EXPECT_EQ(Svc(0x21, {}).state.r[1], 0x00008002u);
    EXPECT_EQ(Svc(0x38, {0, 0xFFFF8001}).state.r[1], 0x00010003u);
    // Three handles exist already, so the 32764 made here bring the total to 32767 and use the
    // last slot number.
    for (std::uint32_t i = 3; i < 32767; ++i) {
        host->CreateHandle("event:test");
    }
    // Slot 32767 carries generation 32767; the next generation starts again at 1.
    EXPECT_EQ(host->Handles().back().value, (32766u << 15) | 32767u);
    // The slot starts over at 1 while the generation keeps rising, so the value differs from the
    // very first handle's.
    EXPECT_EQ(host->CreateHandle("event:test"), (32767u << 15) | 1u);
    EXPECT_EQ(host->CreateHandle("event:test"), (32768u << 15) | 2u);
}

TEST_F(WaitFixture, CloseHandleKeepsTheObjectForOtherHolders) {
    const std::uint32_t first = Event(1);
    // Passing the object itself makes a second handle to the same event, not a new event. Closing
    // the first handle only drops that handle; closing it again faults, as its value no longer
    // resolves.
    const std::uint32_t second = host->CreateHandle(host->LookupHandle(first)->object);
    EXPECT_EQ(Svc(0x23, {first}).result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(host->LookupHandle(first), nullptr);
    EXPECT_TRUE(host->IsHandleType(second, "event:guest"));
    EXPECT_EQ(Svc(0x23, {first}).result.action, TavroNativeGame::kHostActionFault);
}

TEST_F(WaitFixture, MutexIsRecursiveForItsOwnerOnly) {
    const std::uint32_t handle = host->CreateHandle("mutex:apt");
    // Object returns a const reference, but AcquireKernelObject changes the mutex, hence the cast.
    // Being a reference, it also shows what the later release calls do.
    auto& mutex = const_cast<TavroNativeGame::NativeA32CtrKernelObject&>(Object(handle));
    EXPECT_EQ(mutex.available_count, 1);
    EXPECT_TRUE(host->IsKernelObjectReady(mutex, 2, *process));
    NativeA32CtrHostServices::AcquireKernelObject(mutex, 1);
    EXPECT_TRUE(host->IsKernelObjectReady(mutex, 1, *process));
    EXPECT_FALSE(host->IsKernelObjectReady(mutex, 2, *process));
    NativeA32CtrHostServices::AcquireKernelObject(mutex, 1);
    EXPECT_EQ(mutex.recursion_count, 2u);
    // Thread 1 holds the mutex twice at this point. A release by thread 2 faults and changes
    // nothing, the owner's first release leaves it owned, the second frees it, and a third faults
    // because nobody owns it.
    EXPECT_EQ(Svc(0x14, {handle}, 2).result.action, TavroNativeGame::kHostActionFault);
    EXPECT_EQ(Svc(0x14, {handle}, 1).result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(mutex.owner_thread_id, 1u);
    EXPECT_EQ(Svc(0x14, {handle}, 1).result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_FALSE(mutex.owner_thread_id.has_value());
    EXPECT_EQ(mutex.available_count, 1);
    EXPECT_EQ(Svc(0x14, {handle}, 1).result.action, TavroNativeGame::kHostActionFault);
}

TEST_F(WaitFixture, OneShotEventWakesOneWaiterPerSignal) {
    const std::uint32_t event = Event(0);
    WriteWords(kArrayA, {event});
    WriteWords(kArrayB, {event});
    const auto [a, b] = TwoWaiters(0x20, 0x20);
    EXPECT_EQ(host->SynchronizationWaiters().size(), 2u);

    ASSERT_EQ(Svc(0x18, {event}).result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(process->ThreadStatus(a), kReady);  // equal priority: the earlier waiter
    EXPECT_EQ(process->ThreadStatus(b), kWaiting);
    // The waking thread took the signal, so nothing is left for b until the event is signalled
    // again.
    EXPECT_EQ(Object(event).available_count, 0);
    EXPECT_EQ(process->ThreadState(a)->r[0], 0u);
    EXPECT_EQ(process->ThreadState(a)->r[1], 0u);

    Svc(0x18, {event});
    EXPECT_EQ(process->ThreadStatus(b), kReady);
    EXPECT_EQ(Object(event).available_count, 0);
    RunUntilWait();
    // Steps lie four bytes apart. One visit to each address shows that the woken thread went on to
    // its next step without issuing the wait a second time.
    EXPECT_EQ(Visits(a), (std::vector<std::uint32_t>{kThreadA, kThreadA + 4}));
    EXPECT_EQ(Visits(b), (std::vector<std::uint32_t>{kThreadB, kThreadB + 4}));
}

TEST_F(WaitFixture, WaiterWhoseThreadNoLongerExistsStillAcquiresAndGoes) {
    const std::uint32_t event = Event(0);
    WriteWords(kArrayA, {event});
    // The process state has to be captured before the thread is added, so that restoring it later
    // removes the thread while the host still lists its wait.
    const nlohmann::json without_thread = process->CaptureState();
    Script(kThreadA, {WaitOn(kArrayA, 1, false), Sleep()});
    AddThread(kThreadA, 0x20);
    ASSERT_EQ(RunUntilWait().status, TavroNativeGame::kRunWaiting);
    ASSERT_EQ(host->SynchronizationWaiters().size(), 1u);
    std::string error;
    ASSERT_TRUE(process->RestoreState(without_thread, &error)) << error;  // the waiting thread is gone

    // The capture leaves out the wait of the missing thread, though the live list keeps it until
    // the signal below. That is why the captured state can be restored against a process without
    // this thread.
    const nlohmann::json captured = host->CaptureState();
    EXPECT_TRUE(captured["synchronization_waiters"].empty());
    Svc(0x18, {event});
    EXPECT_TRUE(host->SynchronizationWaiters().empty());
    EXPECT_EQ(Object(event).available_count, 0);  // the one-shot signal went to the removed waiter
    EXPECT_TRUE(host->RestoreState(captured, *process, &error)) << error;
}

TEST_F(WaitFixture, StickyEventWakesEveryWaiter) {
    const std::uint32_t event = Event(1);
    WriteWords(kArrayA, {event});
    WriteWords(kArrayB, {event});
    const auto [a, b] = TwoWaiters(0x20, 0x21);
    Svc(0x18, {event});
    EXPECT_EQ(process->ThreadStatus(a), kReady);
    EXPECT_EQ(process->ThreadStatus(b), kReady);
    // The signal survives both wake-ups, so a later wait on this event would also succeed at once.
    EXPECT_EQ(Object(event).available_count, 1);
    EXPECT_TRUE(host->SynchronizationWaiters().empty());
}

TEST_F(WaitFixture, LowerPriorityValueWakesFirst) {
    const std::uint32_t event = Event(0);
    WriteWords(kArrayA, {event});
    WriteWords(kArrayB, {event});
    const auto [a, b] = TwoWaiters(0x30, 0x20);  // b waits later but is more urgent
    Svc(0x18, {event});
    EXPECT_EQ(process->ThreadStatus(a), kWaiting);
    EXPECT_EQ(process->ThreadStatus(b), kReady);
}

TEST_F(WaitFixture, WaitAllNeedsEveryObjectAndWaitAnyReportsTheIndex) {
    const std::uint32_t first = Event(0);
    const std::uint32_t second = Event(0);
    WriteWords(kArrayA, {first, second});
    WriteWords(kArrayB, {first, second});
    Script(kThreadA, {WaitOn(kArrayA, 2, true), Sleep()});
    Script(kThreadB, {WaitOn(kArrayB, 2, false), Sleep()});
    const std::uint32_t a = AddThread(kThreadA, 0x20);
    const std::uint32_t b = AddThread(kThreadB, 0x21);
    RunUntilWait();
    EXPECT_TRUE(HasEventStartingWith("WaitSynchronizationN:any:0x" + TavroNativeGame::LowerHex8(first) +
                                     "=event:guest,0x"));

    // Thread a comes first by priority but also needs the first event, so b takes the signal and
    // reports index 1, the place of the second event in its array.
    Svc(0x18, {second});  // only b can be satisfied
    EXPECT_EQ(process->ThreadStatus(a), kWaiting);
    EXPECT_EQ(process->ThreadStatus(b), kReady);
    EXPECT_EQ(process->ThreadState(b)->r[1], 1u);
    // The first event stays signalled, since an incomplete wait-all takes nothing. When the second
    // is signalled again, a gets both in one go and both counts drop to 0.
    Svc(0x18, {first});
    EXPECT_EQ(process->ThreadStatus(a), kWaiting);  // second was taken by b
    Svc(0x18, {second});
    EXPECT_EQ(process->ThreadStatus(a), kReady);
    EXPECT_EQ(Object(first).available_count, 0);
    EXPECT_EQ(Object(second).available_count, 0);
}

TEST_F(WaitFixture, ImmediateWaitsAndEventNames) {
    const std::uint32_t event = Event(1);
    Svc(0x18, {event});
    WriteWords(kArrayA, {event});
    Outcome outcome = Svc(0x25, {0xFFFFFFFF, kArrayA, 1, 0, 0xFFFFFFFF});
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(outcome.state.r[0], 0u);
    EXPECT_EQ(outcome.state.r[1], 0u);
    EXPECT_EQ(LastEvent().name, "WaitSynchronizationN:any:0x" + TavroNativeGame::LowerHex8(event) + "=event:guest");
    // The detail is the first handle of the array, here the only one.
    EXPECT_EQ(LastEvent().detail, event);

    // Empty lists: wait-all is satisfied at once, wait-any blocks for good.
    EXPECT_EQ(Svc(0x25, {0xFFFFFFFF, kArrayA, 0, 1, 0xFFFFFFFF}).result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(LastEvent().name, "WaitSynchronizationN:all");
    EXPECT_EQ(Svc(0x25, {0xFFFFFFFF, kArrayA, 0, 0, 0xFFFFFFFF}).result.action, TavroNativeGame::kHostActionWait);
}

TEST_F(WaitFixture, HandleArraysUpTo64) {
    std::vector<std::uint32_t> handles;
    // One handle more than a wait accepts, so the same array serves for both the limit and the
    // refusal.
    for (int i = 0; i < 65; ++i) {
        handles.push_back(host->CreateHandle("event:guest"));
        ASSERT_TRUE(Memory().Write32(kArrayA + 4 * i, handles.back()));
    }
    Outcome outcome = Svc(0x25, {0xFFFFFFFF, kArrayA, 64, 0, 0xFFFFFFFF});
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionWait);
    EXPECT_EQ(host->SynchronizationWaiters().back().objects.size(), 64u);
    // Looks for the 64th handle with its leading comma, which shows that a long list is not cut
    // short in the event name.
    EXPECT_NE(LastEvent().name.find(",0x" + TavroNativeGame::LowerHex8(handles[63]) + "=event:guest"),
              std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Svc(0x25, {0xFFFFFFFF, kArrayA, 65, 0, 0xFFFFFFFF}).result.action, TavroNativeGame::kHostActionFault);
    // Spoils the second entry with a value that is no open handle. One bad entry refuses the whole
    // wait, even though the first is good, and the event then names no handles but still gives the
    // first as its detail.
    ASSERT_TRUE(Memory().Write32(kArrayA + 4, 0xDEAD));
    EXPECT_EQ(Svc(0x25, {0xFFFFFFFF, kArrayA, 2, 0, 0xFFFFFFFF}).result.action, TavroNativeGame::kHostActionFault);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastEvent().name, "WaitSynchronizationN");
    EXPECT_EQ(LastEvent().detail, handles[0]);
}

TEST_F(WaitFixture, ZeroTimeOutPollsInsteadOfBlocking) {
    const std::uint32_t event = Event(0);
    WriteWords(kArrayA, {event});
    // Both halves of the time-out are 0, so the call returns the time-out result at once and
    // leaves no waiter behind that a later signal could go to.
    Outcome outcome = Svc(0x25, {0, kArrayA, 1, 0, 0});
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(outcome.state.r[0], TavroNativeGame::kCtrWaitTimeoutResult);
    EXPECT_TRUE(LastEvent().handled);
    EXPECT_TRUE(host->SynchronizationWaiters().empty());
    Svc(0x18, {event});
    outcome = Svc(0x25, {0, kArrayA, 1, 0, 0});
    EXPECT_EQ(outcome.state.r[0], 0u);
}

TEST_F(WaitFixture, AbandonedWaitNeitherWritesRegistersNorConsumesTheSignal) {
    const std::uint32_t event = Event(0);
    WriteWords(kArrayA, {event});
    Script(kThreadA, {WaitOn(kArrayA, 1, false), Sleep()});
    const std::uint32_t a = AddThread(kThreadA, 0x20);
    RunUntilWait();
    ASSERT_EQ(host->SynchronizationWaiters().size(), 1u);
    NativeA32HostContext context{process.get(), a};
    host->AbandonSynchronousWait(0x25, NativeA32HostResult{TavroNativeGame::kHostActionWait, {}, 0, {}}, context);
    // The second call finds nothing left to withdraw and must do no harm.
    host->AbandonSynchronousWait(0x25, NativeA32HostResult{TavroNativeGame::kHostActionWait, {}, 0, {}}, context);
    EXPECT_TRUE(host->SynchronizationWaiters().empty());
    // A marker value: a wake-up would overwrite r0 with the result 0. The signal also stays in the
    // event, so a later wait can still use it.
    process->ThreadState(a)->r[0] = 0xAAAA;
    Svc(0x18, {event});
    EXPECT_EQ(process->ThreadStatus(a), kWaiting);
    EXPECT_EQ(process->ThreadState(a)->r[0], 0xAAAAu);
    EXPECT_EQ(Object(event).available_count, 1);
}

TEST_F(WaitFixture, FailedGuestCallWithdrawsOnlyItsOwnWait) {
    const std::uint32_t parked = Event(0);
    const std::uint32_t called = Event(0);
    WriteWords(kArrayA, {parked});
    WriteWords(kArrayB, {called});
    // Replaces the steps from SetUp, because the primary thread itself has to be parked in a wait.
    Script(kCodeBase, {WaitOn(kArrayA, 1, false), Sleep()});
    RunUntilWait();
    ASSERT_EQ(process->ThreadStatus(0), kWaiting);

    // A host-initiated call on the primary's context blocks in a wait that cannot complete.
    constexpr std::uint32_t kFunction = kCodeBase + 0x400;
    Script(kFunction, {WaitOn(kArrayB, 1, false)});
    std::string error;
    // The called function's wait is registered for thread 0, just like the parked one. Withdrawing
    // by thread id alone would remove both and leave the primary thread parked for good.
    EXPECT_FALSE(process->InvokeFunction(kFunction, {}, kDataBase, &error, 100, 16));
    ASSERT_EQ(host->SynchronizationWaiters().size(), 1u);  // the parked wait stays

    // Marks r1 to tell the two signals apart: the one for the withdrawn wait must leave 0xCCCC,
    // while the one for the parked wait writes index 0.
    process->ThreadState(0)->r[1] = 0xCCCC;
    Svc(0x18, {called});
    EXPECT_EQ(Object(called).available_count, 1);
    EXPECT_EQ(process->ThreadState(0)->r[1], 0xCCCCu);
    EXPECT_EQ(process->ThreadStatus(0), kWaiting);
    Svc(0x18, {parked});
    EXPECT_EQ(process->ThreadStatus(0), kReady);
    EXPECT_EQ(process->ThreadState(0)->r[1], 0u);
}

TEST_F(WaitFixture, RegistrationOfAThreadThatIsNotWaitingIsNeverWoken) {
    const std::uint32_t event = Event(0);
    WriteWords(kArrayA, {event});
    const std::uint32_t a = AddThread(kThreadA, 0x20);  // ready, never ran
    // Issued directly, the call registers a waiter but leaves the thread ready. Unlike a waiter
    // whose thread is gone, this one is passed over: it stays listed, its registers are untouched
    // and the event keeps its signal.
    Svc(0x25, {0xFFFFFFFF, kArrayA, 1, 0, 0xFFFFFFFF}, a);
    process->ThreadState(a)->r[1] = 0xBBBB;
    Svc(0x18, {event});
    EXPECT_EQ(process->ThreadState(a)->r[1], 0xBBBBu);
    EXPECT_EQ(Object(event).available_count, 1);
    EXPECT_EQ(host->SynchronizationWaiters().size(), 1u);
}

TEST_F(WaitFixture, ExitingThreadWakesItsJoiner) {
    // The exit call needs no register set-up, hence the null function.
    Script(kThreadB, {{0x09, nullptr}});
    const std::uint32_t b = AddThread(kThreadB, 0x21);
    // The handle is tied to b's thread id, so b must be added before it. Being more urgent, a
    // still runs first although it is added last.
    const std::uint32_t thread_handle = host->CreateHandle("thread", b);
    WriteWords(kArrayA, {thread_handle});
    Script(kThreadA, {WaitOn(kArrayA, 1, false), Sleep()});
    const std::uint32_t a = AddThread(kThreadA, 0x20);  // more urgent: waits before b exits
    RunUntilWait();
    EXPECT_EQ(process->ThreadStatus(b), kExited);
    EXPECT_EQ(Visits(a), (std::vector<std::uint32_t>{kThreadA, kThreadA + 4}));
    EXPECT_TRUE(host->SynchronizationWaiters().empty());
}

}  // namespace
}  // namespace host_test
