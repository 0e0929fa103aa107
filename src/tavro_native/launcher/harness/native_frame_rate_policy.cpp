/*
 * Holds the guest title to the contract's integer update rate by correcting values in guest
 * memory. The apply methods read through the bus, keep what they saw in the statistics, write
 * where needed and end in Fail or Succeed, which set or clear the shared error text.
 * BeginFramePacing opens a frame, and the first successful deadline call closes it. The gameplay
 * clock moves apart from this, one step per successful game-state update.
 */
#include "tavro_native/launcher/harness/native_frame_rate_policy.h"

#include <stdexcept>

#include "tavro_native/launcher/harness/native_a32_title_timing_table.h"

namespace TavroNativeGame {

namespace Title = TitleTiming;

NativeFrameRatePolicy::NativeFrameRatePolicy(NativeFrameRateContract contract)
    : contract_(contract), clock_(contract) {
    // Refusing an inexact contract here lets the other methods rely on a rate of at least 1, since
    // resolving gives an inexact one the rate 0.
    if (!contract_.a32_update_rate_exact) {
        throw std::invalid_argument(
            "requested simulation rate cannot be represented exactly by the native A32 integer update-rate ABI");
    }
}

bool NativeFrameRatePolicy::ApplyNativeTimeScaleAtGameStateUpdate(std::uint32_t game_state,
                                                                  tavro::recomp::a32::MemoryBus& bus) {
    ++stats_.game_state_updates_observed;
    stats_.last_game_state_address = game_state;
    if (game_state == 0) {
        return Fail(stats_.read_failures, "native game-state update received a null game-state pointer");
    }

    // The game state only marks the update; the timing state is always found through its pointer.
    std::uint32_t time_state = 0;
    if (!bus.Read32(Title::kTimingStatePointer, &time_state) || time_state == 0) {
        return Fail(stats_.read_failures, "could not resolve the native timing-state pointer");
    }
    stats_.last_time_state_address = time_state;

    const std::uint32_t rate_address = time_state + Title::kTimingStateUpdateRate;
    std::uint16_t update_rate = 0;
    if (!bus.Read16(rate_address, &update_rate)) {
        return Fail(stats_.read_failures, "could not read the native timing-state update rate");
    }
    stats_.last_observed_update_rate = update_rate;

    // Writing only on a difference makes update_rate_writes count real corrections. At 30 Hz the
    // contract rate is 2, so a guest value of 3 is replaced and counted, while
    // last_observed_update_rate still shows the 3.
    if (update_rate != contract_.a32_update_rate) {
        if (!bus.Write16(rate_address, contract_.a32_update_rate)) {
            return Fail(stats_.write_failures, "could not write the native timing-state update rate");
        }
        ++stats_.update_rate_writes;
    }

    // Reached only once the rate is in place, so a failed read or write leaves the clock on its
    // old tick.
    clock_.Advance();
    return Succeed();
}

// Touches no guest memory and accepts 0, which the deadline method takes as no state noted: it
// then accepts whichever non-null state it is given.
void NativeFrameRatePolicy::BeginFramePacing(std::uint32_t frame_pacing_state) {
    ++stats_.frame_pacing_frames_observed;
    stats_.last_frame_pacing_state_address = frame_pacing_state;
    frame_pacing_state_address_ = frame_pacing_state;
    pacing_decision_pending_ = true;
}

bool NativeFrameRatePolicy::ApplyFramePacingInterval(std::uint32_t frame_pacing_state,
                                                     tavro::recomp::a32::MemoryBus& bus) {
    ++stats_.frame_pacing_commits_observed;
    stats_.last_frame_pacing_state_address = frame_pacing_state;
    if (frame_pacing_state == 0) return Fail(stats_.read_failures, "native frame pacing received a null state pointer");

    std::uint32_t maximum_interval = 0;
    std::uint32_t interval = 0;
    std::uint32_t deadline = 0;
    std::uint32_t vsync_counter = 0;
    if (!bus.Read32(frame_pacing_state + Title::kFramePacingMaximumInterval, &maximum_interval) ||
        !bus.Read32(frame_pacing_state + Title::kFramePacingInterval, &interval) ||
        !bus.Read32(frame_pacing_state + Title::kFramePacingDeadline, &deadline) ||
        !bus.Read32(Title::kVsyncCounter, &vsync_counter)) {
        return Fail(stats_.read_failures, "could not read the native frame-pacing state");
    }
    stats_.last_observed_maximum_interval = maximum_interval;
    stats_.last_observed_interval = interval;
    stats_.last_observed_deadline = deadline;
    stats_.last_observed_vsync_counter = vsync_counter;
    stats_.frame_pacing_values_observed = true;

    const std::uint32_t rate = contract_.a32_update_rate;
    if (maximum_interval != rate) {
        if (!bus.Write32(frame_pacing_state + Title::kFramePacingMaximumInterval, rate)) {
            return Fail(stats_.write_failures, "could not write the native maximum frame interval");
        }
        ++stats_.frame_pacing_writes;
    }
    // A shorter interval is the title catching up and stays as it is.
    if (interval > rate) {
        // With rate 2, an interval of 3 is cut to 2, while 1 or 2 is left alone. A failure here
        // leaves the maximum written above in place.
        if (!bus.Write32(frame_pacing_state + Title::kFramePacingInterval, rate)) {
            return Fail(stats_.write_failures, "could not clamp the native frame interval");
        }
        ++stats_.frame_pacing_writes;
    }
    return Succeed();
}

bool NativeFrameRatePolicy::ApplyFramePacingDeadline(std::uint32_t frame_pacing_state,
                                                     tavro::recomp::a32::MemoryBus& bus) {
    ++stats_.frame_pacing_decisions_observed;
    stats_.last_frame_pacing_state_address = frame_pacing_state;
    if (frame_pacing_state == 0) return Fail(stats_.read_failures, "native frame pacing received a null state pointer");

    std::uint32_t deadline = 0;
    std::uint32_t vsync_counter = 0;
    if (!bus.Read32(frame_pacing_state + Title::kFramePacingDeadline, &deadline) ||
        !bus.Read32(Title::kVsyncCounter, &vsync_counter)) {
        return Fail(stats_.read_failures, "could not read the native frame-pacing deadline");
    }
    stats_.last_observed_deadline = deadline;
    stats_.last_observed_vsync_counter = vsync_counter;
    stats_.frame_pacing_values_observed = true;

    // Later calls within a frame only observe: each frame's deadline is decided once.
    if (!pacing_decision_pending_) return Succeed();
    // A mismatch leaves the frame undecided, so a later call with the state given to
    // BeginFramePacing can still set the deadline.
    if (frame_pacing_state_address_ != 0 && frame_pacing_state_address_ != frame_pacing_state) {
        return Fail(stats_.read_failures, "native frame-pacing state changed within a frame");
    }

    // The next frame falls due R - 1 refreshes after the current one.
    const std::uint64_t sum = std::uint64_t{vsync_counter} + contract_.a32_update_rate - 1;
    const auto target = static_cast<std::uint32_t>(sum % Title::kVsyncCounterModulus);
    if (deadline != target) {
        if (!bus.Write32(frame_pacing_state + Title::kFramePacingDeadline, target)) {
            return Fail(stats_.write_failures, "could not write the native frame-pacing deadline");
        }
        ++stats_.frame_pacing_deadline_writes;
    }
    // Fills in the address when the frame was opened with 0 or not opened at all, so that a
    // captured decided state passes the check in RestoreTemporalState. Both fields change only
    // after the write succeeded, so a failed call can be repeated.
    frame_pacing_state_address_ = frame_pacing_state;
    pacing_decision_pending_ = false;
    return Succeed();
}

void NativeFrameRatePolicy::ResetGameplayClock() {
    clock_.Reset();
    last_error_.clear();
}

// Compares rates, not modes: a savestate from the interpolated 30 Hz mode restores into the
// non-interpolated one, but not into the 60 Hz mode. The clock sets or clears last_error_ itself.
bool NativeFrameRatePolicy::RestoreGameplayClock(GameplayTimingMode savestate_mode,
                                                 const NativeGameplayClockState& state) {
    // Resolving the savestate's mode gives its simulation rate, and throws for a mode that names none.
    if (ResolveNativeFrameRateContract(savestate_mode, 0).simulation_hz != contract_.simulation_hz) {
        last_error_ = "savestate and runtime simulation rates differ";
        return false;
    }
    return clock_.Restore(state, &last_error_);
}

// Leaves the deadline open, so the next deadline call decides it even without a BeginFramePacing
// before it.
void NativeFrameRatePolicy::ResetTemporalState() {
    frame_pacing_state_address_ = 0;
    pacing_decision_pending_ = true;
}

// Checks before assigning, so a rejected state leaves the current one untouched; the reason goes
// to error, not to last_error_.
bool NativeFrameRatePolicy::RestoreTemporalState(const NativeFrameRatePolicyTemporalState& state,
                                                 std::string* error) {
    // A decided frame always knows its pacing state.
    if (!state.pacing_decision_pending && state.frame_pacing_state_address == 0) {
        if (error) *error = "native frame-rate policy temporal state is invalid";
        return false;
    }
    frame_pacing_state_address_ = state.frame_pacing_state_address;
    pacing_decision_pending_ = state.pacing_decision_pending;
    if (error) error->clear();
    return true;
}

NativeFrameRatePolicyTemporalState NativeFrameRatePolicy::CaptureTemporalState() const {
    return {frame_pacing_state_address_, pacing_decision_pending_};
}

bool NativeFrameRatePolicy::Fail(std::uint64_t& counter, const char* message) {
    ++counter;
    last_error_ = message;
    return false;
}

bool NativeFrameRatePolicy::Succeed() {
    last_error_.clear();
    return true;
}

}  // namespace TavroNativeGame
