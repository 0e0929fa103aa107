/*
 * Builds the frame-rate section by letting a series of helpers add their keys to one shared
 * object. The policy supplies the timing contract, the gameplay clock and the hook statistics,
 * while the presentation scheduler, the visual interpolation state and the player bridge come from
 * separate inputs that may be null. Missing inputs give default values, so the set of keys does
 * not depend on how the run was set up. Null is kept for values that do not apply or were not
 * observed, which sets them apart from a real zero.
 */
#include "tavro_native/summary/native_summary_frame_rate.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "fast/records/pica_frame_composition_policy.h"
#include "tavro_native/launcher/harness/native_a32_player_temporal_bridge.h"
#include "tavro_native/launcher/harness/native_frame_rate_policy.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"
#include "tavro_native/launcher/harness/native_presentation_scheduler.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;
using namespace TavroNativeGame;

// The scheduler's deferred backlog never exceeds this.
constexpr std::uint64_t kDeferredGuestRefreshLimit = 8;

// Values outside 0 to 3 are possible because the mode is a plain byte; a mode of 7, for instance,
// gives "unknown". The returned strings are literals, so the pointer stays valid.
const char* CompositionModeName(std::uint8_t mode) {
    switch (mode) {
    case 0: return "disabled";
    case 1: return "fixed_2x";
    case 2: return "fixed_3x";
    case 3: return "adaptive";
    default: return "unknown";
    }
}

// A run always has a policy; a record without one reads as the default mode before any update.
const NativeFrameRatePolicy& PolicyOrDefault(const NativeFrameRatePolicy* policy) {
    // Being static, the default is built once, on the first call even if that call has a policy,
    // and lives until the program ends. That is what makes returning a reference to it valid.
    static const NativeFrameRatePolicy kDefault(
        ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, 60));
    return policy != nullptr ? *policy : kDefault;
}

// Copies the contract and adds values derived from its mode. The cast of the integer rate to 16
// bits keeps its sign, so 0xFFFF is written as -1 and not as 65535.
void AddContract(Json& section, const NativeFrameRateContract& contract) {
    // Enhanced60 alone gets the experimental status and a named compatibility island. The other
    // modes read as baseline with a null island.
    const bool enhanced = contract.mode == GameplayTimingMode::Enhanced60;
    section["mode"] = GameplayTimingModeName(contract.mode);
    section["implementation_status"] = enhanced ? "experimental_a32_compatibility" : "baseline";
    section["compatibility_island"] = enhanced ? Json("a32_gameplay_owner_graph") : Json(nullptr);
    // A constant, so it stays 30 even when `simulation_hz` below differs.
    section["original_simulation_hz"] = std::uint64_t{30};
    section["simulation_hz"] = contract.simulation_hz;
    // An unlimited rate has no number to report, so null replaces whatever the contract's field
    // holds.
    section["presentation_hz"] = contract.presentation_unlimited ? Json(nullptr) : Json(contract.presentation_hz);
    section["presentation_unlimited"] = contract.presentation_unlimited;
    section["step_seconds"] = contract.step_seconds;
    section["native_update_rate"] = contract.native_update_rate;
    section["native_step_scale"] = contract.native_step_scale;
    section["logical_frame_delta"] = contract.logical_frame_delta;
    // The title's integer rate is a signed 16-bit value.
    section["a32_update_rate"] = static_cast<std::int64_t>(static_cast<std::int16_t>(contract.a32_update_rate));
    section["a32_update_rate_exact"] = contract.a32_update_rate_exact;
    section["visual_interpolation_allowed"] = contract.visual_interpolation_allowed;
}

