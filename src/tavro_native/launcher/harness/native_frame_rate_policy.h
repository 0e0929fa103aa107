#pragma once

// Makes the title run at the rate of the run's frame-rate contract: writes the contract's integer
// update rate into the title's timing and frame-pacing state at fixed points of its frame, and
// advances the run's gameplay clock once per game-state update.

#include <cstdint>
#include <optional>
#include <string>

#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"

namespace TavroNativeGame {

struct NativeFrameRatePolicyStats {
    std::uint64_t game_state_updates_observed = 0;
    std::uint64_t update_rate_writes = 0;
    std::uint64_t frame_pacing_commits_observed = 0;
    std::uint64_t frame_pacing_writes = 0;  // maximum-interval and interval values
    std::uint64_t frame_pacing_frames_observed = 0;
    std::uint64_t frame_pacing_decisions_observed = 0;
    std::uint64_t frame_pacing_deadline_writes = 0;  // only values that differed from the guest's
    std::uint64_t read_failures = 0;                 // also null pointers and pacing-state changes within a frame
    std::uint64_t write_failures = 0;
    std::uint32_t last_game_state_address = 0;
    std::uint32_t last_time_state_address = 0;
    std::optional<std::uint16_t> last_observed_update_rate;
    std::uint32_t last_frame_pacing_state_address = 0;
    // The four values below are meaningful once frame_pacing_values_observed is set.
    std::uint32_t last_observed_maximum_interval = 0;
    std::uint32_t last_observed_interval = 0;
    std::uint32_t last_observed_deadline = 0;
    std::uint32_t last_observed_vsync_counter = 0;
    bool frame_pacing_values_observed = false;
};

// Savestate record of the frame in progress.
struct NativeFrameRatePolicyTemporalState {
    std::uint32_t frame_pacing_state_address = 0;  // 0: none
    bool pacing_decision_pending = true;
};

class NativeFrameRatePolicy {
public:
    // Throws std::invalid_argument when the contract's update rate has no exact integer form.
    explicit NativeFrameRatePolicy(NativeFrameRateContract contract);

    // The apply operations return false with LastError() set on any failed read or write; guest
    // memory stays as far as it had been written and the clock is not advanced.
    bool ApplyNativeTimeScaleAtGameStateUpdate(std::uint32_t game_state, tavro::recomp::a32::MemoryBus& bus);
    // Opens a frame: its deadline is decided by the next deadline call.
    void BeginFramePacing(std::uint32_t frame_pacing_state);
    bool ApplyFramePacingInterval(std::uint32_t frame_pacing_state, tavro::recomp::a32::MemoryBus& bus);
    bool ApplyFramePacingDeadline(std::uint32_t frame_pacing_state, tavro::recomp::a32::MemoryBus& bus);

    const NativeFrameRateContract& Contract() const { return contract_; }
    const NativeGameplayClock& GameplayClock() const { return clock_; }
    const NativeFrameRatePolicyStats& Stats() const { return stats_; }
    const std::string& LastError() const { return last_error_; }

    void ResetGameplayClock();
    // Throws std::invalid_argument for a mode that names none; false when the savestate ran at
    // another simulation rate or its clock state is invalid.
    bool RestoreGameplayClock(GameplayTimingMode savestate_mode, const NativeGameplayClockState& state);

    void ResetTemporalState();
    bool RestoreTemporalState(const NativeFrameRatePolicyTemporalState& state, std::string* error);
    NativeFrameRatePolicyTemporalState CaptureTemporalState() const;

private:
    bool Fail(std::uint64_t& counter, const char* message);
    bool Succeed();

    NativeFrameRateContract contract_;
    NativeGameplayClock clock_;
    NativeFrameRatePolicyStats stats_;
    std::string last_error_;
    std::uint32_t frame_pacing_state_address_ = 0;
    bool pacing_decision_pending_ = true;
};

}  // namespace TavroNativeGame
