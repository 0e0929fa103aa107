#pragma once

// The run-summary counters of visual presentation and the bounded records of prepared transitions.

#include <cstddef>
#include <cstdint>
#include <deque>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/planning/tavro_pica_visual_frame.h"
#include "tavro_native/planning/tavro_pica_visual_transition_analysis.h"

namespace TavroA32Window {

// The statistics of every attempted transition, added up; the top-target count and the ratios are
// not summed.
struct VisualTransitionSums {
    std::uint64_t matchedDraws = 0;
    std::uint64_t strictUniqueMatchedDraws = 0;
    std::uint64_t strictOrdinalMatchedDraws = 0;
    std::uint64_t structuralOrdinalMatchedDraws = 0;
    std::uint64_t pipelineOrdinalMatchedDraws = 0;
    std::uint64_t changedContinuousDraws = 0;
    std::uint64_t changedPerInstanceVertexDraws = 0;
    std::uint64_t changedPerVertexDraws = 0;
    std::uint64_t ambiguousPreviousDraws = 0;
    std::uint64_t ambiguousCurrentDraws = 0;
    std::uint64_t unmatchedPreviousDraws = 0;
    std::uint64_t unmatchedCurrentDraws = 0;

    void Add(const TavroNativeGame::TavroPicaVisualTransitionStats& stats);
};

// The main thread counts selections and bottom-screen attempts; the commands count the rest, so the
// two threads never write the same counter.
struct VisualPresentationCounters {
    std::uint64_t newVisualFrames = 0;
    std::uint64_t bottomPresentationAttempts = 0;
    std::uint64_t bottomTransfersFound = 0;
    std::uint64_t bottomPresentations = 0;
    std::uint64_t visualSamplesExecuted = 0;
    std::uint64_t uninterpolatedPresentations = 0;
    std::uint64_t discontinuityPresentations = 0;
    std::uint64_t existingScanoutPresentations = 0;
    std::uint64_t rejectedTransitions = 0;
    std::uint64_t attemptedTransitions = 0;
    VisualTransitionSums transitionSums;
    std::uint64_t executedDraws = 0;
    std::uint64_t interpolatedDraws = 0;
    std::uint64_t interpolatedPerInstanceVertexDraws = 0;
    std::uint64_t interpolatedPerVertexDraws = 0;

    // A presenting execution of `sample`; blends (kinds 1 and 2) also add its interpolated counts.
    void CountPresentingExecution(const TavroNativeGame::TavroPicaVisualFrameViewSample& sample, bool blend);
};

// One prepared transition, kept with extended diagnostics.
struct VisualTransitionRecord {
    std::uint32_t hostFrame = 0;
    std::uint64_t previousSequence = 0;
    std::uint64_t currentSequence = 0;
    TavroNativeGame::TavroPicaVisualTransitionStats stats;
    double continuityThreshold = 0.0;
    bool continuous = false;
};

inline constexpr std::size_t kVisualTransitionRecordLimit = 1024;

// Drops the oldest record once the limit is held.
void AppendVisualTransitionRecord(std::deque<VisualTransitionRecord>& records, const VisualTransitionRecord& record);

// The records as the run summary writes them, oldest first, members in their fixed order.
nlohmann::ordered_json VisualTransitionRecordsJson(const std::deque<VisualTransitionRecord>& records);

}  // namespace TavroA32Window
