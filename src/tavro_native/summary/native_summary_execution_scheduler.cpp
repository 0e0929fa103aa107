/*
 * Writes the presentation scheduler's counters and timings into one flat object and derives a
 * single value from them, the execution time that no measured phase accounts for. The overload
 * taking a scheduler fetches its two records and passes them to the other overload, which does the
 * work. Nothing is kept or changed here, so the result is as current as the records passed in.
 */
#include "tavro_native/summary/native_summary_execution_scheduler.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tavro_native/planning/tavro_pica_presentation_counters.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"

namespace TavroA32Window {

// Delegating keeps the keys identical for both callers, and records can be turned into JSON
// without a scheduler object.
nlohmann::json BuildSummaryExecutionScheduler(const TavroNativeGame::TavroPicaPresentationScheduler& scheduler) {
    return BuildSummaryExecutionScheduler(scheduler.Stats(), scheduler.Timings());
}

nlohmann::json BuildSummaryExecutionScheduler(const TavroNativeGame::TavroPicaPresentationSchedulerStats& s,
                                              const TavroNativeGame::TavroPicaPresentationSchedulerTimings& t) {
    nlohmann::json section = nlohmann::json::object();
    // nlohmann's default object type sorts its keys, so the order of these assignments does not
    // affect the written document.
    section["produced_guest_draws"] = s.produced_guest_draws;
    section["captured_memory_fills"] = s.captured_memory_fills;
    section["captured_display_transfers"] = s.captured_display_transfers;
    section["completed_visual_frames"] = s.completed_visual_frames;
    section["superseded_visual_frames"] = s.superseded_visual_frames;
    section["selected_draws"] = s.selected_draws;
    section["executed_draws"] = s.executed_draws;
    section["prepared_draws"] = s.prepared_draws;
    section["interpolated_draws"] = s.interpolated_draws;
    section["execution_lists"] = s.execution_lists;
    section["current_frame_lists"] = s.current_frame_lists;
    section["native_frame_lists"] = s.native_frame_lists;
    section["interpolated_frame_lists"] = s.interpolated_frame_lists;
    section["repeated_frame_lists"] = s.repeated_frame_lists;
    section["dependency_flushes"] = s.dependency_flushes;
    section["memory_fills_executed"] = s.memory_fills_executed;
    section["display_snapshots_executed"] = s.display_snapshots_executed;
    section["presented_transfers"] = s.presented_transfers;
    section["reused_snapshots"] = s.reused_snapshots;
    section["duplicate_draw_attempts"] = s.duplicate_draw_attempts;
    section["redundant_top_snapshot_copies_avoided"] = s.redundant_top_snapshot_copies_avoided;
    section["composition_sequences_published"] = s.composition_sequences_published;
    section["composition_draw_references_published"] = s.composition_draw_references_published;
    section["composition_publication_failures"] = s.composition_publication_failures;
    section["resets"] = s.resets;
    // The seconds below are written whatever this switch says, so a reader needs it to interpret
    // them.
    section["timing_enabled"] = t.timing_enabled;
    section["execute_seconds"] = t.execute_seconds;
    section["validation_seconds"] = t.validation_seconds;
    section["composition_publication_seconds"] = t.composition_publication_seconds;
    section["draw_preparation_seconds"] = t.draw_preparation_seconds;
    section["draw_submission_seconds"] = t.draw_submission_seconds;
    // This and the next two values break down the submission time. They are reported but left out
    // of the sum below, which would otherwise count that time twice.
    section["draw_uniform_packing_seconds"] = t.draw_uniform_packing_seconds;
    section["draw_view_construction_seconds"] = t.draw_view_construction_seconds;
    section["draw_backend_submission_seconds"] = t.draw_backend_submission_seconds;
    section["memory_fill_seconds"] = t.memory_fill_seconds;
    section["snapshot_transfer_seconds"] = t.snapshot_transfer_seconds;
    section["present_transfer_seconds"] = t.present_transfer_seconds;
    // Also kept out of the sum: subtracting time spent outside Execute would make the overhead too
    // small.
    section["present_existing_seconds"] = t.present_existing_seconds;
    // The parts inside Execute, added left to right; the draw sub-phases lie inside the submission
    // and PresentExisting runs outside Execute. The argument order makes a NaN difference 0.
    const double parts = t.validation_seconds + t.composition_publication_seconds + t.draw_preparation_seconds +
                         t.draw_submission_seconds + t.memory_fill_seconds + t.snapshot_transfer_seconds +
                         t.present_transfer_seconds;
    // With 1.0 s in Execute and parts of 0.9 s the overhead is 0.1 s. With 0.5 s and parts of 0.6
    // s the difference is negative and 0 is written. std::max returns its first argument unless
    // that compares less than the second, and a comparison with NaN is false, so 0.0 has to come
    // first.
    section["execute_overhead_seconds"] = std::max(0.0, t.execute_seconds - parts);
    return section;
}

}  // namespace TavroA32Window