void AddScheduler(Json& section, const NativePresentationScheduler* scheduler) {
    // Stats are fetched once, so the counters below come from a single snapshot. Without a
    // scheduler they take the record's default values.
    const NativePresentationSchedulerStats stats = scheduler != nullptr ? scheduler->Stats() : NativePresentationSchedulerStats{};
    section["presentation_frames"] = stats.presentation_frames;
    section["guest_refreshes_scheduled"] = stats.guest_refreshes_scheduled;
    section["deferred_guest_refresh_observations"] = stats.deferred_guest_refresh_observations;
    section["guest_refreshes_dropped"] = stats.guest_refreshes_dropped;
    section["batched_presentation_frames"] = stats.batched_presentation_frames;
    section["maximum_guest_refresh_batch"] = stats.maximum_guest_refresh_batch;
    // The limit the session built the scheduler with: 4 under "halvoric", 2 otherwise.
    section["guest_refresh_batch_limit"] = scheduler != nullptr ? scheduler->GuestRefreshBatchLimit() : std::uint32_t{0};
    section["maximum_deferred_guest_refreshes"] = stats.maximum_deferred_guest_refreshes;
    // Comes from the constant in this file, not from the scheduler, so it reads 8 even when there
    // is none and the batch limit reads 0. It must be changed together with the scheduler's own
    // bound.
    section["deferred_guest_refresh_limit"] = kDeferredGuestRefreshLimit;
}

// Reports the clock's latest step: the logical frame position before and after it, and whether the
// step crossed into a new logical frame.
void AddGameplayClock(Json& section, const tavro::gameplay::TimeContext& context) {
    section["simulation_tick"] = context.stepIndex;
    section["previous_logical_frame"] = context.nativeFrameBefore;
    section["current_logical_frame"] = context.nativeFrameAfter;
    section["logical_frame_index"] = context.nativeFrameIndex;
    section["crossed_logical_frame"] = context.nativeFrameCrossed;
}

void AddVisualInterpolation(Json& section, const NativeA32WindowSummaryInputs& inputs) {
    // A copy, so the configuration and the default for a missing one are handled alike below.
    const Fast::Renderer3ds::PicaFrameCompositionPolicy composition =
        inputs.visualInterpolationConfig != nullptr ? *inputs.visualInterpolationConfig
                                                    : Fast::Renderer3ds::PicaFrameCompositionPolicy{};
    // Needs both the pointer and the flag behind it. The mode next to it comes from the
    // configuration, so a mode can be set while interpolation is not active.
    section["visual_interpolation_active"] = inputs.visualInterpolationActive != nullptr && *inputs.visualInterpolationActive;
    section["visual_interpolation_mode"] = CompositionModeName(composition.mode);
    section["visual_sample_multiplier"] = composition.subframes;
    // A rate of 0 means that none is set and becomes null.
    section["visual_presentation_rate_hz"] =
        composition.presentationRateHz != 0 ? Json(composition.presentationRateHz) : Json(nullptr);
    section["visual_continuity_epoch"] =
        inputs.visualContinuityEpoch != nullptr ? *inputs.visualContinuityEpoch : std::uint64_t{0};
    const NativeVisualSampleCadence* cadence = inputs.visualSampleCadence;
    const NativeVisualSampleCadenceStats stats = cadence != nullptr ? cadence->Stats() : NativeVisualSampleCadenceStats{};
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array, which gives these five values a level of their own.
    section["visual_sample_cadence"] = {
        {"fixed_multiplier", cadence != nullptr ? cadence->FixedSampleMultiplier() : std::uint8_t{0}},
        {"new_source_frames", stats.new_source_frames},
        {"repeated_samples", stats.repeated_samples},
        {"clamped_repeated_samples", stats.clamped_repeated_samples},
        {"last_sample_ordinal", stats.last_sample_ordinal},
    };
}

