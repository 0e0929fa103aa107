/*
 * Exercises the tracker that accepts or refuses a transition step from its statistics and keeps a
 * history of accepted deltas. The history sets the threshold for poorly covered steps, so the
 * tests load a known one with RestoreState before Accept and inspect the outcome with
 * CaptureState.
 */
#include "tavro_native/planning/tavro_pica_visual_continuity_tracker.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace TavroNativeGame;

constexpr double kContinuityNaN = std::numeric_limits<double>::quiet_NaN();

TavroPicaVisualTransitionStats Step(double coverage, double median, std::uint64_t camera = 0, std::uint64_t cuts = 0) {
    TavroPicaVisualTransitionStats stats;
    stats.top_target_matched_draws = 4;
    stats.matched_draw_coverage = coverage;
    stats.median_normalized_continuous_delta = median;
    stats.camera_draws = camera;
    stats.cut_draws = cuts;
    return stats;
}

TEST(VisualContinuityTracker, ThresholdFollowsTheUpperMedian) {
    TavroPicaVisualContinuityTracker tracker;
    EXPECT_DOUBLE_EQ(tracker.CurrentThreshold(), 0.5);
    ASSERT_TRUE(tracker.RestoreState({0.1}));
    EXPECT_DOUBLE_EQ(tracker.CurrentThreshold(), 0.5);
    // The larger value comes first, so the result must not depend on the entries being in
    // ascending order. A single entry of 0.1 above still gives the same 0.5 as an empty history.
    ASSERT_TRUE(tracker.RestoreState({0.3, 0.2}));
    EXPECT_DOUBLE_EQ(tracker.CurrentThreshold(), 1.3);
}

TEST(VisualContinuityTracker, AcceptRules) {
    struct Case {
        const char* name;
        TavroPicaVisualTransitionStats stats;
        bool accepted;
    };
    TavroPicaVisualTransitionStats unmatched_top = Step(1.0, 0.0);
    unmatched_top.top_target_matched_draws = 0;
    // Both limits are inclusive: coverage 0.85 passes whatever the delta, and below it a delta of
    // 0.5 passes where 0.51 does not. Cuts refuse a step once they reach half the camera draws,
    // even at full coverage. A NaN fails the comparisons that would refuse the step, so it is
    // accepted.
    const Case cases[] = {
        {"nothing matched on the top target", unmatched_top, false},
        {"well covered, large delta", Step(0.85, 5.0), true},
        {"poorly covered, small delta", Step(0.5, 0.5), true},
        {"poorly covered, large delta", Step(0.84, 0.51), false},
        {"half the camera draws cut", Step(1.0, 0.0, 4, 2), false},
        {"a third of the camera draws cut", Step(1.0, 0.0, 3, 1), true},
        {"a minority cut, poorly covered, large delta", Step(0.5, 0.6, 3, 1), false},
        {"cut draws without camera draws", Step(1.0, 0.0, 0, 1), false},
        {"NaN coverage", Step(kContinuityNaN, 9.0), true},
        {"NaN median", Step(0.1, kContinuityNaN), true},
    };
    for (const Case& c : cases) {
        TavroPicaVisualContinuityTracker tracker;
        ASSERT_TRUE(tracker.RestoreState({0.0, 0.0}));
        EXPECT_EQ(tracker.Accept(c.stats), c.accepted) << c.name;
        // An accepted step adds one entry to the two restored, while a refused step empties the
        // history.
        EXPECT_EQ(tracker.CaptureState().size(), c.accepted ? 3u : 0u) << c.name;
    }
}

TEST(VisualContinuityTracker, HistoryKeepsTheNewest31) {
    TavroPicaVisualContinuityTracker tracker;
    // Full coverage gets each step accepted regardless of its delta. The 32nd entry pushes out the
    // oldest, 0.00, leaving 0.01 to 0.31.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(tracker.Accept(Step(1.0, i / 100.0)));
    const TavroPicaVisualContinuityTrackerState state = tracker.CaptureState();
    ASSERT_EQ(state.size(), 31u);
    EXPECT_DOUBLE_EQ(state.front(), 0.01);
    EXPECT_DOUBLE_EQ(state.back(), 0.31);
}

TEST(VisualContinuityTracker, RestoreRefusesInvalidHistories) {
    TavroPicaVisualContinuityTracker tracker;
    ASSERT_TRUE(tracker.RestoreState({0.25}));
    const TavroPicaVisualContinuityTrackerState refused[] = {
        TavroPicaVisualContinuityTrackerState(32, 0.1),
        {0.1, kContinuityNaN},
        {-1.0},
        {std::numeric_limits<double>::infinity()},
    };
    for (const auto& state : refused) {
        EXPECT_FALSE(tracker.RestoreState(state));
        // A refused restore must leave the earlier history in place.
        EXPECT_EQ(tracker.CaptureState(), TavroPicaVisualContinuityTrackerState{0.25});
    }
    // Negative zero is not less than zero, so it passes the sign check, and 31 entries is the
    // longest history allowed.
    EXPECT_TRUE(tracker.RestoreState({-0.0}));
    EXPECT_TRUE(tracker.RestoreState(TavroPicaVisualContinuityTrackerState(31, 0.1)));
}

}  // namespace
