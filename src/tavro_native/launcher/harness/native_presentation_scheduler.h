#pragma once

// Turns host wall time into 60 Hz guest refreshes and an interpolation factor for each host frame,
// within bounds that keep a stalled host from running the guest in long bursts.

#include <cstdint>
#include <string>

namespace TavroNativeGame {

// Any value other than DeferBacklog behaves as DropExcess.
enum class NativeSimulationCatchUpPolicy : std::uint8_t {
    DropExcess = 0,
    DeferBacklog = 1,
};

struct NativePresentationSchedulerStats {
    std::uint64_t presentation_frames = 0;
    std::uint64_t guest_refreshes_scheduled = 0;
    std::uint64_t deferred_guest_refresh_observations = 0;
    std::uint64_t guest_refreshes_dropped = 0;
    std::uint64_t batched_presentation_frames = 0;
    std::uint32_t maximum_guest_refresh_batch = 0;
    std::uint32_t maximum_deferred_guest_refreshes = 0;
};

// What one host frame must do.
struct NativePresentationAdvance {
    std::uint32_t guest_refreshes = 0;           // to run now
    std::uint32_t deferred_guest_refreshes = 0;  // still owed afterwards (defer policy)
    std::uint32_t dropped_guest_refreshes = 0;
    double guest_refresh_phase = 0.0;
    double visual_phase = 0.0;
    double interpolation_alpha = 0.0;
};

struct NativePresentationSchedulerState {
    double guest_refresh_phase = 0.0;
    double visual_phase = 0.0;
    bool started = false;
};

class NativePresentationScheduler {
public:
    // The batch limit is clamped to 1 ... 8. Throws std::invalid_argument for a zero rate.
    NativePresentationScheduler(std::uint32_t visual_sample_rate_hz, NativeSimulationCatchUpPolicy policy,
                                std::uint32_t max_guest_refresh_batch);

    // Once per host frame. Throws std::invalid_argument, changing nothing, for a negative or
    // non-finite elapsed time.
    NativePresentationAdvance Advance(double elapsed_seconds);
    // Statistics are kept.
    void Reset();

    NativePresentationSchedulerState CaptureState() const;
    // False with "native presentation scheduler state is invalid" and nothing changed for a state
    // no sequence of advances produces.
    bool Restore(const NativePresentationSchedulerState& state, std::string* error);

    const NativePresentationSchedulerStats& Stats() const { return stats_; }
    // The most guest refreshes one advance hands out, after clamping.
    std::uint32_t GuestRefreshBatchLimit() const { return guest_refresh_batch_limit_; }

private:
    std::uint32_t guest_refresh_batch_limit_;
    NativePresentationSchedulerStats stats_;
    std::uint32_t visual_sample_rate_hz_;
    NativeSimulationCatchUpPolicy catch_up_policy_;
    double guest_refresh_phase_ = 0.0;
    double visual_phase_ = 0.0;
    bool started_ = false;
};

}  // namespace TavroNativeGame
