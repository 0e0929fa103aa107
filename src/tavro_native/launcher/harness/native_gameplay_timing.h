#pragma once

// The run's choice between the title's own 30 Hz pace and 60 game frames a second, and the small
// value types derived from it: the frame-rate contract, the gameplay clock and the visual sample
// cadence.

#include <cstdint>
#include <string>
#include <string_view>

#include "tavro_native/guest/gameplay/time_context.h"

namespace TavroNativeGame {

enum class GameplayTimingMode : std::uint8_t {
    Native30Interpolated = 0,
    Native30NoInterpolation = 1,
    Enhanced60 = 2,
};

// "unknown" for a value that names no mode.
const char* GameplayTimingModeName(GameplayTimingMode mode);

// Exact, case-sensitive match of the underscore or hyphen spelling of a mode name; `*out` is written
// only on success. False for a null `out`.
bool ParseGameplayTimingMode(std::string_view text, GameplayTimingMode* out);

// The rates and scale factors one mode implies; resolved once per run.
struct NativeFrameRateContract {
    GameplayTimingMode mode = GameplayTimingMode::Native30Interpolated;
    std::uint32_t simulation_hz = 0;
    std::uint32_t presentation_hz = 0;  // 0: unlimited
    bool presentation_unlimited = false;
    double step_seconds = 0.0;          // one game frame
    double native_update_rate = 0.0;    // 60 Hz refreshes per game frame
    double native_step_scale = 0.0;
    double logical_frame_delta = 0.0;   // title frames (30 Hz) per game frame
    std::uint16_t a32_update_rate = 0;  // the title code's integer update rate; 0 when not exact
    bool a32_update_rate_exact = false;
    bool visual_interpolation_allowed = false;
};

// Throws std::invalid_argument for a mode that names none.
NativeFrameRateContract ResolveNativeFrameRateContract(GameplayTimingMode mode, std::uint32_t presentation_hz);
// 30 gives the interpolated 30 Hz mode, 60 the enhanced mode; throws std::invalid_argument otherwise.
NativeFrameRateContract ResolveNativeFrameRateContract(std::uint32_t simulation_hz, std::uint32_t presentation_hz);

bool ShouldUseNativeVisualInterpolation(const NativeFrameRateContract& contract, bool requested);

struct NativeGameplayClockState {
    std::uint64_t simulation_tick = 0;
    double previous_logical_frame = 0.0;
    double current_logical_frame = 0.0;
};

// Counts game-state updates and publishes them in title frames to the native gameplay routines.
class NativeGameplayClock {
public:
    explicit NativeGameplayClock(NativeFrameRateContract contract);

    // One game-state update.
    const tavro::gameplay::TimeContext& Advance();
    void Reset();
    // False with "native gameplay clock state is invalid" and the clock unchanged for a state no
    // sequence of updates of this contract produces.
    bool Restore(const NativeGameplayClockState& state, std::string* error);

    const tavro::gameplay::TimeContext& Context() const { return context_; }
    NativeGameplayClockState CaptureState() const;

private:
    void RefreshContext();

    NativeFrameRateContract contract_;
    std::uint64_t simulation_tick_ = 0;
    double previous_logical_frame_ = 0.0;
    double current_logical_frame_ = 0.0;
    tavro::gameplay::TimeContext context_;
};

struct NativeGuestClockDeadline {
    std::uint64_t ticks_until_deadline = 0;
    std::uint64_t ticks_past_deadline = 0;
};

NativeGuestClockDeadline ResolveNativeGuestClockDeadline(std::uint64_t current_ticks, std::uint64_t deadline_ticks);

struct NativeVisualSampleCadenceStats {
    std::uint64_t new_source_frames = 0;
    std::uint64_t repeated_samples = 0;
    std::uint64_t clamped_repeated_samples = 0;
    std::uint8_t last_sample_ordinal = 0;  // of the last repeat within the current game frame
};

// Interpolation factors for presentations at a fixed multiple (2 or 3) of the game rate; with no
// fixed multiple the caller's own factor passes through.
class NativeVisualSampleCadence {
public:
    explicit NativeVisualSampleCadence(std::uint8_t multiplier);

    void Configure(std::uint8_t multiplier);
    void Reset();
    float Resolve(bool new_source_frame, float alpha);

    std::uint8_t FixedSampleMultiplier() const { return fixed_multiplier_; }
    const NativeVisualSampleCadenceStats& Stats() const { return stats_; }

private:
    std::uint8_t fixed_multiplier_ = 0;
    bool source_frame_seen_ = false;
    NativeVisualSampleCadenceStats stats_;
};

// 0 for a new source frame or a non-finite factor, else the factor clamped to 0 ... 1.
float ResolveDelayedVisualSampleAlpha(bool new_source_frame, float alpha);

}  // namespace TavroNativeGame
