/*
 * Paces presentations against a sequence of deadlines and gathers statistics about the result.
 * Each wait moves the deadline on by one period, then sleeps and spins up to it, or, if it has
 * already passed, either keeps the sequence or restarts it from the present. Time is read and
 * spent through the clock interface, so the pacing logic does not depend on the real clock.
 * Turning pacing on or off also raises or restores the thread priority. Observed presentation
 * times feed the interval statistics alone and do not move the deadlines.
 */
#include "tavro_native/launcher/harness/native_refresh_pacer.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "platform/steady_sleep.h"

namespace TavroNativeGame {
namespace {

using Nanoseconds = std::chrono::nanoseconds;

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
// The spin covers an eighth of a period, at most half a millisecond.
constexpr std::int64_t kMaximumSpinMarginNs = 500'000;
// A miss later than this many periods restarts the deadline sequence.
constexpr std::uint32_t kResyncPeriods = 2;

double Seconds(NativeRefreshPacerClock::TimePoint::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Asks once, at construction, whether the high-resolution sleep exists, and keeps that answer for
// its lifetime.
class SteadyRefreshPacerClock final : public NativeRefreshPacerClock {
public:
    SteadyRefreshPacerClock() : high_resolution_(tavro_platform::HighResolutionSleepAvailable()) {}

    TimePoint Now() const override { return std::chrono::steady_clock::now(); }

    bool HighResolutionWaitAvailable() const override { return high_resolution_; }

    void SleepUntil(TimePoint point) override {
        // If the precise sleep is absent or fails, an ordinary relative sleep takes over. When the
        // point has passed by then, the duration is negative and the sleep returns at once.
        if (high_resolution_ && tavro_platform::SleepUntilSteadyTime(point)) return;
        std::this_thread::sleep_for(point - Now());
    }

    TimePoint SpinUntil(TimePoint point) override {
        TimePoint now = Now();
        while (now < point) now = Now();
        return now;
    }

private:
    bool high_resolution_;
};

}  // namespace

// Lateness equal to the tolerance is still carried. With a period of 16666666 ns and a multiplier
// of 2, 33333332 ns carries the debt and 33333333 ns resyncs.
NativePacerDeadlineAction ResolveNativePacerDeadlineAction(std::int64_t lateness_ns, std::int64_t period_ns,
                                                           std::uint32_t period_multiplier) {
    if (lateness_ns < 0 || period_ns <= 0) return NativePacerDeadlineAction::OnTime;
    std::int64_t tolerated_ns = 0;
    // A tolerance beyond the 64-bit range is never exceeded.
    if (__builtin_mul_overflow(period_ns, std::max<std::uint32_t>(period_multiplier, 1), &tolerated_ns)) {
        return NativePacerDeadlineAction::CarryDebt;
    }
    return tolerated_ns < lateness_ns ? NativePacerDeadlineAction::Resync : NativePacerDeadlineAction::CarryDebt;
}

NativePresentationThreadScope::~NativePresentationThreadScope() { Configure(false); }

void NativePresentationThreadScope::Configure(bool active) {
    if (active) {
        if (active_) return;
        std::string reason;
        // After a failed raise the scope stays inactive, so the next activation tries again.
        if (tavro_platform::RaiseCurrentThreadPriority(&raise_, &reason)) {
            active_ = true;
            inactive_reason_.clear();
        } else {
            inactive_reason_ = std::move(reason);
        }
        return;
    }
    // Makes a repeated release harmless, including the one from the destructor: the priority is
    // restored once per raise.
    if (!active_) return;
    tavro_platform::RestoreThreadPriority(raise_);
    active_ = false;
}

std::unique_ptr<NativeRefreshPacerClock> CreateSteadyRefreshPacerClock() {
    return std::make_unique<SteadyRefreshPacerClock>();
}

NativeRealtimeRefreshPacer::NativeRealtimeRefreshPacer(bool pacing_allowed, std::uint32_t target_refresh_hz)
    : NativeRealtimeRefreshPacer(pacing_allowed, target_refresh_hz, CreateSteadyRefreshPacerClock()) {}

NativeRealtimeRefreshPacer::NativeRealtimeRefreshPacer(bool pacing_allowed, std::uint32_t target_refresh_hz,
                                                       std::unique_ptr<NativeRefreshPacerClock> clock)
    : clock_(std::move(clock)), pacing_allowed_(pacing_allowed) {
    // Set before Configure, which returns early for a rate of 0 and would then leave the deadline
    // unset.
    created_at_ = deadline_ = clock_->Now();
    Configure(true, target_refresh_hz);
}

void NativeRealtimeRefreshPacer::Configure(bool requested, std::uint32_t target_refresh_hz) {
    const bool enabled = requested && pacing_allowed_ && target_refresh_hz != 0;
    // Repeating the current settings must not restart the sequence, or a caller that configures
    // every frame would never be paced. A new rate is stored even while pacing is off, as the
    // interval errors are measured against it.
    if (enabled == enabled_ && target_refresh_hz == target_refresh_hz_) return;
    enabled_ = enabled;
    thread_scope_.Configure(enabled);
    target_refresh_hz_ = target_refresh_hz;
    Restart();
}

void NativeRealtimeRefreshPacer::ResetDeadline() { Restart(); }

// Statistics are kept. Forgetting the last presentation keeps the gap across a restart out of the
// interval figures.
void NativeRealtimeRefreshPacer::Restart() {
    started_ = false;
    presentation_observed_ = false;
    deadline_ = clock_->Now();
    period_remainder_ = 0;
}

std::int64_t NativeRealtimeRefreshPacer::NextPeriod() {
    // Integer periods with the remainder carried: any `rate` consecutive periods make one second.
    const std::uint64_t total = kNanosecondsPerSecond + period_remainder_;
    // At 60 Hz the periods run 16666666, 16666667 and 16666667 ns with remainders 40, 20 and 0,
    // which add up to exactly 50 ms. The rate cannot be 0 here, since waiting requires pacing to
    // be enabled.
    period_remainder_ = total % target_refresh_hz_;
    return static_cast<std::int64_t>(total / target_refresh_hz_);
}

void NativeRealtimeRefreshPacer::WaitForNextRefresh() {
    if (!enabled_) return;
    if (!started_) {
        started_ = true;
        deadline_ = clock_->Now();
        return;
    }
    const std::int64_t period_ns = NextPeriod();
    // Counted from the previous deadline, not from the present, so small delays do not add up to
    // drift.
    deadline_ += Nanoseconds(period_ns);
    TimePoint now = clock_->Now();
    if (now < deadline_) {
        // At 60 Hz an eighth of the period is about 2.08 ms, so the cap of 0.5 ms applies; at 1000
        // Hz the margin is 0.125 ms.
        const Nanoseconds margin(std::min(period_ns / 8, kMaximumSpinMarginNs));
        const TimePoint wake = deadline_ - margin;
        // With less than the margin left, the sleep is skipped and the whole wait is spun.
        if (now < wake) {
            clock_->SleepUntil(wake);
            const TimePoint woke = clock_->Now();
            stats_.sleep_seconds += Seconds(woke - now);
            now = woke;
        }
        // If the sleep ran past the deadline, this returns at once and the call still counts as a
        // wait, not a miss.
        const TimePoint reached = clock_->SpinUntil(deadline_);
        stats_.spin_seconds += Seconds(reached - now);
        ++stats_.waits;
        return;
    }

    const std::int64_t lateness_ns = std::chrono::duration_cast<Nanoseconds>(now - deadline_).count();
    stats_.maximum_lateness_seconds = std::max(stats_.maximum_lateness_seconds, Seconds(now - deadline_));
    ++stats_.deadline_misses;
    // At 60 Hz a frame 20 ms late keeps its deadline, so the next one is already about 3.3 ms past
    // and follows without a wait. Beyond two periods the missed deadlines are given up, which
    // avoids a burst of unpaced frames.
    if (ResolveNativePacerDeadlineAction(lateness_ns, period_ns, kResyncPeriods) == NativePacerDeadlineAction::Resync) {
        ++stats_.deadline_resyncs;
        deadline_ = now;
        period_remainder_ = 0;
    } else {
        // The deadline stays in the sequence; the next frames catch up within it.
        ++stats_.carried_deadline_debt;
    }
}

void NativeRealtimeRefreshPacer::ObservePresentation(TimePoint presentation) {
    if (!presentation_observed_) {
        presentation_observed_ = true;
        last_presentation_ = presentation;
        return;
    }
    const double interval = Seconds(presentation - last_presentation_);
    last_presentation_ = presentation;
    // A time earlier than the last one yields no interval, but it has already become the base for
    // the next.
    if (interval < 0.0) return;

    ++stats_.presentation_intervals;
    stats_.interval_sum_seconds += interval;
    // The first interval seeds both extremes; otherwise the minimum would stay at its initial 0.
    if (stats_.presentation_intervals == 1) {
        stats_.minimum_interval_seconds = interval;
        stats_.maximum_interval_seconds = interval;
    } else {
        stats_.minimum_interval_seconds = std::min(stats_.minimum_interval_seconds, interval);
        stats_.maximum_interval_seconds = std::max(stats_.maximum_interval_seconds, interval);
    }
    if (target_refresh_hz_ != 0) {
        // An interval of 20 ms at 60 Hz is an error of about 3.3 ms.
        const double error = interval - 1.0 / target_refresh_hz_;
        stats_.maximum_interval_error_seconds = std::max(stats_.maximum_interval_error_seconds, std::fabs(error));
        stats_.squared_interval_error_sum += error * error;
    }
}

bool NativeRealtimeRefreshPacer::HighResolutionWaitAvailable() const { return clock_->HighResolutionWaitAvailable(); }

// Measured from construction; restarts do not affect it.
double NativeRealtimeRefreshPacer::ElapsedSeconds() const { return Seconds(clock_->Now() - created_at_); }

double NativeRealtimeRefreshPacer::MeanIntervalSeconds() const {
    if (stats_.presentation_intervals == 0) return 0.0;
    return stats_.interval_sum_seconds / static_cast<double>(stats_.presentation_intervals);
}

// Squaring keeps early and late intervals from cancelling out: errors of +3 ms and -3 ms give 3
// ms, not 0.
double NativeRealtimeRefreshPacer::RmsIntervalErrorSeconds() const {
    if (stats_.presentation_intervals == 0) return 0.0;
    return std::sqrt(stats_.squared_interval_error_sum / static_cast<double>(stats_.presentation_intervals));
}

}  // namespace TavroNativeGame
