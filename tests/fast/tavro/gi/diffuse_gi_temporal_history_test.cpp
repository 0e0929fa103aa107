/*
 * Tests how the temporal filter decides whether last frame's result can be reused. Prepare
 * compares the incoming frame with the stored state and returns a plan with reset reasons, an
 * exposure ratio and the previous camera values. Commit then stores the frame as the new history,
 * and Invalidate spoils the history until the next commit. The tests follow this order of calls
 * and check that each kind of change raises its own reason bit, that reasons add up, and that
 * Prepare leaves the state alone.
 */
#include "fast/tavro/gi/diffuse_gi_temporal_history.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Fast::Renderer::DiffuseGi;

// The baseline frame of these tests. Committing it and preparing it again must give no reset
// reason, so whatever a test changes on top is the only cause of a flag.
TemporalFrameState HistoryFrame() {
    TemporalFrameState f;
    f.width = 64;
    f.height = 32;
    f.viewId = 3;
    f.preExposure = 1.0;
    f.transportKey = 0xABCDu;
    f.uvToRay = {2.0, 0.0, -1.0, 0.0, -2.0, 1.0};
    f.jitter = {0.25, -0.25};
    return f;
}

TEST(DiffuseGiTemporalHistory, FirstPlanHasNoHistoryWhateverTheExposure) {
    const TemporalHistoryState state;
    TemporalFrameState frame = HistoryFrame();
    frame.preExposure = 2.0;
    frame.viewId = 99;
    TemporalSettings settings;
    settings.exposurePolicy = 1;
    const TemporalHistoryState::Plan plan = state.Prepare(frame, settings);
    // With nothing committed there is nothing to compare with, so the unusual view and exposure
    // add no reasons of their own, even under the policy that resets on exposure changes.
    EXPECT_EQ(plan.resetFlags, static_cast<std::uint32_t>(NoHistory));
    EXPECT_EQ(plan.reset, 1);
    EXPECT_EQ(plan.exposureRatio, 1.0);
    // With no earlier camera the plan repeats the frame's own ray coefficients, while the previous
    // jitter stays at zero.
    EXPECT_EQ(plan.previousUvToRay, frame.uvToRay);
    EXPECT_EQ(plan.previousJitter, (std::array<double, 2>{0.0, 0.0}));

    // Requested, invalidated and disabled still join the first plan.
    frame.reset = 1;
    frame.invalidateHistory = 1;
    settings.enabled = 0;
    // These three reasons do not depend on stored history, so they are added to the
    // missing-history bit instead of being hidden by it.
    EXPECT_EQ(state.Prepare(frame, settings).resetFlags,
              static_cast<std::uint32_t>(NoHistory | ResetRequested | HistoryInvalidated | TemporalDisabled));
}

TEST(DiffuseGiTemporalHistory, ExposureRatioAfterACommitFollowsThePolicy) {
    TemporalHistoryState state;
    const TemporalFrameState committed = HistoryFrame();
    state.Commit(committed);
    EXPECT_EQ(state.valid, 1);

    TemporalFrameState next = HistoryFrame();
    // Camera rays and jitter may differ from frame to frame without a reset. Both are changed here
    // so that the plan's previous values can be told apart from the new ones.
    next.uvToRay = {4.0, 0.0, -2.0, 0.0, -4.0, 2.0};
    next.jitter = {-0.5, 0.5};
    next.preExposure = 2.0;
    TemporalSettings rescale;
    TemporalHistoryState::Plan plan = state.Prepare(next, rescale);
    EXPECT_EQ(plan.resetFlags, 0u);
    EXPECT_EQ(plan.reset, 0);
    // The ratio is the new pre-exposure over the committed one, 2 / 1, and brings the old radiance
    // to the new scale.
    EXPECT_EQ(plan.exposureRatio, 2.0);
    EXPECT_EQ(plan.previousUvToRay, committed.uvToRay);
    EXPECT_EQ(plan.previousJitter, committed.jitter);

    TemporalSettings resetOnChange;
    resetOnChange.exposurePolicy = 1;
    plan = state.Prepare(next, resetOnChange);
    // Under policy 1 the same change becomes a reason to reset. The ratio returns to 1 and the
    // rays fall back to the current frame's, but the jitter still comes from the committed frame.
    EXPECT_EQ(plan.resetFlags, static_cast<std::uint32_t>(ExposureChanged));
    EXPECT_EQ(plan.exposureRatio, 1.0);
    EXPECT_EQ(plan.previousUvToRay, next.uvToRay);
    EXPECT_EQ(plan.previousJitter, committed.jitter);
}

