/*
 * Builds the frame-rate section of the window summary from real timing objects and checks its
 * keys, values and JSON types. TimingParts creates the policy, scheduler, cadence, bridge,
 * observer and composition, and points one inputs record at them. The builder reads through those
 * pointers, so a test changes a part and builds again to see the new value. The first test covers
 * the contract of three timing modes before anything has run. The second drives one set of parts
 * through scheduling, composition, cadence and pacing steps, in that order, and its later checks
 * rely on the state left by the earlier steps.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/records/pica_frame_composition_policy.h"
#include "tavro_native/launcher/harness/native_a32_player_temporal_bridge.h"
#include "tavro_native/launcher/harness/native_a32_title_timing_table.h"
#include "tavro_native/launcher/harness/native_frame_rate_policy.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"
#include "tavro_native/launcher/harness/native_presentation_scheduler.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_frame_rate.h"
#include "tavro_test/sparse_memory_bus.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using namespace TavroNativeGame;
using TavroA32Window::NativeA32WindowSummaryInputs;

using summary_test::KeySet;

// The complete key set of the section. It is compared for equality, so a key that is added,
// dropped or renamed in the builder fails the test until this list is changed with it.
const std::set<std::string> kFrameRateKeys = {
    "mode", "implementation_status", "compatibility_island", "original_simulation_hz", "simulation_hz",
    "presentation_hz", "presentation_unlimited", "step_seconds", "native_update_rate", "native_step_scale",
    "logical_frame_delta", "a32_update_rate", "a32_update_rate_exact", "visual_interpolation_allowed",
    "presentation_frames", "guest_refreshes_scheduled", "deferred_guest_refresh_observations",
    "guest_refreshes_dropped", "batched_presentation_frames", "maximum_guest_refresh_batch",
    "guest_refresh_batch_limit", "maximum_deferred_guest_refreshes", "deferred_guest_refresh_limit",
    "simulation_tick", "previous_logical_frame", "current_logical_frame", "logical_frame_index",
    "crossed_logical_frame", "visual_interpolation_active", "visual_interpolation_mode", "visual_sample_multiplier",
    "visual_presentation_rate_hz", "visual_continuity_epoch", "visual_sample_cadence", "player_temporal_bridge",
    "game_state_updates_observed", "update_rate_writes", "frame_pacing_commits_observed", "frame_pacing_writes",
    "frame_pacing_frames_observed", "frame_pacing_decisions_observed", "frame_pacing_deadline_writes",
    "read_failures", "write_failures", "last_game_state_address", "last_time_state_address",
    "last_observed_update_rate", "last_frame_pacing_state_address", "last_observed_maximum_interval",
    "last_observed_interval", "last_observed_deadline", "last_observed_vsync_counter"};

// The complete key set of the nested player_temporal_bridge object, compared for equality in the
// same way. Apart from "enabled", the first test expects each of these to be a counter that starts
// at 0.
const std::set<std::string> kBridgeKeys = {
    "enabled", "collision_entries", "collision_returns", "logical_frame_returns", "intermediate_returns",
    "reconciliations", "immediate_floor_type_changes", "native_mutation_mismatches", "ledge_increment_paths",
    "ledge_wire_overflow_reconciliations", "immediate_ledge_type_changes", "ledge_timer_resets",
    "ledge_mutation_mismatches", "dynamic_wall_gate_evaluations", "high_ledge_gate_evaluations",
    "low_ledge_gate_evaluations", "ledge_gates_reached", "unmatched_returns", "unmatched_ledge_increment_paths",
    "read_failures", "write_failures"};

// The session's timing parts for one mode, as its set-up builds them.
struct TimingParts {
    // The halvoric flag picks both the backlog policy and the batch limit: with it the scheduler
    // defers backlog and releases up to 4 refreshes at once, without it the limit is 2. Enhanced60
    // also defers backlog but keeps the limit of 2. The scheduler takes its rate from
    // policy.Contract(), so the policy has to be initialised first.
    TimingParts(GameplayTimingMode mode, std::uint32_t presentationHz, bool halvoric)
        : policy(ResolveNativeFrameRateContract(mode, presentationHz)),
          scheduler(policy.Contract().simulation_hz,
                    halvoric || mode == GameplayTimingMode::Enhanced60 ? NativeSimulationCatchUpPolicy::DeferBacklog
                                                                        : NativeSimulationCatchUpPolicy::DropExcess,
                    halvoric ? 4 : 2),
          cadence(0) {
        // The inputs get the bridge in each mode, but the observer is linked to it only for
        // Enhanced60, which is also the one row where the test expects the bridge to report
        // enabled as true.
        if (mode == GameplayTimingMode::Enhanced60) observer.playerTemporalBridge = &bridge;
        // These are addresses of this object's own members. A copy of TimingParts would carry
        // pointers to the object it was copied from, so the parts are built in place and used
        // there.
        inputs.frameRatePolicy = &policy;
        inputs.presentationScheduler = &scheduler;
        inputs.visualSampleCadence = &cadence;
        inputs.playerTemporalBridge = &bridge;
        inputs.widescreenProjection = &observer;
        inputs.visualInterpolationConfig = &composition;
        inputs.visualInterpolationActive = &interpolationActive;
        inputs.visualContinuityEpoch = &epoch;
    }

    // Members are initialised in declaration order, whatever the order in the constructor's list,
    // so policy must stay above scheduler.
    NativeFrameRatePolicy policy;
    NativePresentationScheduler scheduler;
    NativeVisualSampleCadence cadence;
    NativeA32PlayerTemporalBridge bridge;
    TavroA32Window::NativeWidescreenProjectionState observer;
    Fast::Renderer3ds::PicaFrameCompositionPolicy composition;
    bool interpolationActive = false;
    std::uint64_t epoch = 0;
    NativeA32WindowSummaryInputs inputs;
};

TEST(SummaryFrameRate, TheThreeModesReportTheirContracts) {
    // One mode with the values its section must show. The presentation and island fields are json
    // so that a row can expect either a value or null.
    struct Row {
        GameplayTimingMode mode;
        std::uint32_t presentationHz;
        const char* name;
        json presentation;
        std::uint64_t simulationHz;
        double step, updateRate, stepScale, logicalDelta;
        std::int64_t a32Rate;
        bool interpolationAllowed;
        const char* status;
        json island;
        bool bridge;
    };
    // The rates in each row hang together: simulation rate times update rate is 60, and the step
    // scale is 30 divided by the simulation rate. For Enhanced60 that gives 60 * 1.0 = 60 and 30 /
    // 60 = 0.5; for the two 30 Hz modes, 30 * 2.0 = 60 and 30 / 30 = 1.0.
    const Row rows[] = {
        {GameplayTimingMode::Native30Interpolated, 0, "native30_interpolated", nullptr, 30, 1.0 / 30, 2.0, 1.0, 1.0, 2,
         true, "baseline", nullptr, false},
        {GameplayTimingMode::Enhanced60, 60, "enhanced60", 60, 60, 1.0 / 60, 1.0, 0.5, 0.5, 1, false,
         "experimental_a32_compatibility", "a32_gameplay_owner_graph", true},
        {GameplayTimingMode::Native30NoInterpolation, 60, "native30_no_interpolation", 60, 30, 1.0 / 30, 2.0, 1.0, 1.0,
         2, false, "baseline", nullptr, false},
    };
    for (const Row& row : rows) {
        TimingParts parts(row.mode, row.presentationHz, false);
        const json section = TavroA32Window::BuildSummaryFrameRate(parts.inputs);
        EXPECT_EQ(KeySet(section), kFrameRateKeys) << row.name;
        EXPECT_EQ(section.at("mode"), row.name);
        // A presentation rate of 0 stands for no limit: the section then writes null here and sets
        // presentation_unlimited to true, so a reader never meets a rate of 0.
        EXPECT_EQ(section.at("presentation_hz"), row.presentation) << row.name;
        EXPECT_EQ(section.at("presentation_unlimited"), row.presentationHz == 0) << row.name;
        EXPECT_EQ(section.at("original_simulation_hz"), 30) << row.name;
        EXPECT_EQ(section.at("simulation_hz"), row.simulationHz) << row.name;
        // Compared exactly as doubles. A step that passed through a float on its way would no
        // longer equal 1.0 / 30 and would fail here.
        EXPECT_EQ(section.at("step_seconds"), row.step) << row.name;
        EXPECT_EQ(section.at("native_update_rate"), row.updateRate) << row.name;
        EXPECT_EQ(section.at("native_step_scale"), row.stepScale) << row.name;
        EXPECT_EQ(section.at("logical_frame_delta"), row.logicalDelta) << row.name;
        // The type needs its own check because nlohmann::json compares numbers across types, so
        // 2.0 would pass the equality test on the next line.
        EXPECT_TRUE(section.at("a32_update_rate").is_number_integer()) << row.name;
        EXPECT_EQ(section.at("a32_update_rate"), row.a32Rate) << row.name;
        EXPECT_EQ(section.at("a32_update_rate_exact"), true) << row.name;
        EXPECT_EQ(section.at("visual_interpolation_allowed"), row.interpolationAllowed) << row.name;
        EXPECT_EQ(section.at("implementation_status"), row.status) << row.name;
        EXPECT_EQ(section.at("compatibility_island"), row.island) << row.name;
        EXPECT_EQ(section.at("visual_interpolation_active"), false) << row.name;

        const json& bridge = section.at("player_temporal_bridge");
        EXPECT_EQ(KeySet(bridge), kBridgeKeys) << row.name;
        EXPECT_EQ(bridge.at("enabled"), row.bridge) << row.name;
        // No hook has run yet, so whatever the mode, each counter must still be 0; the key is
        // printed to tell which one is not.
        for (const auto& [key, value] : bridge.items()) {
            if (key != "enabled") {
                EXPECT_EQ(value, 0) << row.name << " " << key;
            }
        }

        // Before the first update and pacing hook: a clock at rest and no pacing values.
        EXPECT_EQ(section.at("simulation_tick"), 0) << row.name;
        EXPECT_EQ(section.at("previous_logical_frame"), 0.0) << row.name;
        EXPECT_EQ(section.at("current_logical_frame"), 0.0) << row.name;
        EXPECT_EQ(section.at("logical_frame_index"), 0) << row.name;
        EXPECT_EQ(section.at("crossed_logical_frame"), false) << row.name;
        // Null means that nothing has been observed, which a reader must be able to tell from an
        // observed 0. The second test shows the other side, with interval values of 0 after a
        // pacing hook.
        for (const char* key : {"last_observed_update_rate", "last_observed_maximum_interval", "last_observed_interval",
                                "last_observed_deadline", "last_observed_vsync_counter"}) {
            EXPECT_TRUE(section.at(key).is_null()) << row.name << " " << key;
        }
        // This is the batch limit TimingParts passes when halvoric is false, so it shows that the
        // section reports the scheduler's setting.
        EXPECT_EQ(section.at("guest_refresh_batch_limit"), 2) << row.name;
        EXPECT_EQ(section.at("deferred_guest_refresh_limit"), 8) << row.name;
    }
}

// Built with halvoric true and a rate of 60, so the scheduler's limits differ from those in the
// first test and a fixed number in the builder would be noticed.
TEST(SummaryFrameRate, SchedulerClockCompositionAndPacingValuesAreCopied) {
    TimingParts parts(GameplayTimingMode::Native30Interpolated, 60, true);
    // Three host frames at 30 Hz steps, the last one a long stall.
    parts.scheduler.Advance(0.0);
    parts.scheduler.Advance(1.0 / 30);
    // Half a second holds 15 steps of 1/30 s, far more than the batch limit of 4. The batch is
    // therefore cut to 4, which is the maximum expected below, and the deferral counters have
    // something to count.
    parts.scheduler.Advance(0.5);
    // Mode 3 is the one written as "adaptive". Its rate of 0 has to come out as null, while a
    // subframe count of 0 stays the number 0.
    parts.composition.mode = 3;
    parts.composition.subframes = 0;
    parts.composition.presentationRateHz = 0;
    parts.interpolationActive = true;
    parts.epoch = 5;
    const json adaptive = TavroA32Window::BuildSummaryFrameRate(parts.inputs);
    // Expected values come from the scheduler itself, so these checks cover the copying into the
    // section and not the scheduler's arithmetic. Only the frame count and the largest batch are
    // fixed numbers.
    const NativePresentationSchedulerStats& stats = parts.scheduler.Stats();
    // The first call, Advance(0.0), counts as a presented frame although no time has passed.
    EXPECT_EQ(adaptive.at("presentation_frames"), 3);
    EXPECT_EQ(adaptive.at("guest_refreshes_scheduled"), stats.guest_refreshes_scheduled);
    EXPECT_EQ(adaptive.at("deferred_guest_refresh_observations"), stats.deferred_guest_refresh_observations);
    EXPECT_EQ(adaptive.at("batched_presentation_frames"), stats.batched_presentation_frames);
    EXPECT_EQ(adaptive.at("maximum_guest_refresh_batch"), 4);
    EXPECT_EQ(adaptive.at("maximum_deferred_guest_refreshes"), stats.maximum_deferred_guest_refreshes);
    // The "halvoric" scheduler's own limit, not the usual 2.
    EXPECT_EQ(adaptive.at("guest_refresh_batch_limit"), 4);
    EXPECT_EQ(adaptive.at("visual_interpolation_mode"), "adaptive");
    EXPECT_TRUE(adaptive.at("visual_presentation_rate_hz").is_null());
    EXPECT_EQ(adaptive.at("visual_sample_multiplier"), 0);
    EXPECT_EQ(adaptive.at("visual_interpolation_active"), true);
    EXPECT_EQ(adaptive.at("visual_continuity_epoch"), 5);
    EXPECT_EQ(adaptive.at("visual_sample_cadence"), (json{{"fixed_multiplier", 0}, {"new_source_frames", 0},
                                                          {"repeated_samples", 0}, {"clamped_repeated_samples", 0},
                                                          {"last_sample_ordinal", 0}}));

    // Mode 7 has no name in the section and must give "unknown" instead of failing. The rate and
    // the multiplier are still written as they stand.
    parts.composition.mode = 7;
    parts.composition.presentationRateHz = 90;
    parts.composition.subframes = 3;
    // The cadence starts with a multiplier of 0, so it is configured before samples are resolved.
    // One call passes true and one false, to feed both the new-frame and the repeated-sample
    // counters.
    parts.cadence.Configure(3);
    parts.cadence.Resolve(true, 0.0f);
    parts.cadence.Resolve(false, 0.5f);
    // The inputs are reused unchanged; the new values appear because they point at the live parts.
    // The earlier adaptive section is a finished JSON value and keeps its old contents.
    const json other = TavroA32Window::BuildSummaryFrameRate(parts.inputs);
    EXPECT_EQ(other.at("visual_interpolation_mode"), "unknown");
    EXPECT_EQ(other.at("visual_presentation_rate_hz"), 90);
    EXPECT_EQ(other.at("visual_sample_multiplier"), 3);
    EXPECT_EQ(other.at("visual_sample_cadence").at("fixed_multiplier"), 3);
    EXPECT_EQ(other.at("visual_sample_cadence").at("new_source_frames"), parts.cadence.Stats().new_source_frames);
    EXPECT_EQ(other.at("visual_sample_cadence").at("repeated_samples"), parts.cadence.Stats().repeated_samples);

    // Only a deadline hook has succeeded: the four pacing values are numbers, the two interval ones 0.
    tavro_test::SparseMemoryBus bus;
    constexpr std::uint32_t kPacingState = 0x08300000;
    // The deadline lies at an offset from the pacing state, while the vsync counter has an address
    // of its own. The distinct values 17 and 40 would reveal a swap of the two in the section.
    bus.Poke32(kPacingState + TitleTiming::kFramePacingDeadline, 17);
    bus.Poke32(TitleTiming::kVsyncCounter, 40);
    // Pacing is begun for this state address before the deadline is applied to the same address.
    // The two calls together must count as one frame, one decision and one deadline write.
    parts.policy.BeginFramePacing(kPacingState);
    ASSERT_TRUE(parts.policy.ApplyFramePacingDeadline(kPacingState, bus)) << parts.policy.LastError();
    const json paced = TavroA32Window::BuildSummaryFrameRate(parts.inputs);
    EXPECT_EQ(paced.at("frame_pacing_frames_observed"), 1);
    EXPECT_EQ(paced.at("frame_pacing_decisions_observed"), 1);
    EXPECT_EQ(paced.at("frame_pacing_deadline_writes"), 1);
    EXPECT_EQ(paced.at("last_frame_pacing_state_address"), kPacingState);
    EXPECT_EQ(paced.at("last_observed_maximum_interval"), 0);
    EXPECT_EQ(paced.at("last_observed_interval"), 0);
    EXPECT_EQ(paced.at("last_observed_deadline"), 17);
    EXPECT_EQ(paced.at("last_observed_vsync_counter"), 40);
    // No update-rate hook has run, so this value stays null even though the pacing values have
    // become numbers.
    EXPECT_TRUE(paced.at("last_observed_update_rate").is_null());
}

}  // namespace