Json PlayerTemporalBridge(const NativeA32WindowSummaryInputs& inputs) {
    const NativeA32PlayerTemporalBridgeStats s = inputs.playerTemporalBridge != nullptr
                                                     ? inputs.playerTemporalBridge->Stats()
                                                     : NativeA32PlayerTemporalBridgeStats{};
    Json bridge = Json::object();
    // This looks at the bridge pointer in the projection state, whereas the counters below come
    // from the bridge in the inputs. The two are tested separately, so `enabled` can be false
    // while the counters hold data.
    bridge["enabled"] = inputs.widescreenProjection != nullptr && inputs.widescreenProjection->playerTemporalBridge != nullptr;
    bridge["collision_entries"] = s.collision_entries;
    bridge["collision_returns"] = s.collision_returns;
    bridge["logical_frame_returns"] = s.logical_frame_returns;
    bridge["intermediate_returns"] = s.intermediate_returns;
    bridge["reconciliations"] = s.reconciliations;
    bridge["immediate_floor_type_changes"] = s.immediate_floor_type_changes;
    bridge["native_mutation_mismatches"] = s.native_mutation_mismatches;
    bridge["ledge_increment_paths"] = s.ledge_increment_paths;
    bridge["ledge_wire_overflow_reconciliations"] = s.ledge_wire_overflow_reconciliations;
    bridge["immediate_ledge_type_changes"] = s.immediate_ledge_type_changes;
    bridge["ledge_timer_resets"] = s.ledge_timer_resets;
    bridge["ledge_mutation_mismatches"] = s.ledge_mutation_mismatches;
    bridge["dynamic_wall_gate_evaluations"] = s.dynamic_wall_gate_evaluations;
    bridge["high_ledge_gate_evaluations"] = s.high_ledge_gate_evaluations;
    bridge["low_ledge_gate_evaluations"] = s.low_ledge_gate_evaluations;
    bridge["ledge_gates_reached"] = s.ledge_gates_reached;
    bridge["unmatched_returns"] = s.unmatched_returns;
    bridge["unmatched_ledge_increment_paths"] = s.unmatched_ledge_increment_paths;
    bridge["read_failures"] = s.read_failures;
    bridge["write_failures"] = s.write_failures;
    return bridge;
}

// Writes what the policy's hooks saw and changed. Addresses are written as plain numbers, not as
// hexadecimal text.
void AddPolicyStats(Json& section, const NativeFrameRatePolicyStats& s) {
    section["game_state_updates_observed"] = s.game_state_updates_observed;
    section["update_rate_writes"] = s.update_rate_writes;
    section["frame_pacing_commits_observed"] = s.frame_pacing_commits_observed;
    section["frame_pacing_writes"] = s.frame_pacing_writes;
    section["frame_pacing_frames_observed"] = s.frame_pacing_frames_observed;
    section["frame_pacing_decisions_observed"] = s.frame_pacing_decisions_observed;
    section["frame_pacing_deadline_writes"] = s.frame_pacing_deadline_writes;
    section["read_failures"] = s.read_failures;
    section["write_failures"] = s.write_failures;
    section["last_game_state_address"] = s.last_game_state_address;
    section["last_time_state_address"] = s.last_time_state_address;
    // An empty optional gives null, so a rate never observed differs from an observed 0. Otherwise
    // the value is read as signed 16-bit, as in the contract: 0xFFFE becomes -2.
    section["last_observed_update_rate"] =
        s.last_observed_update_rate.has_value()
            ? Json(static_cast<std::int64_t>(static_cast<std::int16_t>(*s.last_observed_update_rate)))
            : Json(nullptr);
    section["last_frame_pacing_state_address"] = s.last_frame_pacing_state_address;
    // The four pacing values are valid together once an interval or deadline hook succeeded.
    const auto pacing = [&](std::uint32_t value) { return s.frame_pacing_values_observed ? Json(value) : Json(nullptr); };
    // The four values share one flag, so they are either all numbers or all null.
    section["last_observed_maximum_interval"] = pacing(s.last_observed_maximum_interval);
    section["last_observed_interval"] = pacing(s.last_observed_interval);
    section["last_observed_deadline"] = pacing(s.last_observed_deadline);
    section["last_observed_vsync_counter"] = pacing(s.last_observed_vsync_counter);
}

}  // namespace

Json BuildSummaryFrameRate(const NativeA32WindowSummaryInputs& inputs) {
    // Chosen once, so the contract, the clock and the statistics below describe the same policy
    // object.
    const NativeFrameRatePolicy& policy = PolicyOrDefault(inputs.frameRatePolicy);
    Json section = Json::object();
    AddContract(section, policy.Contract());
    AddScheduler(section, inputs.presentationScheduler);
    AddGameplayClock(section, policy.GameplayClock().Context());
    AddVisualInterpolation(section, inputs);
    // The bridge needs an object of its own: it has `read_failures` and `write_failures` keys, and
    // so do the policy statistics added next. In one flat object the later values would overwrite
    // the earlier ones.
    section["player_temporal_bridge"] = PlayerTemporalBridge(inputs);
    AddPolicyStats(section, policy.Stats());
    return section;
}

}  // namespace TavroA32Window
