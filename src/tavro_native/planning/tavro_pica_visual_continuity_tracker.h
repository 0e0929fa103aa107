#pragma once

// Decides from each step's statistics whether the step between two visual frames is continuous
// enough to interpolate, against a short history of how far accepted steps moved.

#include <vector>

#include "tavro_native/planning/tavro_pica_visual_transition_analysis.h"

namespace TavroNativeGame {

// The accepted median deltas, oldest first.
using TavroPicaVisualContinuityTrackerState = std::vector<double>;

class TavroPicaVisualContinuityTracker {
public:
    static constexpr std::size_t kHistoryLimit = 31;

    // 0.5 without history, else max(4 x upper median + 0.1, 0.5).
    double CurrentThreshold() const;
    // A rejection empties the history; an acceptance appends the step's median delta.
    bool Accept(const TavroPicaVisualTransitionStats& stats);

    TavroPicaVisualContinuityTrackerState CaptureState() const { return history_; }
    // Refuses, changing nothing, more than 31 entries or an entry that is not a finite value >= 0.
    bool RestoreState(const TavroPicaVisualContinuityTrackerState& state);

private:
    std::vector<double> history_;
};

}  // namespace TavroNativeGame
