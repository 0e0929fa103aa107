/*
 * Checks the visual interpolation section of the summary and the execution scheduler section
 * nested in it. The tests fill counter, timing and transition records with numbers that can be
 * recognised, build the JSON and compare it key by key. Transitions go through
 * AppendVisualTransitionRecord into a deque, which the builder then empties, so a deque serves for
 * one build. Derived values, such as coverage and scheduler overhead, are also tested where the
 * plain formula would give a negative number or NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/planning/tavro_pica_presentation_counters.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"
#include "tavro_native/planning/tavro_pica_visual_transition.h"
#include "tavro_native/session/records/native_pica_drain_counters.h"
#include "tavro_native/session/records/visual_presentation_counters.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_execution_scheduler.h"
#include "tavro_native/summary/native_summary_visual_interpolation.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using TavroA32Window::NativeA32WindowSummaryInputs;
using TavroA32Window::VisualTransitionRecord;

using summary_test::KeySet;

// Fills the fields with different offsets from base, so a swapped field shows. matched_draws has
// to be the sum of the four kinds of match: (base + 1) + (base + 2) + (base + 3) + (base + 4) is 4
// * base + 10. The tests check that sum again in the JSON.
TavroNativeGame::TavroPicaVisualTransitionStats TransitionStats(std::uint64_t base) {
    TavroNativeGame::TavroPicaVisualTransitionStats stats;
    stats.strict_unique_matched_draws = base + 1;
    stats.strict_ordinal_matched_draws = base + 2;
    stats.structural_ordinal_matched_draws = base + 3;
    stats.pipeline_ordinal_matched_draws = base + 4;
    stats.matched_draws = 4 * base + 10;
    stats.changed_continuous_draws = base + 5;
    stats.changed_per_instance_vertex_draws = base + 6;
    stats.changed_per_vertex_draws = base + 7;
    stats.ambiguous_previous_draws = base + 8;
    stats.ambiguous_current_draws = base + 9;
    stats.unmatched_previous_draws = base + 11;
    stats.unmatched_current_draws = base + 12;
    stats.top_target_matched_draws = base + 13;
    // These fractions are exact in binary, so they can be compared with plain equality later.
    stats.matched_draw_coverage = 0.75;
    stats.median_normalized_continuous_delta = 0.125;
    stats.p90_normalized_continuous_delta = 0.5;
    return stats;
}

TEST(SummaryVisualInterpolation, CountersTimingAndTheNewestThousandTransitions) {
    TavroA32Window::VisualPresentationCounters counters;
    TavroA32Window::NativePicaDrainCounters drain;
    // The position gives the value, 1000 to 1011, and the expected pairs below rely on it. The
    // first word belongs to the drain counters and the others to the presentation counters.
    std::uint64_t* words[] = {&drain.selectedTopTransfers,      &counters.newVisualFrames,
                              &counters.visualSamplesExecuted,     &counters.uninterpolatedPresentations,
                              &counters.discontinuityPresentations, &counters.existingScanoutPresentations,
                              &counters.rejectedTransitions,       &counters.attemptedTransitions,
                              &counters.executedDraws,             &counters.interpolatedDraws,
                              &counters.interpolatedPerInstanceVertexDraws, &counters.interpolatedPerVertexDraws};
    for (std::size_t i = 0; i < std::size(words); ++i) *words[i] = 1000 + i;
    // Two additions show that the sums accumulate and are not replaced:
    // strict_unique_matched_draws becomes 101 + 201 = 302, and matched_draws 410 + 810 = 1220.
    counters.transitionSums.Add(TransitionStats(100));
    counters.transitionSums.Add(TransitionStats(200));
    // The order is matching, analysis, sampling, in nanoseconds.
    TavroNativeGame::TavroPicaVisualInterpolationTiming timing{1500000000, 250000000, 3};
    std::deque<VisualTransitionRecord> records;
    for (std::uint32_t i = 1; i <= 1500; ++i) {
        // The values are host frame, previous sequence, current sequence, statistics, threshold
        // and the continuous flag. Host frame and previous sequence are both i, while the current
        // sequence is one higher; even frames count as continuous.
        TavroA32Window::AppendVisualTransitionRecord(records, {i, i, i + 1, TransitionStats(i), 0.5, i % 2 == 0});
    }
    // The inputs take a pointer to the flag, so it needs a variable that lives until the section
    // is built.
    const bool active = true;
    TavroNativeGame::TavroPicaPresentationScheduler scheduler;
    NativeA32WindowSummaryInputs inputs;
    inputs.visualInterpolationCounters = &counters;
    inputs.picaDrainCounters = &drain;
    inputs.visualInterpolationTiming = &timing;
    inputs.visualInterpolationActive = &active;
    inputs.recentTransitions = &records;
    inputs.picaPresentationScheduler = &scheduler;
    const json section = TavroA32Window::BuildSummaryVisualInterpolation(inputs);

    // Compared as a set, so a key that is added or dropped fails here whatever its position.
    EXPECT_EQ(KeySet(section),
              (std::set<std::string>{
                  "snapshot_replay_enabled", "cross_frame_history_enabled", "selected_top_transfers",
                  "complete_snapshots", "transitions", "matched_draws", "strict_unique_matched_draws",
                  "strict_ordinal_matched_draws", "structural_ordinal_matched_draws", "pipeline_ordinal_matched_draws",
                  "changed_continuous_draws", "changed_per_instance_vertex_draws", "changed_per_vertex_draws",
                  "ambiguous_previous_draws", "ambiguous_current_draws", "unmatched_previous_draws",
                  "unmatched_current_draws", "samples_presented", "direct_current_frames_presented",
                  "reused_snapshot_presentations", "discontinuities", "namespace_resynchronizations", "sample_draws",
                  "interpolated_draws", "interpolated_per_instance_vertex_draws", "interpolated_per_vertex_draws",
                  "matching_seconds", "analysis_seconds", "sampling_seconds", "pending_draws", "execution_scheduler",
                  "recent_transitions"}));
    // Both keys follow the single active flag.
    EXPECT_EQ(section.at("snapshot_replay_enabled"), true);
    EXPECT_EQ(section.at("cross_frame_history_enabled"), true);
    // Several keys differ from their counters in name: uninterpolatedPresentations gives
    // direct_current_frames_presented, discontinuityPresentations gives
    // namespace_resynchronizations, and rejectedTransitions gives discontinuities. The last one is
    // easy to connect to the wrong counter.
    const std::pair<const char*, std::uint64_t> copies[] = {
        {"selected_top_transfers", 1000}, {"complete_snapshots", 1001}, {"samples_presented", 1002},
        {"direct_current_frames_presented", 1003}, {"namespace_resynchronizations", 1004},
        {"reused_snapshot_presentations", 1005}, {"discontinuities", 1006}, {"transitions", 1007},
        {"sample_draws", 1008}, {"interpolated_draws", 1009}, {"interpolated_per_instance_vertex_draws", 1010},
        {"interpolated_per_vertex_draws", 1011}, {"strict_unique_matched_draws", 302},
        {"strict_ordinal_matched_draws", 304}, {"structural_ordinal_matched_draws", 306},
        {"pipeline_ordinal_matched_draws", 308}, {"matched_draws", 1220}, {"changed_continuous_draws", 310},
        {"changed_per_instance_vertex_draws", 312}, {"changed_per_vertex_draws", 314},
        {"ambiguous_previous_draws", 316}, {"ambiguous_current_draws", 318}, {"unmatched_previous_draws", 322},
        {"unmatched_current_draws", 324}, {"pending_draws", 0}};
    for (const auto& [key, value] : copies) EXPECT_EQ(section.at(key), value) << key;
    // Repeats on the JSON the rule that TransitionStats sets up: 302 + 304 + 306 + 308 = 1220.
    EXPECT_EQ(section.at("matched_draws").get<std::uint64_t>(),
              section.at("strict_unique_matched_draws").get<std::uint64_t>() +
                  section.at("strict_ordinal_matched_draws").get<std::uint64_t>() +
                  section.at("structural_ordinal_matched_draws").get<std::uint64_t>() +
                  section.at("pipeline_ordinal_matched_draws").get<std::uint64_t>());
    // Written as count times 1e-9, because the exact comparison needs the same floating-point
    // operation as the builder; 1.5 or a division could differ in the last bit.
    EXPECT_EQ(section.at("matching_seconds"), 1500000000 * 1e-9);
    EXPECT_EQ(section.at("analysis_seconds"), 250000000 * 1e-9);
    EXPECT_EQ(section.at("sampling_seconds"), 3 * 1e-9);
    // 25 counters, 12 timings, the timing_enabled flag and the derived overhead.
    EXPECT_EQ(section.at("execution_scheduler").size(), 39u);

    // The newest 1,024 of 1,500 transitions, oldest first; the session's list is left empty.
    const json& recent = section.at("recent_transitions");
    ASSERT_EQ(recent.size(), 1024u);
    // 1500 - 1024 = 476 records fall away at the old end, so the first one kept is 477.
    EXPECT_EQ(recent.front().at("host_frame"), 477);
    EXPECT_EQ(recent.back().at("host_frame"), 1500);
    // Building the section has a side effect on the session's records: a second build from the
    // same inputs would list no transitions.
    EXPECT_TRUE(records.empty());
    const json& last = recent.back();
    // A transition lists fewer statistics than it carries: the ambiguous counts and
    // changed_continuous_draws appear only as sums in the section above.
    EXPECT_EQ(KeySet(last), (std::set<std::string>{
                              "host_frame", "previous_sequence", "current_sequence", "matched_draws",
                              "strict_unique_matched_draws", "strict_ordinal_matched_draws",
                              "structural_ordinal_matched_draws", "pipeline_ordinal_matched_draws",
                              "changed_per_instance_vertex_draws", "changed_per_vertex_draws",
                              "unmatched_previous_draws", "unmatched_current_draws", "top_target_matched_draws",
                              "matched_draw_coverage", "median_normalized_continuous_delta",
                              "p90_normalized_continuous_delta", "continuity_threshold", "continuous"}));
    EXPECT_EQ(last.at("previous_sequence"), 1500);
    EXPECT_EQ(last.at("current_sequence"), 1501);
    // Record 1500 has base 1500: 6010 matched draws here, and 1500 + 13 for the top target below.
    EXPECT_EQ(last.at("matched_draws"), 4 * 1500 + 10);
    EXPECT_EQ(last.at("top_target_matched_draws"), 1513);
    EXPECT_EQ(last.at("matched_draw_coverage"), 0.75);
    EXPECT_EQ(last.at("continuity_threshold"), 0.5);
    EXPECT_EQ(last.at("continuous"), true);
    for (const json& record : recent) {
        // ASSERT stops at the first record that breaks the sum, instead of reporting up to 1024
        // failures.
        ASSERT_EQ(record.at("matched_draws").get<std::uint64_t>(),
                  record.at("strict_unique_matched_draws").get<std::uint64_t>() +
                      record.at("strict_ordinal_matched_draws").get<std::uint64_t>() +
                      record.at("structural_ordinal_matched_draws").get<std::uint64_t>() +
                      record.at("pipeline_ordinal_matched_draws").get<std::uint64_t>());
    }

    // A run without the flag and without records.
    const json idle = TavroA32Window::BuildSummaryVisualInterpolation(NativeA32WindowSummaryInputs{});
    EXPECT_EQ(idle.at("snapshot_replay_enabled"), false);
    EXPECT_EQ(idle.at("cross_frame_history_enabled"), false);
    EXPECT_EQ(idle.at("recent_transitions"), json::array());
    EXPECT_EQ(idle.at("execution_scheduler").at("timing_enabled"), false);
}

// Coverage is a share of the draws, and two frames without draws leave nothing to divide by. The
// summary has to show 0.0 then, not NaN.
TEST(SummaryVisualInterpolation, TwoEmptyFramesHaveNoCoverage) {
    TavroNativeGame::TavroPicaPreparedVisualTransition transition;
    TavroNativeGame::TavroPicaVisualFrame previous, current;
    previous.frame_id = 1;
    current.frame_id = 2;
    TavroNativeGame::TavroPicaVisualInterpolationTiming timing;
    // The statistics come from a real Prepare call instead of TransitionStats, so the test also
    // covers what the planner itself yields for empty frames.
    transition.Prepare(previous, current, &timing);
    std::deque<VisualTransitionRecord> records;
    TavroA32Window::AppendVisualTransitionRecord(records, {7, 1, 2, transition.Stats(), 0.5, false});
    NativeA32WindowSummaryInputs inputs;
    inputs.recentTransitions = &records;
    const json record = TavroA32Window::BuildSummaryVisualInterpolation(inputs).at("recent_transitions").at(0);
    EXPECT_EQ(record.at("matched_draw_coverage"), 0.0);
    EXPECT_EQ(record.at("matched_draws"), 0);
    EXPECT_EQ(record.at("continuous"), false);
}

TEST(SummaryExecutionScheduler, EveryCounterAndTimingHasItsOwnKey) {
    TavroNativeGame::TavroPicaPresentationSchedulerStats stats;
    // Walks the 25 counters from produced_guest_draws onwards, so they have to stay adjacent and
    // in the order of counterKeys below.
    std::uint64_t* counters = &stats.produced_guest_draws;
    for (std::uint64_t i = 0; i < 25; ++i) counters[i] = 1000 + i;
    TavroNativeGame::TavroPicaPresentationSchedulerTimings timings;
    timings.timing_enabled = true;
    double* seconds = &timings.execute_seconds;
    // Timing i gets i + 0.5, in the same way as the counters. Halves are exact in binary, so sums
    // and differences of them are exact too.
    for (int i = 0; i < 12; ++i) seconds[i] = 0.5 + i;
    // Replaces the 0.5 from the loop: the whole has to exceed its parts for the overhead to be
    // positive.
    timings.execute_seconds = 100.0;
    const json section = TavroA32Window::BuildSummaryExecutionScheduler(stats, timings);
    ASSERT_EQ(section.size(), 39u);
    // Record order, which lists the per-kind counters by kind value, not in the document's order.
    const char* counterKeys[] = {
        "produced_guest_draws", "captured_memory_fills", "captured_display_transfers", "completed_visual_frames",
        "superseded_visual_frames", "selected_draws", "executed_draws", "prepared_draws", "interpolated_draws",
        "execution_lists", "current_frame_lists", "interpolated_frame_lists", "repeated_frame_lists",
        "dependency_flushes", "native_frame_lists", "memory_fills_executed", "display_snapshots_executed",
        "presented_transfers", "reused_snapshots", "duplicate_draw_attempts",
        "redundant_top_snapshot_copies_avoided", "composition_sequences_published",
        "composition_draw_references_published", "composition_publication_failures", "resets"};
    for (std::uint64_t i = 0; i < 25; ++i) EXPECT_EQ(section.at(counterKeys[i]), 1000 + i) << counterKeys[i];
    const char* secondKeys[] = {"execute_seconds", "validation_seconds", "composition_publication_seconds",
                                "draw_preparation_seconds", "draw_submission_seconds", "draw_uniform_packing_seconds",
                                "draw_view_construction_seconds", "draw_backend_submission_seconds",
                                "memory_fill_seconds", "snapshot_transfer_seconds", "present_transfer_seconds",
                                "present_existing_seconds"};
    // Starts at 1 because slot 0, execute_seconds, no longer follows the pattern; it is checked on
    // its own below.
    for (int i = 1; i < 12; ++i) EXPECT_EQ(section.at(secondKeys[i]), 0.5 + i) << secondKeys[i];
    EXPECT_EQ(section.at("execute_seconds"), 100.0);
    EXPECT_EQ(section.at("timing_enabled"), true);
    // Seven parts subtracted: validation, publication, preparation, submission, fill, snapshot, present.
    const double parts = 1.5 + 2.5 + 3.5 + 4.5 + 8.5 + 9.5 + 10.5;
    EXPECT_EQ(section.at("execute_overhead_seconds"), 100.0 - parts);

    // Parts above the whole, and a NaN, both give 0.
    timings.execute_seconds = 1.0;
    EXPECT_EQ(TavroA32Window::BuildSummaryExecutionScheduler(stats, timings).at("execute_overhead_seconds"), 0.0);
    // Comparisons with NaN are false, so a clamp gives 0 only if its operands are arranged for it.
    // nlohmann writes NaN as null in text, so a NaN that got through would cost the reader the
    // number.
    timings.execute_seconds = std::numeric_limits<double>::quiet_NaN();
    const json nan = TavroA32Window::BuildSummaryExecutionScheduler(stats, timings);
    EXPECT_TRUE(nan.at("execute_overhead_seconds").is_number_float());
    EXPECT_EQ(nan.at("execute_overhead_seconds"), 0.0);

    // The five kinds' lists are the whole of the execution lists when the scheduler keeps them so.
    stats.execution_lists = 15;
    for (auto kind : {TavroNativeGame::TavroPicaPresentationExecutionKind::Current,
                      TavroNativeGame::TavroPicaPresentationExecutionKind::Interpolated,
                      TavroNativeGame::TavroPicaPresentationExecutionKind::Repeated,
                      TavroNativeGame::TavroPicaPresentationExecutionKind::DependencyFlush,
                      TavroNativeGame::TavroPicaPresentationExecutionKind::Native}) {
        // ExecutionLists returns a reference to the counter of a kind. The kinds have the values 0
        // to 4, so Current gets 1 and Native gets 5, and a kind that was tied to the wrong field
        // would show.
        stats.ExecutionLists(kind) = 1 + static_cast<std::uint64_t>(kind);
    }
    const json kinds = TavroA32Window::BuildSummaryExecutionScheduler(stats, timings);
    EXPECT_EQ(kinds.at("current_frame_lists"), 1);
    EXPECT_EQ(kinds.at("interpolated_frame_lists"), 2);
    EXPECT_EQ(kinds.at("repeated_frame_lists"), 3);
    EXPECT_EQ(kinds.at("dependency_flushes"), 4);
    EXPECT_EQ(kinds.at("native_frame_lists"), 5);
    // The equality holds because the test set the numbers so; the builder copies the total and the
    // parts separately and does not derive one from the other.
    EXPECT_EQ(kinds.at("current_frame_lists").get<std::uint64_t>() + kinds.at("interpolated_frame_lists").get<std::uint64_t>() +
                  kinds.at("repeated_frame_lists").get<std::uint64_t>() + kinds.at("dependency_flushes").get<std::uint64_t>() +
                  kinds.at("native_frame_lists").get<std::uint64_t>(),
              kinds.at("execution_lists").get<std::uint64_t>());
}

}  // namespace
