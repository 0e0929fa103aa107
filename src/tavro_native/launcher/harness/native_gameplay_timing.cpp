/*
 * Turns a gameplay timing mode into a frame-rate contract and counts simulation steps in logical
 * frames, where one step at 30 Hz is one frame. The contract fixes how far Advance moves the
 * clock, and every change of the clock ends in RefreshContext, which rebuilds the time context. A
 * separate cadence places repeated visual samples between source frames, on fixed fractions or by
 * the caller's alpha, and shares no state with the clock.
 */
#include "tavro_native/launcher/harness/native_gameplay_timing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace TavroNativeGame {
namespace {

// Indexed by the numeric value of the mode, so the order must follow the enumerators; the size is
// also the limit for valid modes.
constexpr std::array<std::uint8_t, 3> kModeSimulationHz = {30, 30, 60};

// Keeps values such as 0.9999999999 from reading as the previous title frame.
constexpr double kLogicalFrameTolerance = 1e-9;

// Logical frames from 2^64 on have no title frame index.
constexpr double kLogicalFrameLimit = 0x1p64;

// Needs a finite, non-negative value below the limit, since the cast is undefined outside the
// integer's range; Restore enforces this for loaded states.
std::uint64_t LogicalFrameIndex(double logical_frame) {
    return static_cast<std::uint64_t>(std::floor(logical_frame + kLogicalFrameTolerance));
}

std::uint8_t FixedMultiplier(std::uint8_t multiplier) { return multiplier == 2 || multiplier == 3 ? multiplier : 0; }

}  // namespace

const char* GameplayTimingModeName(GameplayTimingMode mode) {
    switch (mode) {
        case GameplayTimingMode::Native30Interpolated: return "native30_interpolated";
        case GameplayTimingMode::Native30NoInterpolation: return "native30_no_interpolation";
        case GameplayTimingMode::Enhanced60: return "enhanced60";
    }
    return "unknown";
}

// Matches whole spellings, case included, and leaves the output unchanged on failure. Each name
// GameplayTimingModeName gives for a known mode parses back to it.
bool ParseGameplayTimingMode(std::string_view text, GameplayTimingMode* out) {
    struct Spelling {
        std::string_view text;
        GameplayTimingMode mode;
    };
    static constexpr std::array<Spelling, 6> kSpellings = {{
        {"native30_interpolated", GameplayTimingMode::Native30Interpolated},
        {"native30-interpolated", GameplayTimingMode::Native30Interpolated},
        {"native30_no_interpolation", GameplayTimingMode::Native30NoInterpolation},
        {"native30-no-interpolation", GameplayTimingMode::Native30NoInterpolation},
        {"enhanced60", GameplayTimingMode::Enhanced60},
        {"enhanced-60", GameplayTimingMode::Enhanced60},
    }};
    if (out == nullptr) return false;
    for (const Spelling& spelling : kSpellings) {
        if (spelling.text == text) {
            *out = spelling.mode;
            return true;
        }
    }
    return false;
}

NativeFrameRateContract ResolveNativeFrameRateContract(GameplayTimingMode mode, std::uint32_t presentation_hz) {
    const auto index = static_cast<std::size_t>(mode);
    if (index >= kModeSimulationHz.size()) throw std::invalid_argument("unknown TAVRO gameplay timing mode");
    const double rate = kModeSimulationHz[index];

    NativeFrameRateContract contract;
    contract.mode = mode;
    contract.simulation_hz = kModeSimulationHz[index];
    contract.presentation_hz = presentation_hz;
    contract.presentation_unlimited = presentation_hz == 0;
    contract.step_seconds = 1.0 / rate;
    // At 30 Hz the update rate is 2, the step scale 1 and the logical delta 1; at 60 Hz they are
    // 1, 0.5 and 0.5.
    contract.native_update_rate = 60.0 / rate;
    contract.native_step_scale = 0.5 * (60.0 / rate);
    contract.logical_frame_delta = 30.0 / rate;
    // The rate must be whole and in range before the cast; 0 marks one that is not, and
    // NativeFrameRatePolicy refuses such a contract.
    const double whole_rate = std::round(contract.native_update_rate);
    contract.a32_update_rate_exact = std::fabs(contract.native_update_rate - whole_rate) <= 1e-9 &&
                                     whole_rate >= 1.0 && whole_rate <= 32767.0;
    contract.a32_update_rate = contract.a32_update_rate_exact ? static_cast<std::uint16_t>(whole_rate) : 0;
    contract.visual_interpolation_allowed = mode == GameplayTimingMode::Native30Interpolated;
    return contract;
}

NativeFrameRateContract ResolveNativeFrameRateContract(std::uint32_t simulation_hz, std::uint32_t presentation_hz) {
    switch (simulation_hz) {
        case 30: return ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, presentation_hz);
        case 60: return ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, presentation_hz);
        default: throw std::invalid_argument("TAVRO gameplay timing supports only semantic 30 or 60 Hz modes");
    }
}

bool ShouldUseNativeVisualInterpolation(const NativeFrameRateContract& contract, bool requested) {
    return requested && contract.visual_interpolation_allowed;
}

