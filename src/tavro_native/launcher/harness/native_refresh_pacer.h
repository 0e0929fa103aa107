#pragma once

// Holds host presentations to a fixed target rate: just before each swap the pacer waits for the
// next deadline of an exact, drift-free sequence of periods, sleeping for most of the wait and
// spinning on the steady clock for the rest.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/thread_priority.h"

namespace TavroNativeGame {

enum class NativePacerDeadlineAction : std::uint8_t {
    OnTime = 0,
    CarryDebt = 1,
    Resync = 2,
};

// OnTime for a negative lateness or a non-positive period; Resync once the lateness exceeds the
// period times the multiplier (0 counts as 1); CarryDebt otherwise.
NativePacerDeadlineAction ResolveNativePacerDeadlineAction(std::int64_t lateness_ns, std::int64_t period_ns,
                                                           std::uint32_t period_multiplier);

// Raises the scheduling priority of the thread that turns pacing on, for as long as it is on.
class NativePresentationThreadScope {
public:
    NativePresentationThreadScope() = default;
    NativePresentationThreadScope(const NativePresentationThreadScope&) = delete;
    NativePresentationThreadScope& operator=(const NativePresentationThreadScope&) = delete;
    ~NativePresentationThreadScope();

    // true raises the calling thread unless already raised; false gives the raised thread its
    // previous priority back.
    void Configure(bool active);

    bool Active() const { return active_; }
    // Why the last activation left the thread as it was; empty after a raise.
    const std::string& InactiveReason() const { return inactive_reason_; }

private:
    bool active_ = false;
    tavro_platform::ThreadPriorityRaise raise_;
    std::string inactive_reason_;
};

// How the pacer reads and spends time: the steady clock in production, a driven clock in tests.
class NativeRefreshPacerClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~NativeRefreshPacerClock() = default;
    virtual TimePoint Now() const = 0;
    virtual bool HighResolutionWaitAvailable() const = 0;
    // The coarse part of a wait; may wake a little early or late.
    virtual void SleepUntil(TimePoint point) = 0;
    // Busy-waits until the clock reads `point` or later; returns that reading.
    virtual TimePoint SpinUntil(TimePoint point) = 0;
};

std::unique_ptr<NativeRefreshPacerClock> CreateSteadyRefreshPacerClock();

struct NativeRealtimePacerStats {
    std::uint64_t waits = 0;                  // reached an on-time deadline
    std::uint64_t deadline_misses = 0;        // found the deadline reached or passed
    std::uint64_t carried_deadline_debt = 0;  // misses that kept the sequence
    std::uint64_t deadline_resyncs = 0;       // misses that restarted it
    std::uint64_t presentation_intervals = 0;
    double sleep_seconds = 0.0;
    double spin_seconds = 0.0;
    double interval_sum_seconds = 0.0;
    double minimum_interval_seconds = 0.0;
    double maximum_interval_seconds = 0.0;
    double maximum_lateness_seconds = 0.0;
    double maximum_interval_error_seconds = 0.0;
    double squared_interval_error_sum = 0.0;  // seconds squared
};

class NativeRealtimeRefreshPacer {
public:
    using TimePoint = NativeRefreshPacerClock::TimePoint;

    // Pacing can only ever be enabled when allowed; the target rate is applied as Configure(true, rate).
    // The second form takes its time from `clock` (not null) instead of the steady clock.
    NativeRealtimeRefreshPacer(bool pacing_allowed, std::uint32_t target_refresh_hz);
    NativeRealtimeRefreshPacer(bool pacing_allowed, std::uint32_t target_refresh_hz,
                               std::unique_ptr<NativeRefreshPacerClock> clock);
    NativeRealtimeRefreshPacer(const NativeRealtimeRefreshPacer&) = delete;
    NativeRealtimeRefreshPacer& operator=(const NativeRealtimeRefreshPacer&) = delete;

    // Enabled when requested, allowed and the rate is not 0. A change restarts the deadline sequence.
    void Configure(bool requested, std::uint32_t target_refresh_hz);
    // The next wait and the next observed presentation start afresh.
    void ResetDeadline();
    // Right before the swap. The first wait after a (re)start returns at once.
    void WaitForNextRefresh();
    void ObservePresentation(TimePoint presentation);

    bool Enabled() const { return enabled_; }
    bool HighResolutionWaitAvailable() const;
    std::uint32_t TargetRateHz() const { return target_refresh_hz_; }
    double ElapsedSeconds() const;
    double MeanIntervalSeconds() const;
    double RmsIntervalErrorSeconds() const;
    const NativeRealtimePacerStats& Stats() const { return stats_; }
    const NativePresentationThreadScope& ThreadScope() const { return thread_scope_; }

private:
    std::int64_t NextPeriod();
    void Restart();

    std::unique_ptr<NativeRefreshPacerClock> clock_;
    bool pacing_allowed_;
    NativePresentationThreadScope thread_scope_;
    bool enabled_ = false;
    std::uint32_t target_refresh_hz_ = 0;
    bool started_ = false;
    bool presentation_observed_ = false;
    std::uint64_t period_remainder_ = 0;  // nanoseconds carried between periods, below the rate
    TimePoint created_at_;
    TimePoint deadline_;
    TimePoint last_presentation_;
    NativeRealtimePacerStats stats_;
};

}  // namespace TavroNativeGame
