/*
 * Judges each step by its share of matched draws and its median movement, the latter against a
 * threshold derived from earlier accepted steps. Steadily larger movement raises that threshold,
 * while one rejection drops the history and returns it to the floor.
 */
#include "tavro_native/planning/tavro_pica_visual_continuity_tracker.h"

#include <algorithm>
#include <cmath>

namespace TavroNativeGame {

namespace {

constexpr double kMinimumThreshold = 0.5;
constexpr double kContinuousCoverage = 0.85;

}  // namespace

double TavroPicaVisualContinuityTracker::CurrentThreshold() const {
    if (history_.empty()) return kMinimumThreshold;
    // Sorted as a copy because the history itself must stay in age order for Accept to drop the
    // oldest.
    std::vector<double> sorted = history_;
    // NaN last: a plain < is no ordering once a NaN was accepted.
    std::sort(sorted.begin(), sorted.end(),
              [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    // Medians 0.1, 0.2, 0.3 and 0.4 pick index 2, so the threshold is 4 x 0.3 + 0.1 = 1.3.
    return std::max(4.0 * sorted[sorted.size() / 2] + 0.1, kMinimumThreshold);
}

bool TavroPicaVisualContinuityTracker::Accept(const TavroPicaVisualTransitionStats& stats) {
    const double coverage = stats.matched_draw_coverage;
    const double median = stats.median_normalized_continuous_delta;
    const double threshold = CurrentThreshold();
    // Written so that a NaN coverage or median never rejects.
    const bool poorly_covered_jump = coverage < kContinuousCoverage && median > threshold;
    bool rejected = stats.top_target_matched_draws == 0 || poorly_covered_jump;
    // Half is enough: 2 cuts among 4 camera draws reject, 1 among 3 does not.
    if (stats.cut_draws != 0 && 2 * stats.cut_draws >= stats.camera_draws) rejected = true;
    if (rejected) {
        history_.clear();
        return false;
    }
    if (history_.size() >= kHistoryLimit) history_.erase(history_.begin());
    history_.push_back(median);
    return true;
}

bool TavroPicaVisualContinuityTracker::RestoreState(const TavroPicaVisualContinuityTrackerState& state) {
    if (state.size() > kHistoryLimit) return false;
    // -0.0 is not below zero and passes.
    if (!std::all_of(state.begin(), state.end(), [](double value) { return std::isfinite(value) && value >= 0.0; })) {
        return false;
    }
    history_ = state;
    return true;
}

}  // namespace TavroNativeGame