NativeGameplayClock::NativeGameplayClock(NativeFrameRateContract contract) : contract_(contract) { RefreshContext(); }

const tavro::gameplay::TimeContext& NativeGameplayClock::Advance() {
    previous_logical_frame_ = current_logical_frame_;
    current_logical_frame_ += contract_.logical_frame_delta;
    ++simulation_tick_;
    RefreshContext();
    return context_;
}

void NativeGameplayClock::Reset() {
    simulation_tick_ = 0;
    previous_logical_frame_ = 0.0;
    current_logical_frame_ = 0.0;
    RefreshContext();
}

bool NativeGameplayClock::Restore(const NativeGameplayClockState& state, std::string* error) {
    const double previous = state.previous_logical_frame;
    const double current = state.current_logical_frame;
    // Allows at most one step between the frames: a 60 Hz clock takes 3.0 to 3.5 but refuses 3.0
    // to 4.0. Equal values pass, as after Reset. Bounding current also bounds previous.
    const bool valid = std::isfinite(previous) && std::isfinite(current) && previous >= 0.0 && previous <= current &&
                       current - previous <= contract_.logical_frame_delta + kLogicalFrameTolerance &&
                       current < kLogicalFrameLimit;
    if (!valid) {
        if (error) *error = "native gameplay clock state is invalid";
        return false;
    }
    simulation_tick_ = state.simulation_tick;
    previous_logical_frame_ = previous;
    current_logical_frame_ = current;
    RefreshContext();
    if (error) error->clear();
    return true;
}

NativeGameplayClockState NativeGameplayClock::CaptureState() const {
    return {simulation_tick_, previous_logical_frame_, current_logical_frame_};
}

void NativeGameplayClock::RefreshContext() {
    context_.stepIndex = simulation_tick_;
    context_.stepSeconds = contract_.step_seconds;
    context_.updateRate = static_cast<float>(contract_.native_update_rate);
    context_.nativeFrameBefore = previous_logical_frame_;
    context_.nativeFrameAfter = current_logical_frame_;
    context_.nativeFrameIndex = LogicalFrameIndex(current_logical_frame_);
    // True on steps that enter a new title frame: at 60 Hz, 0.0 to 0.5 stays in frame 0 and 0.5 to
    // 1.0 crosses into frame 1.
    context_.nativeFrameCrossed = LogicalFrameIndex(previous_logical_frame_) < context_.nativeFrameIndex;
}

// Each difference is taken only when it cannot go below zero, where unsigned ticks would wrap.
// With 100 now and 130 due, 30 ticks remain; at equality both fields are set to 0.
NativeGuestClockDeadline ResolveNativeGuestClockDeadline(std::uint64_t current_ticks, std::uint64_t deadline_ticks) {
    NativeGuestClockDeadline deadline;
    if (deadline_ticks >= current_ticks) deadline.ticks_until_deadline = deadline_ticks - current_ticks;
    if (current_ticks >= deadline_ticks) deadline.ticks_past_deadline = current_ticks - deadline_ticks;
    return deadline;
}

NativeVisualSampleCadence::NativeVisualSampleCadence(std::uint8_t multiplier)
    : fixed_multiplier_(FixedMultiplier(multiplier)) {}

void NativeVisualSampleCadence::Configure(std::uint8_t multiplier) {
    // Compared after folding, so going from 1 to 5, both without a fixed cadence, resets nothing.
    // A real change must reset: an ordinal of 2 kept from multiplier 3 would give 2/2 under
    // multiplier 2.
    const std::uint8_t fixed = FixedMultiplier(multiplier);
    if (fixed == fixed_multiplier_) return;
    fixed_multiplier_ = fixed;
    Reset();
}

void NativeVisualSampleCadence::Reset() {
    source_frame_seen_ = false;
    stats_.last_sample_ordinal = 0;
}

float NativeVisualSampleCadence::Resolve(bool new_source_frame, float alpha) {
    if (new_source_frame) {
        source_frame_seen_ = true;
        stats_.last_sample_ordinal = 0;
        ++stats_.new_source_frames;
        return 0.0f;
    }
    if (fixed_multiplier_ == 0) return ResolveDelayedVisualSampleAlpha(false, alpha);
    if (!source_frame_seen_) return 0.0f;
    ++stats_.repeated_samples;
    // Multiplier 3 gives 0 for the source frame, then 1/3, 2/3, and 2/3 again for further repeats,
    // so a fixed cadence stays below 1.
    if (stats_.last_sample_ordinal + 1 < fixed_multiplier_) {
        ++stats_.last_sample_ordinal;
    } else {
        ++stats_.clamped_repeated_samples;
    }
    return static_cast<float>(stats_.last_sample_ordinal) / static_cast<float>(fixed_multiplier_);
}

float ResolveDelayedVisualSampleAlpha(bool new_source_frame, float alpha) {
    // NaN would pass through std::clamp, so it is caught first; infinities also give 0, not the
    // nearer bound.
    if (new_source_frame || !std::isfinite(alpha)) return 0.0f;
    return std::clamp(alpha, 0.0f, 1.0f);
}

}  // namespace TavroNativeGame
