/*
 * Builds three sections on how the run kept time: the host's refresh pacing, the guest clock with
 * its vertical blank deadlines, and the startup preparation. None of them changes its inputs. A
 * missing part still yields its keys, with zero, false or, for the target rate, null as the value.
 */
#include "tavro_native/summary/native_summary_realtime.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/launcher/harness/native_refresh_pacer.h"
#include "tavro_native/session/records/native_preparation_screen.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;

// Guest system ticks per second.
constexpr double kSystemTicksPerSecond = 268111856.0;

constexpr const char* kPreparationNote =
    "The guest waits for the startup preparation; the first frames render under the preparation screen until they "
    "run within budget. The benchmark window starts after it.";

// Returns a copy of the pointed-to value, or a value-initialized T for null, which is 0 for the
// tick counters read through it.
template <typename T>
T ValueOrZero(const T* value) {
    return value != nullptr ? *value : T{};
}

}  // namespace

// The values come from two moments. The given statistics were copied earlier by the caller, while
// elapsed time, mean interval and RMS error are asked of the pacer during this call, so the two
// groups need not match exactly.
Json BuildSummaryRealtimePacing(const NativeA32WindowSummaryInputs& inputs,
                                const TavroNativeGame::NativeRealtimePacerStats& stats) {
    // The first star reaches the optional and the second the pacer inside it. The resulting
    // pointer is valid only while that optional keeps its value.
    const TavroNativeGame::NativeRealtimeRefreshPacer* pacer =
        inputs.refreshPacer != nullptr && inputs.refreshPacer->has_value() ? &**inputs.refreshPacer : nullptr;
    Json section = Json::object();
    // A pacer that exists but is switched off also gives false here, and its other figures are
    // still written.
    section["enabled"] = pacer != nullptr && pacer->Enabled();
    // The platform's stand-ins: a raised thread priority and a fine steady-clock sleep, true only
    // when they took effect.
    section["multimedia_scheduling_active"] = pacer != nullptr && pacer->ThreadScope().Active();
    section["high_resolution_wait_available"] = pacer != nullptr && pacer->HighResolutionWaitAvailable();
    section["basis"] = "realtime_when_no_frame_limit";
    section["waits"] = stats.waits;
    section["deadline_misses"] = stats.deadline_misses;
    section["carried_deadline_debt"] = stats.carried_deadline_debt;
    section["deadline_resyncs"] = stats.deadline_resyncs;
    section["sleep_seconds"] = stats.sleep_seconds;
    section["spin_seconds"] = stats.spin_seconds;
    section["host_loop_seconds"] = pacer != nullptr ? pacer->ElapsedSeconds() : 0.0;
    section["presentation_intervals"] = stats.presentation_intervals;
    section["mean_interval_seconds"] = pacer != nullptr ? pacer->MeanIntervalSeconds() : 0.0;
    section["minimum_interval_seconds"] = stats.minimum_interval_seconds;
    section["maximum_interval_seconds"] = stats.maximum_interval_seconds;
    section["rms_interval_error_seconds"] = pacer != nullptr ? pacer->RmsIntervalErrorSeconds() : 0.0;
    section["maximum_interval_error_seconds"] = stats.maximum_interval_error_seconds;
    section["maximum_lateness_seconds"] = stats.maximum_lateness_seconds;
    const std::uint32_t rate = pacer != nullptr ? pacer->TargetRateHz() : 0;
    // A rate of 0 becomes null, so a reader can tell "no target" from a real rate; 60 stays the
    // number 60.
    section["target_refresh_hz"] = rate != 0 ? Json(rate) : Json(nullptr);
    return section;
}

// The overshoot is written both as raw ticks and as seconds, from one read of the counter so that
// the two agree.
Json BuildSummaryGuestClock(const NativeA32WindowSummaryInputs& inputs) {
    const std::uint64_t overshoot = ValueOrZero(inputs.maxVBlankDeadlineOvershootTicks);
    Json section = Json::object();
    section["system_ticks"] = inputs.services != nullptr ? inputs.services->SystemTicks() : std::uint64_t{0};
    section["next_vblank_tick"] = ValueOrZero(inputs.nextVBlankTick);
    section["late_vblank_deadlines"] = ValueOrZero(inputs.lateVBlankDeadlines);
    section["maximum_vblank_deadline_overshoot_ticks"] = overshoot;
    // Converted to double before dividing, which keeps the fraction: 134,055,928 ticks give 0.5
    // seconds.
    section["maximum_vblank_deadline_overshoot_seconds"] = static_cast<double>(overshoot) / kSystemTicksPerSecond;
    return section;
}

// Without a screen, "completed" is false, just as for a preparation that has not finished; the
// zero counts beside it do not prove which case applied.
Json BuildSummaryInitialPreparation(const NativeA32WindowSummaryInputs& inputs) {
    const TavroNativeGame::NativePreparationScreen* screen = inputs.preparationScreen;
    Json section = Json::object();
    section["parts"] = screen != nullptr ? screen->Parts() : std::uint64_t{0};
    section["startup_seconds"] = screen != nullptr ? screen->StartupSeconds() : 0.0;
    section["wait_seconds"] = screen != nullptr ? screen->WaitSeconds() : 0.0;
    section["first_frames"] = screen != nullptr ? screen->FirstFrames() : std::uint32_t{0};
    section["first_frames_seconds"] = screen != nullptr ? screen->FirstFramesSeconds() : 0.0;
    section["completed"] = screen != nullptr && screen->Done();
    section["note"] = kPreparationNote;
    return section;
}

}  // namespace TavroA32Window
