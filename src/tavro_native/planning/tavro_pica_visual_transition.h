#pragma once

// Samples between two visual frames: the matching and change analysis of one pair, prepared once,
// and views of the current frame whose matched draws carry values moved back towards the previous
// frame, taken once per presented host frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_draw_matching.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"
#include "tavro_native/planning/tavro_pica_visual_transition_analysis.h"

namespace TavroNativeGame {

// Monotonic-clock ticks spent in each phase; the functions only add to them.
struct TavroPicaVisualInterpolationTiming {
    std::int64_t matching_duration = 0;
    std::int64_t analysis_duration = 0;
    std::int64_t sampling_duration = 0;
};

// Ticks of the clock the durations count, for the run summary.
double TavroPicaVisualInterpolationSeconds(std::int64_t ticks);

class TavroPicaPreparedVisualTransition {
public:
    TavroPicaPreparedVisualTransition();
    ~TavroPicaPreparedVisualTransition();
    TavroPicaPreparedVisualTransition(TavroPicaPreparedVisualTransition&& other) noexcept;
    TavroPicaPreparedVisualTransition& operator=(TavroPicaPreparedVisualTransition&& other) noexcept;
    TavroPicaPreparedVisualTransition(const TavroPicaPreparedVisualTransition&) = delete;
    TavroPicaPreparedVisualTransition& operator=(const TavroPicaPreparedVisualTransition&) = delete;

    // Matches and analyses the pair and remembers it; true when the current frame has a draw.
    bool Prepare(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                 TavroPicaVisualInterpolationTiming* timing);
    bool Ready() const;
    // Samples the prepared pair at alpha (0 = previous, 1 = current). False, leaving `out` alone,
    // unless ready and the frames carry the prepared frame ids and plan counts; the frames may be
    // other objects than those prepared, since the matching names draws by index.
    bool Sample(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current, float alpha,
                TavroPicaVisualFrameViewSample& out, TavroPicaVisualInterpolationTiming* timing) const;
    // All zero for a moved-from object.
    const TavroPicaVisualTransitionStats& Stats() const;
    // Not ready afterwards; the record and its vectors stay for the next pair.
    void Reset();

private:
    struct PreparedState;
    std::unique_ptr<PreparedState> state_;
};

// Fills `out` from the current frame: every draw views its plan, and a matched draw carries
// overrides for the aspects its flags mark as changed. True when the current frame has a draw.
bool SampleVisualFrameViewWithMatching(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                                       float alpha, const VisualDrawMatching& matching,
                                       TavroPicaVisualFrameViewSample& out,
                                       const std::vector<VisualDrawDeltaFlags>& flags);

// Matching, analysis (copied to `stats`) and a view sample in one call.
bool AnalyzeAndSampleTavroPicaVisualFrameView(const TavroPicaVisualFrame& previous,
                                              const TavroPicaVisualFrame& current, float alpha,
                                              TavroPicaVisualTransitionStats& stats,
                                              TavroPicaVisualFrameViewSample& out,
                                              TavroPicaVisualInterpolationTiming* timing);

}  // namespace TavroNativeGame
