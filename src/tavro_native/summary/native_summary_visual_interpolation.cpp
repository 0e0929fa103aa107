/*
 * Gathers a run's visual interpolation figures into one JSON object: presentation and
 * draw-matching counters, timings in seconds, the presentation scheduler's state and the recent
 * transition records. A null input yields defaults, so the section's own keys are written in every
 * case. Building the section changes the caller's state: it takes the transition records out of
 * their container, so a second build from the same inputs reports none unless new ones were added
 * in between.
 */
#include "tavro_native/summary/native_summary_visual_interpolation.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <ratio>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_visual_transition.h"
#include "tavro_native/session/records/native_pica_drain_counters.h"
#include "tavro_native/session/records/visual_presentation_counters.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_execution_scheduler.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;

// The interpolation timing counts steady-clock ticks, which are nanoseconds here.
static_assert(std::ratio_equal_v<std::chrono::steady_clock::period, std::nano>);

// A count of 2500000 becomes 0.0025. The factor holds only while the steady clock ticks in
// nanoseconds, which the assertion above enforces at build time.
double Seconds(std::int64_t nanoseconds) { return static_cast<double>(nanoseconds) * 1e-9; }

}  // namespace

Json BuildSummaryVisualInterpolation(const NativeA32WindowSummaryInputs& inputs) {
    const VisualPresentationCounters c =
        inputs.visualInterpolationCounters != nullptr ? *inputs.visualInterpolationCounters : VisualPresentationCounters{};
    // Refers into the local copy c, so it stays valid until the function returns.
    const VisualTransitionSums& sums = c.transitionSums;
    const TavroNativeGame::TavroPicaVisualInterpolationTiming timing =
        inputs.visualInterpolationTiming != nullptr ? *inputs.visualInterpolationTiming
                                                    : TavroNativeGame::TavroPicaVisualInterpolationTiming{};
    const bool active = inputs.visualInterpolationActive != nullptr && *inputs.visualInterpolationActive;
    Json section = Json::object();
    section["snapshot_replay_enabled"] = active;
    section["cross_frame_history_enabled"] = active;
    // This count comes from the drain counters, not the interpolation counters, so it can be
    // non-zero while c holds only defaults.
    section["selected_top_transfers"] =
        inputs.picaDrainCounters != nullptr ? inputs.picaDrainCounters->selectedTopTransfers : std::uint64_t{0};
    section["complete_snapshots"] = c.newVisualFrames;
    section["transitions"] = c.attemptedTransitions;
    section["matched_draws"] = sums.matchedDraws;
    section["strict_unique_matched_draws"] = sums.strictUniqueMatchedDraws;
    section["strict_ordinal_matched_draws"] = sums.strictOrdinalMatchedDraws;
    section["structural_ordinal_matched_draws"] = sums.structuralOrdinalMatchedDraws;
    section["pipeline_ordinal_matched_draws"] = sums.pipelineOrdinalMatchedDraws;
    section["changed_continuous_draws"] = sums.changedContinuousDraws;
    section["changed_per_instance_vertex_draws"] = sums.changedPerInstanceVertexDraws;
    section["changed_per_vertex_draws"] = sums.changedPerVertexDraws;
    section["ambiguous_previous_draws"] = sums.ambiguousPreviousDraws;
    section["ambiguous_current_draws"] = sums.ambiguousCurrentDraws;
    section["unmatched_previous_draws"] = sums.unmatchedPreviousDraws;
    section["unmatched_current_draws"] = sums.unmatchedCurrentDraws;
    section["samples_presented"] = c.visualSamplesExecuted;
    section["direct_current_frames_presented"] = c.uninterpolatedPresentations;
    section["reused_snapshot_presentations"] = c.existingScanoutPresentations;
    // Key and field names cross over here: discontinuities takes the rejected transitions, while
    // the field named for discontinuities feeds namespace_resynchronizations on the next line.
    // Pairing them by name would report the wrong counter.
    section["discontinuities"] = c.rejectedTransitions;
    section["namespace_resynchronizations"] = c.discontinuityPresentations;
    section["sample_draws"] = c.executedDraws;
    section["interpolated_draws"] = c.interpolatedDraws;
    section["interpolated_per_instance_vertex_draws"] = c.interpolatedPerInstanceVertexDraws;
    section["interpolated_per_vertex_draws"] = c.interpolatedPerVertexDraws;
    section["matching_seconds"] = Seconds(timing.matching_duration);
    section["analysis_seconds"] = Seconds(timing.analysis_duration);
    section["sampling_seconds"] = Seconds(timing.sampling_duration);
    if (inputs.picaPresentationScheduler != nullptr) {
        section["pending_draws"] = inputs.picaPresentationScheduler->PendingDrawCount();
        section["execution_scheduler"] = BuildSummaryExecutionScheduler(*inputs.picaPresentationScheduler);
    } else {
        // A default-constructed scheduler goes through the same builder as a live one, so the
        // nested object's layout is kept in one place. Being static, it is built once, on the
        // first call that needs it.
        static const TavroNativeGame::TavroPicaPresentationScheduler kIdle;
        section["pending_draws"] = std::uint64_t{0};
        section["execution_scheduler"] = BuildSummaryExecutionScheduler(kIdle);
    }
    Json records = Json::array();
    if (inputs.recentTransitions != nullptr) {
        // std::exchange moves the records out and leaves the caller's container empty, which
        // spares a copy of the history. Other code that needs these records has to read them
        // before this point.
        records = Json(VisualTransitionRecordsJson(std::exchange(*inputs.recentTransitions, {})));
    }
    section["recent_transitions"] = std::move(records);
    return section;
}

}  // namespace TavroA32Window
