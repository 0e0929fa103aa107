/*
 * Checks how the pacer holds frames to a target rate, first on simulated time and then on real
 * thread priorities. Waiting goes through a clock interface, and the driven clock moves its shared
 * time forward only as far as it is asked, which makes deadlines exact to the nanosecond. The
 * first wait only starts a deadline sequence; later waits sleep to a margin before the deadline
 * and spin the rest, or count a miss when the deadline has been reached. The last tests read nice
 * values from the kernel, because enabling the pacer also tries to raise the calling thread.
 */
#include "tavro_native/launcher/harness/native_refresh_pacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/process_identity.h"
#include "platform/thread_priority.h"
#include "tavro_test/child_process.h"

namespace TavroNativeGame {
namespace {

using std::chrono::nanoseconds;
using TimePoint = NativeRefreshPacerClock::TimePoint;

// Time that moves only when the pacer waits or the test moves it.
struct DrivenTime {
    TimePoint now = TimePoint(std::chrono::seconds(1000));
    nanoseconds sleep_overshoot{0};
    std::vector<TimePoint> sleeps;  // wake points asked for
    std::vector<TimePoint> spins;   // deadlines spun to
};

// The pacer owns the clock, so the clock shares its time with the test through a pointer. That way
// a test can still move time and read the recorded waits after handing the clock over.
class DrivenClock final : public NativeRefreshPacerClock {
public:
    explicit DrivenClock(std::shared_ptr<DrivenTime> time) : time_(std::move(time)) {}
    TimePoint Now() const override { return time_->now; }
    bool HighResolutionWaitAvailable() const override { return true; }
    void SleepUntil(TimePoint point) override {
        time_->sleeps.push_back(point);
        // A wake point already in the past must not turn time back, hence the maximum. The
        // overshoot imitates a system sleep that wakes late.
        time_->now = std::max(time_->now, point + time_->sleep_overshoot);
    }
    // Lands exactly on the deadline, or leaves time alone if it has passed, and returns the time
    // reached.
    TimePoint SpinUntil(TimePoint point) override {
        time_->spins.push_back(point);
        time_->now = std::max(time_->now, point);
        return time_->now;
    }

private:
    std::shared_ptr<DrivenTime> time_;
};

struct DrivenPacer {
    explicit DrivenPacer(std::uint32_t rate, bool allowed = true)
        : time(std::make_shared<DrivenTime>()), pacer(allowed, rate, std::make_unique<DrivenClock>(time)) {}
    // Must stay declared before the pacer: members are initialised in declaration order, and the
    // pacer's clock copies this pointer.
    std::shared_ptr<DrivenTime> time;
    NativeRealtimeRefreshPacer pacer;
};

std::int64_t Ns(TimePoint::duration duration) { return std::chrono::duration_cast<nanoseconds>(duration).count(); }

// 1e9 / 60 is 16,666,666 ns with a remainder of 40. Carrying the remainder gives 40, then 80, then
// 60 sixtieths of a nanosecond, so the second and third periods are one longer and the pattern
// repeats after three. Three periods make 50,000,000 ns, and twenty such groups make one second
// without drift.
TEST(NativeRealtimeRefreshPacer, SixtyHertzPeriodsSumToExactlyOneSecond) {
    DrivenPacer driven(60);
    const TimePoint start = driven.time->now;
    driven.pacer.WaitForNextRefresh();  // first wait: starts the sequence
    std::vector<std::int64_t> periods;
    TimePoint previous = start;
    for (int frame = 0; frame < 120; ++frame) {
        driven.pacer.WaitForNextRefresh();
        // One spin per held frame, and none from the wait that started the sequence. As an
        // assertion it also guards the back() calls below against an empty vector.
        ASSERT_EQ(driven.time->spins.size(), static_cast<std::size_t>(frame + 1));
        periods.push_back(Ns(driven.time->spins.back() - previous));
        previous = driven.time->spins.back();
    }
    EXPECT_EQ(periods[0], 16'666'666);
    EXPECT_EQ(periods[1], 16'666'667);
    EXPECT_EQ(periods[2], 16'666'667);
    EXPECT_EQ(periods[3], 16'666'666);
    EXPECT_EQ(std::accumulate(periods.begin(), periods.begin() + 60, std::int64_t{0}), 1'000'000'000);
    EXPECT_EQ(std::accumulate(periods.begin() + 60, periods.end(), std::int64_t{0}), 1'000'000'000);
    EXPECT_EQ(Ns(driven.time->now - start), 2'000'000'000);
    EXPECT_EQ(driven.pacer.Stats().waits, 120u);
    EXPECT_EQ(driven.pacer.Stats().deadline_misses, 0u);
}

TEST(NativeRealtimeRefreshPacer, SleepsUntilTheSpinMarginThenSpins) {
    struct Case {
        std::uint32_t rate;
        std::int64_t period, margin;
    };
    // The margin is 0.5 ms at 144 and 60 Hz. At 2000 Hz the whole period is only 0.5 ms, so the
    // margin shrinks to an eighth of it, 62,500 ns, and there is still something left to sleep.
    for (const Case c : {Case{144, 6'944'444, 500'000}, Case{2000, 500'000, 62'500}, Case{60, 16'666'666, 500'000}}) {
        SCOPED_TRACE(c.rate);
        DrivenPacer driven(c.rate);
        driven.pacer.WaitForNextRefresh();
        const TimePoint start = driven.time->now;
        driven.pacer.WaitForNextRefresh();
        ASSERT_EQ(driven.time->sleeps.size(), 1u);
        ASSERT_EQ(driven.time->spins.size(), 1u);
        EXPECT_EQ(Ns(driven.time->spins[0] - start), c.period);
        EXPECT_EQ(Ns(driven.time->spins[0] - driven.time->sleeps[0]), c.margin);
        const NativeRealtimePacerStats& stats = driven.pacer.Stats();
        // At 144 Hz this is 6,444,444 ns asleep and 500,000 ns spinning, which together fill the
        // period.
        EXPECT_DOUBLE_EQ(stats.sleep_seconds, (c.period - c.margin) * 1e-9);
        EXPECT_DOUBLE_EQ(stats.spin_seconds, c.margin * 1e-9);
    }
}

TEST(NativeRealtimeRefreshPacer, InsideTheMarginOnlySpinsAndALateWakeSpinsNothing) {
    DrivenPacer driven(144);
    driven.pacer.WaitForNextRefresh();
    // Leaves 100,000 ns to the deadline, less than the margin, so a sleep would have nothing to
    // wait for.
    driven.time->now += nanoseconds(6'944'444 - 100'000);  // already within the last 0.5 ms
    driven.pacer.WaitForNextRefresh();
    EXPECT_TRUE(driven.time->sleeps.empty());
    EXPECT_DOUBLE_EQ(driven.pacer.Stats().spin_seconds, 100'000e-9);

    // The sleep aims at 500,000 ns before the deadline and wakes 700,000 ns later than that, so
    // 200,000 ns past it.
    driven.time->sleep_overshoot = nanoseconds(700'000);  // the sleep wakes past the deadline
    driven.pacer.WaitForNextRefresh();
    EXPECT_EQ(driven.pacer.Stats().waits, 2u);
    EXPECT_DOUBLE_EQ(driven.pacer.Stats().spin_seconds, 100'000e-9);
    // Lateness is judged when the wait is entered, so oversleeping inside a wait counts as a wait
    // and not as a miss.
    EXPECT_EQ(driven.pacer.Stats().deadline_misses, 0u);
}

TEST(NativeRealtimeRefreshPacer, FirstWaitIsNeverHeld) {
    DrivenPacer driven(60);
    // Time between construction and the first wait, such as loading, must not count as lateness.
    driven.time->now += std::chrono::seconds(5);
    const TimePoint before = driven.time->now;
    driven.pacer.WaitForNextRefresh();
    EXPECT_EQ(driven.time->now, before);
    EXPECT_TRUE(driven.time->sleeps.empty());
    EXPECT_TRUE(driven.time->spins.empty());
    EXPECT_EQ(driven.pacer.Stats().waits, 0u);
    EXPECT_EQ(driven.pacer.Stats().deadline_misses, 0u);

    // A reset makes the next wait a first wait again, so the second that follows is neither held
    // nor missed.
    driven.pacer.ResetDeadline();
    driven.time->now += std::chrono::seconds(1);
    driven.pacer.WaitForNextRefresh();
    EXPECT_EQ(driven.pacer.Stats().deadline_misses, 0u);
    EXPECT_TRUE(driven.time->spins.empty());
}

TEST(NativeRealtimeRefreshPacer, LateFramesCarryDebtOrResynchronise) {
    constexpr std::int64_t kPeriod = 6'944'444;  // the first period at 144 Hz
    {
        DrivenPacer driven(144);
        driven.pacer.WaitForNextRefresh();
        const TimePoint start = driven.time->now;
        // 10 ms past the deadline is under two periods (13.89 ms), so the debt is carried. The
        // block below is 20 ms late, which is over, and resynchronises.
        driven.time->now = start + nanoseconds(kPeriod + 10'000'000);
        driven.pacer.WaitForNextRefresh();
        // A reference to live statistics: the checks after later waits see the updated counts.
        const NativeRealtimePacerStats& stats = driven.pacer.Stats();
        EXPECT_EQ(stats.deadline_misses, 1u);
        EXPECT_EQ(stats.carried_deadline_debt, 1u);
        EXPECT_EQ(stats.deadline_resyncs, 0u);
        EXPECT_DOUBLE_EQ(stats.maximum_lateness_seconds, 0.010);
        // The sequence is kept: the next deadline (2 periods) has passed too, the third is ahead.
        driven.pacer.WaitForNextRefresh();
        // Time stands at 16,944,444 ns after the start, about 3 ms past the second deadline at
        // 13,888,888, so this wait returns at once as well.
        EXPECT_EQ(stats.carried_deadline_debt, 2u);
        driven.pacer.WaitForNextRefresh();
        EXPECT_EQ(stats.waits, 1u);
        ASSERT_EQ(driven.time->spins.size(), 1u);
        // 1e9 / 144 leaves a remainder of 64, which adds up to 192 after three periods and so
        // passes 144 once. That makes the third period one nanosecond longer and shows that
        // carrying debt keeps the remainder too.
        EXPECT_EQ(Ns(driven.time->spins[0] - start), 6'944'444 + 6'944'444 + 6'944'445);
    }
    {
        DrivenPacer driven(144);
        driven.pacer.WaitForNextRefresh();
        const TimePoint late = driven.time->now + nanoseconds(kPeriod + 20'000'000);
        driven.time->now = late;
        driven.pacer.WaitForNextRefresh();
        const NativeRealtimePacerStats& stats = driven.pacer.Stats();
        EXPECT_EQ(stats.deadline_misses, 1u);
        EXPECT_EQ(stats.deadline_resyncs, 1u);
        EXPECT_EQ(stats.carried_deadline_debt, 0u);
        // A fresh sequence from the late frame, remainder dropped.
        driven.pacer.WaitForNextRefresh();
        ASSERT_EQ(driven.time->spins.size(), 1u);
        EXPECT_EQ(Ns(driven.time->spins[0] - late), 6'944'444);
    }
}

TEST(NativeRealtimeRefreshPacer, ReachingTheDeadlineExactlyIsAMiss) {
    DrivenPacer driven(60);
    driven.pacer.WaitForNextRefresh();
    // Lateness is exactly zero here: it counts as a miss with carried debt, and nothing is waited
    // for.
    driven.time->now += nanoseconds(16'666'666);
    driven.pacer.WaitForNextRefresh();
    EXPECT_EQ(driven.pacer.Stats().deadline_misses, 1u);
    EXPECT_EQ(driven.pacer.Stats().carried_deadline_debt, 1u);
    EXPECT_EQ(driven.pacer.Stats().waits, 0u);
    EXPECT_EQ(driven.pacer.Stats().maximum_lateness_seconds, 0.0);
}

TEST(NativeRealtimeRefreshPacer, ConfigureEnablesOnlyWhenAllowedRequestedAndPaced) {
    // The permission is given at construction and Configure cannot grant it later, though the
    // target rate is still stored and reported.
    DrivenPacer not_allowed(60, false);
    EXPECT_FALSE(not_allowed.pacer.Enabled());
    EXPECT_EQ(not_allowed.pacer.TargetRateHz(), 60u);
    not_allowed.pacer.Configure(false, 60);
    EXPECT_FALSE(not_allowed.pacer.Enabled());
    not_allowed.pacer.Configure(true, 60);
    EXPECT_FALSE(not_allowed.pacer.Enabled());
    not_allowed.pacer.WaitForNextRefresh();
    // Two calls are needed, since the first wait would not spin even on an enabled pacer.
    not_allowed.pacer.WaitForNextRefresh();
    EXPECT_TRUE(not_allowed.time->spins.empty());
    EXPECT_FALSE(not_allowed.pacer.ThreadScope().Active());

    DrivenPacer driven(60);
    EXPECT_TRUE(driven.pacer.Enabled());
    driven.pacer.Configure(true, 0);
    EXPECT_FALSE(driven.pacer.Enabled());
    EXPECT_FALSE(driven.pacer.ThreadScope().Active());
    driven.pacer.Configure(true, 144);
    EXPECT_TRUE(driven.pacer.Enabled());
    EXPECT_EQ(driven.pacer.TargetRateHz(), 144u);
    EXPECT_TRUE(driven.pacer.HighResolutionWaitAvailable());
}

TEST(NativeRealtimeRefreshPacer, OnlyAChangedConfigurationRestartsTheSequence) {
    DrivenPacer driven(60);
    driven.pacer.WaitForNextRefresh();
    driven.pacer.Configure(true, 60);  // unchanged
    // If the unchanged call had restarted the sequence, this would be a first wait and would not
    // spin.
    driven.pacer.WaitForNextRefresh();
    EXPECT_EQ(driven.time->spins.size(), 1u);

    driven.pacer.Configure(true, 50);
    // A full second passes after the change of rate. Against the old 60 Hz deadline it would be a
    // miss; the new sequence has no deadline yet.
    driven.time->now += std::chrono::seconds(1);
    driven.pacer.WaitForNextRefresh();  // first wait of the new sequence
    EXPECT_EQ(driven.time->spins.size(), 1u);
    const TimePoint start = driven.time->now;
    driven.pacer.WaitForNextRefresh();
    ASSERT_EQ(driven.time->spins.size(), 2u);
    EXPECT_EQ(Ns(driven.time->spins[1] - start), 20'000'000);
    EXPECT_EQ(driven.pacer.Stats().deadline_misses, 0u);
}

TEST(NativeRealtimeRefreshPacer, IntervalStatisticsAgainstTheTargetRate) {
    DrivenPacer driven(50);  // 20 ms target
    const TimePoint t = driven.time->now;
    // The first presentation has nothing to be measured against, so no interval is counted, and
    // the mean and the error stay 0 instead of dividing by zero.
    driven.pacer.ObservePresentation(t);
    EXPECT_EQ(driven.pacer.Stats().presentation_intervals, 0u);
    EXPECT_EQ(driven.pacer.MeanIntervalSeconds(), 0.0);
    EXPECT_EQ(driven.pacer.RmsIntervalErrorSeconds(), 0.0);

    driven.pacer.ObservePresentation(t + std::chrono::milliseconds(18));  // error -2 ms
    driven.pacer.ObservePresentation(t + std::chrono::milliseconds(42));  // error +4 ms
    driven.pacer.ObservePresentation(t + std::chrono::milliseconds(62));  // error 0
    driven.pacer.ObservePresentation(t + std::chrono::milliseconds(61));  // backwards: not counted
    // Gives 20 ms because it is measured from 61 ms: the backwards step is not counted as an
    // interval but still becomes the new reference. Measured from 62 it would be 19 ms.
    driven.pacer.ObservePresentation(t + std::chrono::milliseconds(81));  // error 0

    const NativeRealtimePacerStats& stats = driven.pacer.Stats();
    EXPECT_EQ(stats.presentation_intervals, 4u);
    EXPECT_NEAR(stats.minimum_interval_seconds, 0.018, 1e-12);
    EXPECT_NEAR(stats.maximum_interval_seconds, 0.024, 1e-12);
    EXPECT_NEAR(stats.maximum_interval_error_seconds, 0.004, 1e-12);
    // 82 ms over 4 intervals is a mean of 20.5 ms. The error is taken against the 20 ms target and
    // not against this mean: the squares 4 and 16 over 4 intervals give the root of 5, about 2.24
    // ms.
    EXPECT_NEAR(driven.pacer.MeanIntervalSeconds(), (0.018 + 0.024 + 0.020 + 0.020) / 4, 1e-12);
    EXPECT_NEAR(driven.pacer.RmsIntervalErrorSeconds(), std::sqrt((0.002 * 0.002 + 0.004 * 0.004) / 4), 1e-12);

    // After a reset the first presentation only marks the time again.
    driven.pacer.ResetDeadline();
    // The gap of nearly ten seconds is left out, which is why the maximum interval below is still
    // 24 ms. The reset keeps the statistics gathered so far.
    driven.pacer.ObservePresentation(t + std::chrono::seconds(10));
    EXPECT_EQ(stats.presentation_intervals, 4u);
    driven.pacer.ObservePresentation(t + std::chrono::seconds(10) + std::chrono::milliseconds(20));
    EXPECT_EQ(stats.presentation_intervals, 5u);
    EXPECT_NEAR(stats.maximum_interval_seconds, 0.024, 1e-12);
}

TEST(NativeRealtimeRefreshPacer, WithoutTargetRateIntervalsHaveNoError) {
    // Rate 0 gives no target interval to compare with, so intervals are counted while their error
    // stays zero.
    DrivenPacer driven(0);
    driven.pacer.ObservePresentation(driven.time->now);
    driven.pacer.ObservePresentation(driven.time->now + std::chrono::milliseconds(30));
    EXPECT_EQ(driven.pacer.Stats().presentation_intervals, 1u);
    EXPECT_EQ(driven.pacer.RmsIntervalErrorSeconds(), 0.0);
    EXPECT_EQ(driven.pacer.Stats().maximum_interval_error_seconds, 0.0);
}

TEST(NativeRealtimeRefreshPacer, ElapsedSecondsCountFromConstruction) {
    DrivenPacer driven(60);
    driven.time->now += std::chrono::milliseconds(1500);
    EXPECT_DOUBLE_EQ(driven.pacer.ElapsedSeconds(), 1.5);
}

TEST(ResolveNativePacerDeadlineAction, Table) {
    using A = NativePacerDeadlineAction;
    struct Case {
        std::int64_t lateness, period;
        std::uint32_t multiplier;
        A action;
    };
    // Debt is carried while lateness is from zero up to period times multiplier, both ends
    // included: 200 against 100 * 2 is carried, 201 is not. A period of zero or less means there
    // is no pacing, so the action is on time. In the last row the product is 3 below the 64-bit
    // maximum, so it fits and is just exceeded.
    const Case cases[] = {
        {-1, 100, 2, A::OnTime},
        {0, 100, 2, A::CarryDebt},
        {200, 100, 2, A::CarryDebt},
        {201, 100, 2, A::Resync},
        {150, 100, 0, A::Resync},  // multiplier 0 counts as 1
        {100, 100, 1, A::CarryDebt},
        {150, 0, 2, A::OnTime},
        {150, -5, 2, A::OnTime},
        {INT64_MAX, INT64_MAX / 2, 3, A::CarryDebt},  // the product leaves the 64-bit range
        {INT64_MAX, INT64_MAX / 2 - 1, 2, A::Resync},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveNativePacerDeadlineAction(c.lateness, c.period, c.multiplier), c.action)
            << c.lateness << " " << c.period << " " << c.multiplier;
    }
}

// Nice value of a thread as the kernel reports it in its stat file.
int NiceFromStat(const std::string& path) {
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields after it start with field 3, nice is field 19.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 19; ++index) fields >> field;
    return std::stoi(field);
}

// On Linux the nice value belongs to the thread, and this path resolves to whichever thread calls.
int ThreadNice() { return NiceFromStat("/proc/thread-self/stat"); }

int ThreadNice(std::uint32_t thread_id) { return NiceFromStat("/proc/self/task/" + std::to_string(thread_id) + "/stat"); }

// Runs body on a thread of its own, so raises never outlive the test on the test's thread.
void OnFreshThread(const std::function<void()>& body) { std::thread(body).join(); }

TEST(NativePresentationThreadScope, RaisesTheCallingThreadAndRestoresIt) {
    // Taken outside the new thread, so that the body can look at the test's own thread from
    // elsewhere.
    const std::uint32_t test_thread = tavro_platform::CurrentThreadId();
    const int test_thread_nice = ThreadNice();
    OnFreshThread([&] {
        const int before = ThreadNice();
        {
            NativePresentationThreadScope scope;
            scope.Configure(true);
            // Whether a raise is permitted depends on the limits and rights of the machine running
            // the test, so both outcomes are valid, but the reason text must agree with the
            // outcome.
            if (scope.Active()) {
                EXPECT_EQ(scope.InactiveReason(), "");
                // The minimum covers a thread that already had a lower nice value, meaning a
                // higher priority, which a raise must not worsen.
                EXPECT_EQ(ThreadNice(), std::min(before, tavro_platform::kRaisedThreadNice));
            } else {
                EXPECT_NE(scope.InactiveReason(), "");
                EXPECT_EQ(ThreadNice(), before);
            }
            EXPECT_EQ(ThreadNice(test_thread), test_thread_nice);  // only the calling thread
            const int raised = ThreadNice();
            // A repeated raise must not record the raised value as the one to go back to, or the
            // restore checked below would leave the thread raised.
            scope.Configure(true);
            EXPECT_EQ(ThreadNice(), raised);
            scope.Configure(false);
            EXPECT_FALSE(scope.Active());
            EXPECT_EQ(ThreadNice(), before);
            // Raised again so that the destructor has something to undo.
            scope.Configure(true);
        }
        EXPECT_EQ(ThreadNice(), before);  // the destructor restores
    });
}

TEST(NativePresentationThreadScope, RecordsWhyARaiseWasRefused) {
    // A child without the right to raise priorities: no nice headroom and no CAP_SYS_NICE.
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        // Linux takes the lowest nice value allowed as 20 minus this limit, so 0 permits no raise.
        // The hard limit is lowered too, which an unprivileged process cannot take back; a child
        // process keeps that away from the other tests.
        const rlimit none {0, 0};
        if (setrlimit(RLIMIT_NICE, &none) != 0) return std::string("setrlimit failed");
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3] {};
        // The current sets are read first so that only one bit changes. The second header field,
        // 0, means the calling thread.
        if (syscall(SYS_capget, &header, capabilities) != 0) return std::string("capget failed");
        // Capabilities are spread over 32-bit words: the index picks the word and the mask the
        // bit. Clearing the effective bit is enough, as that is the set the kernel checks.
        capabilities[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        if (syscall(SYS_capset, &header, capabilities) != 0) return std::string("capset failed");
        const int before = ThreadNice();
        NativePresentationThreadScope scope;
        scope.Configure(true);
        std::ostringstream report;
        // Fields are the active flag, whether the nice value is unchanged, and the reason, so a
        // clean refusal begins with 0 1.
        report << scope.Active() << " " << (ThreadNice() == before) << " " << scope.InactiveReason();
        return report.str();
    });
    ASSERT_TRUE(outcome.exited);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the reason is left open. A failed setup step returns its own text and fails here
    // with that text shown.
    EXPECT_EQ(outcome.output.rfind("0 1 thread priority raise refused: ", 0), 0u) << outcome.output;
}

TEST(NativeRealtimeRefreshPacer, EnablingRaisesTheThreadAndDisablingRestoresIt) {
    OnFreshThread([] {
        const int before = ThreadNice();
        {
            DrivenPacer driven(60);
            // The constructor has already enabled the pacer, and with it the thread scope. The
            // raise may be refused, so its outcome is kept and the later checks are compared with
            // it.
            const bool raised = driven.pacer.ThreadScope().Active();
            EXPECT_EQ(ThreadNice(), raised ? std::min(before, tavro_platform::kRaisedThreadNice) : before);
            driven.pacer.Configure(true, 0);
            EXPECT_FALSE(driven.pacer.ThreadScope().Active());
            EXPECT_EQ(ThreadNice(), before);
            driven.pacer.Configure(true, 60);
            // Enabling again must end the same way as the first time, which also leaves a raise in
            // place for the pacer's destruction to undo.
            EXPECT_EQ(driven.pacer.ThreadScope().Active(), raised);
        }
        EXPECT_EQ(ThreadNice(), before);
    });
}

}  // namespace
}  // namespace TavroNativeGame
