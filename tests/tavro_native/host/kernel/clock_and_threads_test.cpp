/*
 * Exercises the host's tick clock and thread calls by issuing supervisor calls and checking the
 * event, registers and thread status each one leaves. Time moves here through AdvanceSystemTicks,
 * which makes wake ticks and audio frame counts exact. A sleep gets to the host in two ways:
 * SleepNs issues the call directly for a thread id and leaves that thread's status alone, while a
 * SleepFor step runs as guest code and really parks its thread. Tests that expect a thread to
 * resume therefore need scripted steps, and must run the guest before they advance the clock.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tavro_native/host/host_test_support.h"

namespace host_test {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Call 0x0A takes its 64-bit duration in two registers, low word in r0 and high word in r1, so
// both have to be loaded. The lambda captures by value because it runs later, when the guest
// thread reaches the step.
Step SleepFor(std::uint64_t nanoseconds) {
    return {0x0A, [=](GuestState& s) {
                s.r[0] = static_cast<std::uint32_t>(nanoseconds);
                s.r[1] = static_cast<std::uint32_t>(nanoseconds >> 32);
            }};
}

class ClockFixture : public HostFixture {
protected:
    // This override hides the base SetUp, so it has to call it. The primary thread starts at
    // kCodeBase and parks in Sleep(), which lets RunUntilWait come to rest once the other threads
    // block too.
    void SetUp() override {
        HostFixture::SetUp();
        Script(kCodeBase, {Sleep()});
    }

    Outcome SleepNs(std::int64_t nanoseconds, std::uint32_t thread = 0) {
        // The cast keeps the two's complement bits, so -1 arrives as 0xFFFFFFFF in both registers.
        const auto bits = static_cast<std::uint64_t>(nanoseconds);
        return Svc(0x0A, {static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)}, thread);
    }
};

TEST_F(ClockFixture, SleepTicksRoundUp) {
    struct Case {
        std::int64_t nanoseconds;
        std::uint64_t ticks;
    };
    // Expected ticks are ceil(ns * 0.268111856), one second being 268111856 ticks. 3 ns is 0.80
    // and gives 1, 4 ns is 1.07 and gives 2, and one nanosecond past two seconds adds a whole tick
    // to 536223712.
    const Case cases[] = {
        {1, 1}, {3, 1}, {4, 2}, {1000000000, 268111856}, {1500000000, 402167784}, {2000000001, 536223713},
    };
    for (const Case& c : cases) {
        const Outcome outcome = SleepNs(c.nanoseconds);
        EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionWait) << c.nanoseconds;
        // The clock stays at 0 throughout the loop, so the wake tick equals the length in ticks.
        EXPECT_EQ(LastEvent().name, "SleepThread:nanoseconds=" + std::to_string(c.nanoseconds) +
                                        ":ticks=" + std::to_string(c.ticks) + ":wake=" + std::to_string(c.ticks));
        EXPECT_EQ(LastEvent().detail, static_cast<std::uint32_t>(c.ticks));
        ASSERT_EQ(host->PendingSleepCount(), 1u);  // the previous sleep of the thread is replaced
        EXPECT_EQ(host->NextSleepWakeTick(), c.ticks);
        EXPECT_EQ(outcome.state.r[0], static_cast<std::uint32_t>(c.nanoseconds));  // registers untouched
    }
}

TEST_F(ClockFixture, ShortSleepsYieldAndInfiniteSleepRegistersNothing) {
    for (const std::int64_t n : {std::int64_t{0}, std::int64_t{-5}}) {
        EXPECT_EQ(SleepNs(n).result.action, TavroNativeGame::kHostActionContinue);
        EXPECT_EQ(LastEvent().name, "SleepThread:yield=" + std::to_string(n));
    }
    // Of the values tried, only -1 means for ever: the thread waits, but no wake tick is recorded,
    // so advancing the clock has nothing to wake.
    EXPECT_EQ(SleepNs(-1).result.action, TavroNativeGame::kHostActionWait);
    EXPECT_EQ(host->PendingSleepCount(), 0u);
    EXPECT_FALSE(host->NextSleepWakeTick().has_value());
}

TEST_F(ClockFixture, TicksAndWakeTicksSaturate) {
    host->AdvanceSystemTicks(kMax - 10);
    // One second more would wrap past the 64-bit end to a small tick that is already due, so the
    // sum stops at kMax.
    SleepNs(1000000000);
    EXPECT_EQ(host->NextSleepWakeTick(), kMax);
    // Only 10 ticks are left; without the cap the clock would wrap round to 89.
    host->AdvanceSystemTicks(100);
    EXPECT_EQ(host->SystemTicks(), kMax);
    const Outcome tick = Svc(0x28, {});
    EXPECT_EQ(tick.state.r[0], 0xFFFFFFFFu);
    EXPECT_EQ(tick.state.r[1], 0xFFFFFFFFu);
}

TEST_F(ClockFixture, SleepingThreadsWakeAtTheirTickInListOrder) {
    Script(kThreadA, {SleepFor(1000000000), Sleep()});
    Script(kThreadB, {SleepFor(1000000000), Sleep()});
    const std::uint32_t a = AddThread(kThreadA, 0x20);
    const std::uint32_t b = AddThread(kThreadB, 0x21);
    RunUntilWait();
    EXPECT_EQ(host->NextSleepWakeTick(), 268111856u);
    // One tick short of the wake tick, so the sleepers stay parked. The single tick that follows
    // makes clock and wake tick equal, which already counts as due.
    host->AdvanceSystemTicks(268111855);
    EXPECT_EQ(process->ThreadStatus(a), kWaiting);
    host->AdvanceSystemTicks(1);
    EXPECT_EQ(process->ThreadStatus(a), kReady);
    EXPECT_EQ(process->ThreadStatus(b), kReady);
    EXPECT_EQ(host->PendingSleepCount(), 0u);
    RunUntilWait();
    // One visit is the sleep step and the other the step after it: a resumed thread goes on
    // instead of repeating its call.
    EXPECT_EQ(Visits(a).size(), 2u);
    EXPECT_EQ(Visits(b).size(), 2u);
}

TEST_F(ClockFixture, AdvanceByZeroWakesDueSleepers) {
    Script(kThreadA, {SleepFor(1), Sleep()});
    const std::uint32_t a = AddThread(kThreadA, 0x20);
    host->AdvanceSystemTicks(5);
    RunUntilWait();
    // 1 ns rounds up to one tick, counted from the clock's present 5.
    EXPECT_EQ(host->NextSleepWakeTick(), 6u);
    host->AdvanceSystemTicks(1);
    EXPECT_EQ(process->ThreadStatus(a), kReady);
    host->AdvanceSystemTicks(0);  // nothing left to wake
    EXPECT_EQ(host->SystemTicks(), 6u);
}

TEST_F(ClockFixture, NextWakeTickIsTheSmallest) {
    const std::uint32_t a = AddThread(kThreadA, 0x20);
    const std::uint32_t b = AddThread(kThreadB, 0x20);
    // The longer sleep is registered first, 1073 ticks against 537, so reporting the first entry
    // instead of the smallest would fail. Neither thread has run, so both are still ready when
    // their sleeps fall due.
    SleepNs(4000, a);
    SleepNs(2000, b);
    EXPECT_EQ(host->NextSleepWakeTick(), 537u);  // ceil(2000 * 0.268111856)
    // A sleeper whose thread is not waiting is dropped without a resume.
    host->AdvanceSystemTicks(2000);
    EXPECT_EQ(host->PendingSleepCount(), 0u);
    EXPECT_EQ(process->ThreadStatus(a), kReady);
}

TEST_F(ClockFixture, DspFramesFallDuePerPeriod) {
    const std::uint64_t period = TavroNativeGame::kCtrDspAudioFramePeriod;
    host->SetDspAudioFrames({true, 1000, 0});
    host->AdvanceSystemTicks(999);
    EXPECT_EQ(host->DspAudioFrames().pending_frames, 0u);
    // Frames fall due at tick 1000 and at one, two and three periods after it, which makes four.
    // The half period left over counts for nothing yet.
    host->AdvanceSystemTicks(1 + 3 * period + period / 2);  // 3.5 periods past the scheduled tick
    EXPECT_EQ(host->DspAudioFrames().pending_frames, 4u);
    EXPECT_EQ(host->DspAudioFrames().next_frame_tick, 1000 + 4 * period);

    host->SetDspAudioFrames({false, 1000, 0});
    host->AdvanceSystemTicks(10 * period);
    EXPECT_EQ(host->DspAudioFrames().pending_frames, 0u);
    // The schedule now lies more than 14 periods behind the clock, but the counter has room for
    // one more frame and stops at 0xFFFFFFFF instead of wrapping.
    host->SetDspAudioFrames({true, 1, 0xFFFFFFFE});
    host->AdvanceSystemTicks(period);
    EXPECT_EQ(host->DspAudioFrames().pending_frames, 0xFFFFFFFFu);
}

TEST_F(ClockFixture, NextDspFrameSaturatesAtTheClocksEnd) {
    host->SetDspAudioFrames({true, kMax - 10, 0});
    host->AdvanceSystemTicks(kMax);
    EXPECT_EQ(host->DspAudioFrames().pending_frames, 1u);
    // The next tick is capped at kMax, where the clock also stands. It must not count as another
    // due frame, since no later tick exists that could end the catching up.
    EXPECT_EQ(host->DspAudioFrames().next_frame_tick, kMax);
}

TEST_F(ClockFixture, CreateThreadMakesAReadyGuestThread) {
    // The registers carry priority, entry point, argument, stack top and processor. The stack top
    // is rounded down from 0x4004 to 0x4000, and 0xFFFFFFFE is accepted as a processor.
    const Outcome outcome = Svc(0x08, {0x20, kThreadA, 0x77, kStackBase + 0x4004, 0xFFFFFFFE});
    ASSERT_EQ(outcome.result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(outcome.state.r[0], 0u);
    EXPECT_EQ(LastEvent().detail, 1u);
    EXPECT_TRUE(host->IsHandleType(outcome.state.r[1], "thread"));
    EXPECT_EQ(host->LookupHandle(outcome.state.r[1])->object->thread_id, 1u);
    EXPECT_EQ(host->Config().current_values[TavroNativeGame::kResourceThread], 1);
    const GuestState& state = *process->ThreadState(1);
    EXPECT_EQ(state.r[0], 0x77u);
    EXPECT_EQ(state.r[13], kStackBase + 0x4000);
    EXPECT_EQ(state.r[15], kThreadA);
    // 0x10 is ARM user mode with the Thumb bit clear, so the thread starts in ARM state.
    EXPECT_EQ(state.cpsr, 0x10u);
    EXPECT_EQ(state.fpscr, 0x03C00000u);
    EXPECT_EQ(process->ThreadPriority(1), 0x20u);
    EXPECT_EQ(process->ThreadStatus(1), kReady);
}

TEST_F(ClockFixture, CreateThreadRefusals) {
    struct Case {
        std::uint32_t priority, entry, processor;
        std::uint32_t detail;
    };
    const Case cases[] = {
        {64, kThreadA, 0, 0},          // priority above 63
        {0x17, kThreadA, 0, 0},        // below the priority limit (0x18)
        {0x20, kThreadA, 4, 0},        // no processor 4
        {0x20, kDataBase, 0, 1},       // the process refuses a non-executable entry
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        const Outcome outcome = Svc(0x08, {c.priority, c.entry, 0, kStackBase + 0x4000, c.processor});
        EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionFault) << c.priority << " " << c.processor;
        EXPECT_EQ(LastEvent().detail, c.detail);
    }
    // The same arguments are accepted in the next test, so the fault here comes from the 32
    // threads already counted.
    NativeA32CtrHostConfig config = DefaultConfig();
    config.current_values[TavroNativeGame::kResourceThread] = 32;
    Start(std::move(config));
    EXPECT_EQ(Svc(0x08, {0x20, kThreadA, 0, kStackBase + 0x4000, 0}).result.action,
              TavroNativeGame::kHostActionFault);
    testing::internal::GetCapturedStderr();
}

TEST_F(ClockFixture, ExitThreadAndCurrentThreadHandle) {
    Svc(0x08, {0x20, kThreadA, 0, kStackBase + 0x4000, 0});
    const Outcome exit = Svc(0x09, {}, 1);
    EXPECT_EQ(exit.result.action, TavroNativeGame::kHostActionExitThread);
    EXPECT_EQ(host->Config().current_values[TavroNativeGame::kResourceThread], 0);
    // A repeated exit must not give the thread back twice: the count stays 0 instead of falling to
    // -1.
    Svc(0x09, {}, 1);
    EXPECT_EQ(host->Config().current_values[TavroNativeGame::kResourceThread], 0);

    // 0xFFFF8000 stands for the calling thread, so the new handle leads to thread 1. This call
    // does not take the neighbouring value 0xFFFF8001.
    const Outcome duplicate = Svc(0x27, {0, 0xFFFF8000}, 1);
    EXPECT_EQ(duplicate.result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(host->LookupHandle(duplicate.state.r[1])->object->thread_id, 1u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Svc(0x27, {0, 0xFFFF8001}).result.action, TavroNativeGame::kHostActionFault);
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace host_test