TEST(DiffuseGiTemporalHistory, EachChangeSetsItsOwnReason) {
    TemporalHistoryState state;
    // One commit serves the whole table, because Prepare does not modify the state and so no case
    // influences the next.
    state.Commit(HistoryFrame());
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, which lets each row carry
        // its own edit.
        void (*change)(TemporalFrameState&);
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"same frame", [](TemporalFrameState&) {}, 0u},
        {"frame index is carried", [](TemporalFrameState& f) { f.frameIndex = 77; }, 0u},
        {"reset requested", [](TemporalFrameState& f) { f.reset = 1; }, ResetRequested},
        {"view", [](TemporalFrameState& f) { f.viewId = 4; }, ViewChanged},
        {"width", [](TemporalFrameState& f) { f.width = 65; }, ExtentChanged},
        {"height", [](TemporalFrameState& f) { f.height = 31; }, ExtentChanged},
        {"history declared unusable", [](TemporalFrameState& f) { f.invalidateHistory = 1; }, HistoryInvalidated},
        {"transport", [](TemporalFrameState& f) { f.transportKey = 1; }, TransportChanged},
        {"exposure 0", [](TemporalFrameState& f) { f.preExposure = 0.0; }, ExposureChanged},
        {"exposure NaN", [](TemporalFrameState& f) { f.preExposure = std::numeric_limits<double>::quiet_NaN(); },
         ExposureChanged},
        {"exposure infinite", [](TemporalFrameState& f) { f.preExposure = std::numeric_limits<double>::infinity(); },
         ExposureChanged},
        {"several", [](TemporalFrameState& f) { f.viewId = 9; f.width = 1; f.transportKey = 5; },
         ViewChanged | ExtentChanged | TransportChanged},
    };
    // The default policy rescales exposure changes, yet a pre-exposure of zero, NaN or infinity
    // must still reset, since no usable ratio can be formed from it.
    const TemporalSettings settings;
    for (const Case& c : cases) {
        TemporalFrameState frame = HistoryFrame();
        c.change(frame);
        const TemporalHistoryState::Plan plan = state.Prepare(frame, settings);
        EXPECT_EQ(plan.resetFlags, c.flags) << c.what;
        // The reset switch is on exactly when at least one reason bit is set.
        EXPECT_EQ(plan.reset, c.flags != 0 ? 1 : 0) << c.what;
        if (c.flags != 0) {
            // A discarded history must not be rescaled, so the ratio stays neutral at 1 even where
            // the frame's exposure is NaN.
            EXPECT_EQ(plan.exposureRatio, 1.0) << c.what;
        }
    }
    TemporalSettings disabled;
    disabled.enabled = 0;
    EXPECT_EQ(state.Prepare(HistoryFrame(), disabled).resetFlags, static_cast<std::uint32_t>(TemporalDisabled));
}

TEST(DiffuseGiTemporalHistory, InvalidateMarksOnlyTheNextPlan) {
    TemporalHistoryState state;
    const TemporalSettings settings;
    state.Commit(HistoryFrame());
    state.Invalidate();
    // Invalidate leaves the history marked as present and sets a separate mark. The plan can
    // therefore report it as invalidated instead of missing.
    EXPECT_EQ(state.valid, 1);
    // Prepare is const: it may be asked again before the commit and gives the same answer.
    EXPECT_EQ(state.Prepare(HistoryFrame(), settings).resetFlags, static_cast<std::uint32_t>(HistoryInvalidated));
    EXPECT_EQ(state.Prepare(HistoryFrame(), settings).resetFlags, static_cast<std::uint32_t>(HistoryInvalidated));
    state.Commit(HistoryFrame());
    // Only the commit clears the mark. Had Prepare cleared it, the second call above would have
    // returned no reason.
    EXPECT_EQ(state.invalidated, 0);
    EXPECT_EQ(state.Prepare(HistoryFrame(), settings).resetFlags, 0u);

    // Invalidating before any commit leaves the state without history.
    TemporalHistoryState fresh;
    // The mark is remembered even without history, so both reasons appear together, and the first
    // commit removes both.
    fresh.Invalidate();
    EXPECT_EQ(fresh.Prepare(HistoryFrame(), settings).resetFlags, static_cast<std::uint32_t>(NoHistory | HistoryInvalidated));
    fresh.Commit(HistoryFrame());
    EXPECT_EQ(fresh.Prepare(HistoryFrame(), settings).resetFlags, 0u);
}

TEST(DiffuseGiTemporalHistory, CommitStoresTheFrame) {
    TemporalHistoryState state;
    TemporalFrameState frame = HistoryFrame();
    frame.preExposure = 0.75;
    state.Commit(frame);
    EXPECT_EQ(state.width, 64u);
    EXPECT_EQ(state.height, 32u);
    EXPECT_EQ(state.viewId, 3u);
    EXPECT_EQ(state.transportKey, 0xABCDu);
    EXPECT_EQ(state.preExposure, 0.75);
    EXPECT_EQ(state.uvToRay, frame.uvToRay);
    EXPECT_EQ(state.jitter, frame.jitter);
    // The edit is made after the commit and must not reach the stored state: 1.5 over the
    // committed 0.75 gives 2, whereas a state that followed the edit would give 1.
    frame.preExposure = 1.5;
    EXPECT_EQ(state.Prepare(frame, TemporalSettings{}).exposureRatio, 2.0);
}

}  // namespace
