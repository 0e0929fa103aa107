/*
 * Turns per-transition and per-sample draw figures into running totals, and keeps recent
 * transitions in a queue for the run summary. Totals grow by addition and nothing here resets
 * them, so each event must be passed in once. The record queue is independent of the totals:
 * dropping an old record leaves the sums as they are. None of this code takes a lock, so callers
 * must keep to the thread split described with the counters.
 */
#include "tavro_native/session/records/visual_presentation_counters.h"

#include <nlohmann/json.hpp>

namespace TavroA32Window {

void VisualTransitionSums::Add(const TavroNativeGame::TavroPicaVisualTransitionStats& stats) {
    matchedDraws += stats.matched_draws;
    strictUniqueMatchedDraws += stats.strict_unique_matched_draws;
    strictOrdinalMatchedDraws += stats.strict_ordinal_matched_draws;
    structuralOrdinalMatchedDraws += stats.structural_ordinal_matched_draws;
    pipelineOrdinalMatchedDraws += stats.pipeline_ordinal_matched_draws;
    changedContinuousDraws += stats.changed_continuous_draws;
    changedPerInstanceVertexDraws += stats.changed_per_instance_vertex_draws;
    changedPerVertexDraws += stats.changed_per_vertex_draws;
    ambiguousPreviousDraws += stats.ambiguous_previous_draws;
    ambiguousCurrentDraws += stats.ambiguous_current_draws;
    unmatchedPreviousDraws += stats.unmatched_previous_draws;
    unmatchedCurrentDraws += stats.unmatched_current_draws;
}

void VisualPresentationCounters::CountPresentingExecution(const TavroNativeGame::TavroPicaVisualFrameViewSample& sample,
                                                          bool blend) {
    // Both counts rise for each execution, blended or not. A sample with 200 draws, 150 of them
    // interpolated, run once blended and once not adds 2 samples, 400 executed draws and 150
    // interpolated draws.
    ++visualSamplesExecuted;
    executedDraws += sample.draws.size();
    if (!blend) return;
    interpolatedDraws += sample.interpolated_draws;
    interpolatedPerInstanceVertexDraws += sample.interpolated_per_instance_vertex_draws;
    interpolatedPerVertexDraws += sample.interpolated_per_vertex_draws;
}

void AppendVisualTransitionRecord(std::deque<VisualTransitionRecord>& records, const VisualTransitionRecord& record) {
    // Making room before the push keeps the queue from passing the limit: with 1024 held, one
    // leaves and one enters.
    if (records.size() >= kVisualTransitionRecordLimit) records.pop_front();
    records.push_back(record);
}

nlohmann::ordered_json VisualTransitionRecordsJson(const std::deque<VisualTransitionRecord>& records) {
    // Created as an array so that an empty queue is written as [] and not as null.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const VisualTransitionRecord& record : records) {
        const TavroNativeGame::TavroPicaVisualTransitionStats& stats = record.stats;
        nlohmann::ordered_json entry;
        entry["host_frame"] = record.hostFrame;
        entry["previous_sequence"] = record.previousSequence;
        entry["current_sequence"] = record.currentSequence;
        // Member order in the output is the order of these assignments. The changed-continuous and
        // ambiguous counts are not written per record; they reach the totals alone.
        entry["matched_draws"] = stats.matched_draws;
        entry["strict_unique_matched_draws"] = stats.strict_unique_matched_draws;
        entry["strict_ordinal_matched_draws"] = stats.strict_ordinal_matched_draws;
        entry["structural_ordinal_matched_draws"] = stats.structural_ordinal_matched_draws;
        entry["pipeline_ordinal_matched_draws"] = stats.pipeline_ordinal_matched_draws;
        entry["changed_per_instance_vertex_draws"] = stats.changed_per_instance_vertex_draws;
        entry["changed_per_vertex_draws"] = stats.changed_per_vertex_draws;
        entry["unmatched_previous_draws"] = stats.unmatched_previous_draws;
        entry["unmatched_current_draws"] = stats.unmatched_current_draws;
        entry["top_target_matched_draws"] = stats.top_target_matched_draws;
        entry["matched_draw_coverage"] = stats.matched_draw_coverage;
        entry["median_normalized_continuous_delta"] = stats.median_normalized_continuous_delta;
        entry["p90_normalized_continuous_delta"] = stats.p90_normalized_continuous_delta;
        entry["continuity_threshold"] = record.continuityThreshold;
        entry["continuous"] = record.continuous;
        array.push_back(std::move(entry));
    }
    return array;
}

}  // namespace TavroA32Window
