/*
 * Drives the scheduler that turns elapsed host time into whole guest refreshes and an
 * interpolation alpha, and checks the results against hand-worked numbers. Two phases build up
 * from the same elapsed time: one in guest refreshes, which come to 60 per second here, and one in
 * visual samples at the constructor's rate. Whole guest refreshes run up to the batch limit, and
 * the policy decides whether the rest is dropped or partly carried over. Captured state holds both
 * phases and the started flag, while the statistics live outside it. The last test ties this
 * together by replaying random steps on a restored copy.
 */
#include "tavro_native/launcher/harness/native_presentation_scheduler.h"

#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

using Policy = NativeSimulationCatchUpPolicy;

constexpr double kSchedulerNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSchedulerInfinity = std::numeric_limits<double>::infinity();

// The first Advance ignores its time and runs one refresh, so it is spent here and later calls
// measure from zero phases. Totals in the statistics therefore already hold one frame and one
// scheduled refresh when a test begins.
NativePresentationScheduler Started(std::uint32_t rate, Policy policy, std::uint32_t limit) {
    NativePresentationScheduler scheduler(rate, policy, limit);
    scheduler.Advance(0.0);
    return scheduler;
}

// Doubles are compared exactly, without a tolerance: both sides should have done the same
// arithmetic on the same state, so even a last-bit difference means that some state was not
// carried across.
void ExpectSameAdvance(const NativePresentationAdvance& a, const NativePresentationAdvance& b) {
    EXPECT_EQ(a.guest_refreshes, b.guest_refreshes);
    EXPECT_EQ(a.deferred_guest_refreshes, b.deferred_guest_refreshes);
    EXPECT_EQ(a.dropped_guest_refreshes, b.dropped_guest_refreshes);
    EXPECT_EQ(a.guest_refresh_phase, b.guest_refresh_phase);
    EXPECT_EQ(a.visual_phase, b.visual_phase);
    EXPECT_EQ(a.interpolation_alpha, b.interpolation_alpha);
}

TEST(NativePresentationScheduler, ZeroRateIsRefused) {
    try {
        // A different exception type would escape the handler below and fail the test as well, so
        // both the type and the text are pinned.
        NativePresentationScheduler(0, Policy::DropExcess, 2);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "visual sample rate must be positive");
    }
}

TEST(NativePresentationScheduler, BatchLimitIsClampedToOneThroughEight) {
    struct Case {
        std::uint32_t limit, runs;
    };
    // One second owes 60 refreshes, far above the largest limit, so the number run equals the
    // clamped limit: 0 gives 1 and 20 gives 8.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{5, 5}, Case{8, 8}, Case{20, 8}}) {
        NativePresentationScheduler scheduler = Started(60, Policy::DropExcess, c.limit);
        EXPECT_EQ(scheduler.Advance(1.0).guest_refreshes, c.runs) << c.limit;
    }
}

TEST(NativePresentationScheduler, FirstAdvanceRunsOneRefreshAndIgnoresItsTime) {
    NativePresentationScheduler scheduler(30, Policy::DropExcess, 2);
    // Five seconds would owe 300 refreshes if the time counted. Exactly one runs and none is
    // reported as dropped, so a long delay before the first frame leaves no trace in the
    // statistics.
    const NativePresentationAdvance first = scheduler.Advance(5.0);
    EXPECT_EQ(first.guest_refreshes, 1u);
    EXPECT_EQ(first.dropped_guest_refreshes, 0u);
    EXPECT_EQ(first.interpolation_alpha, 1.0);
    EXPECT_EQ(first.guest_refresh_phase, 0.0);
    EXPECT_EQ(first.visual_phase, 0.0);
    const NativePresentationSchedulerState state = scheduler.CaptureState();
    EXPECT_EQ(state.guest_refresh_phase, 0.0);
    EXPECT_EQ(state.visual_phase, 0.0);
    EXPECT_TRUE(state.started);
    const NativePresentationSchedulerStats& stats = scheduler.Stats();
    EXPECT_EQ(stats.presentation_frames, 1u);
    EXPECT_EQ(stats.guest_refreshes_scheduled, 1u);
    EXPECT_EQ(stats.maximum_guest_refresh_batch, 1u);
    EXPECT_EQ(stats.batched_presentation_frames, 0u);
    EXPECT_EQ(stats.guest_refreshes_dropped, 0u);
}

// One host frame of 1/60 s is one guest refresh but only half a visual sample at 30 Hz, so the
// visual phase goes 0.5, 1.0, 0.5 and so on.
TEST(NativePresentationScheduler, ThirtyHertzAtSixtyHostFramesAlternatesAlpha) {
    NativePresentationScheduler scheduler = Started(30, Policy::DropExcess, 2);
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        const NativePresentationAdvance advance = scheduler.Advance(1.0 / 60.0);
        EXPECT_EQ(advance.guest_refreshes, 1u);
        EXPECT_EQ(advance.dropped_guest_refreshes, 0u);
        // A completed visual sample has to present as 1.0, not as the wrapped phase 0, or the
        // picture would jump back to the older sample on every second frame.
        EXPECT_DOUBLE_EQ(advance.interpolation_alpha, frame % 2 == 0 ? 0.5 : 1.0);
    }
    // Eight frames of one refresh, plus the one spent in Started.
    EXPECT_EQ(scheduler.Stats().guest_refreshes_scheduled, 9u);
}

TEST(NativePresentationScheduler, DropPolicyDiscardsWhatTheBatchCannotRun) {
    NativePresentationScheduler scheduler = Started(30, Policy::DropExcess, 2);
    // 0.1 s owes 0.1 * 60 = 6 refreshes: 2 run, 4 are dropped. The visual phase reaches 0.1 * 30 =
    // 3 whole samples, which leaves phase 0 and alpha 1.
    const NativePresentationAdvance advance = scheduler.Advance(0.1);
    EXPECT_EQ(advance.guest_refreshes, 2u);
    EXPECT_EQ(advance.dropped_guest_refreshes, 4u);
    EXPECT_EQ(advance.deferred_guest_refreshes, 0u);
    EXPECT_EQ(advance.interpolation_alpha, 1.0);
    EXPECT_EQ(advance.visual_phase, 0.0);
    // Only the fraction of a refresh may survive a drop. The bound leaves room for rounding in the
    // product.
    EXPECT_LT(advance.guest_refresh_phase, 1e-9);
    EXPECT_EQ(scheduler.Stats().guest_refreshes_dropped, 4u);
    EXPECT_EQ(scheduler.Stats().batched_presentation_frames, 1u);
    EXPECT_EQ(scheduler.Stats().maximum_guest_refresh_batch, 2u);
}

TEST(NativePresentationScheduler, DeferPolicyCarriesAtMostEightRefreshes) {
    NativePresentationScheduler scheduler = Started(60, Policy::DeferBacklog, 2);
    // 60 refreshes are owed and 2 run. Of the remaining 58, 8 stay in the phase as backlog and 50
    // are dropped, so 2 + 50 + 8 accounts for the whole second.
    const NativePresentationAdvance stall = scheduler.Advance(1.0);
    EXPECT_EQ(stall.guest_refreshes, 2u);
    EXPECT_EQ(stall.dropped_guest_refreshes, 50u);
    EXPECT_EQ(stall.deferred_guest_refreshes, 8u);
    EXPECT_NEAR(stall.guest_refresh_phase, 8.0, 1e-9);
    EXPECT_EQ(stall.interpolation_alpha, 1.0);
    EXPECT_EQ(stall.visual_phase, 0.0);

    // With no new time the backlog alone feeds the batch: 8 owed, 2 run, 6 still deferred.
    const NativePresentationAdvance catch_up = scheduler.Advance(0.0);
    EXPECT_EQ(catch_up.guest_refreshes, 2u);
    EXPECT_EQ(catch_up.deferred_guest_refreshes, 6u);
    EXPECT_EQ(catch_up.dropped_guest_refreshes, 0u);

    const NativePresentationSchedulerStats& stats = scheduler.Stats();
    // Scheduled is 1 + 2 + 2. The observations add up the backlog seen after each frame, 8 + 6 =
    // 14, so a refresh that waits for several frames is counted more than once; the maximum keeps
    // the 8.
    EXPECT_EQ(stats.guest_refreshes_scheduled, 5u);
    EXPECT_EQ(stats.deferred_guest_refresh_observations, 14u);
    EXPECT_EQ(stats.guest_refreshes_dropped, 50u);
    EXPECT_EQ(stats.maximum_deferred_guest_refreshes, 8u);
    EXPECT_EQ(stats.batched_presentation_frames, 2u);
}

TEST(NativePresentationScheduler, NoWholeRefreshOwedPresentsTheVisualPhase) {
    NativePresentationScheduler scheduler = Started(30, Policy::DropExcess, 2);
    // 0.01 s is 0.6 of a guest refresh and 0.3 of a visual sample, so nothing runs, yet the alpha
    // still moves on.
    const NativePresentationAdvance partial = scheduler.Advance(0.01);
    EXPECT_EQ(partial.guest_refreshes, 0u);
    EXPECT_DOUBLE_EQ(partial.interpolation_alpha, 0.3);
    const NativePresentationAdvance idle = scheduler.Advance(0.0);
    EXPECT_EQ(idle.guest_refreshes, 0u);
    EXPECT_DOUBLE_EQ(idle.guest_refresh_phase, 0.6);
    // A frame without elapsed time must repeat the previous picture position exactly, hence no
    // tolerance.
    EXPECT_EQ(idle.interpolation_alpha, partial.visual_phase);
}

TEST(NativePresentationScheduler, InvalidElapsedTimeThrowsAndChangesNothing) {
    // The tiny negative value shows that the check is on the sign and not on a rounded or scaled
    // amount. NaN needs care because ordinary comparisons with it are false.
    for (const double elapsed : {-1.0, -1e-300, kSchedulerNaN, kSchedulerInfinity, -kSchedulerInfinity}) {
        SCOPED_TRACE(elapsed);
        NativePresentationScheduler scheduler = Started(30, Policy::DropExcess, 2);
        // Leaves both phases non-zero, so a failed call that cleared or advanced them would show
        // up below.
        scheduler.Advance(0.01);
        const NativePresentationSchedulerState before = scheduler.CaptureState();
        try {
            scheduler.Advance(elapsed);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "presentation elapsed time must be finite and non-negative");
        }
        const NativePresentationSchedulerState after = scheduler.CaptureState();
        EXPECT_EQ(after.guest_refresh_phase, before.guest_refresh_phase);
        EXPECT_EQ(after.visual_phase, before.visual_phase);
        // The two frames are the one in Started and the 0.01 s step; the refused call must not be
        // counted.
        EXPECT_EQ(scheduler.Stats().presentation_frames, 2u);
    }
    NativePresentationScheduler scheduler = Started(30, Policy::DropExcess, 2);
    // Negative zero compares equal to zero, so it is accepted as an ordinary step without time.
    EXPECT_EQ(scheduler.Advance(-0.0).guest_refreshes, 0u);
}

TEST(NativePresentationScheduler, HugeElapsedTimesStayBoundedAndRestorable) {
    for (const Policy policy : {Policy::DropExcess, Policy::DeferBacklog}) {
        // The largest double times 60 overflows to infinity, so the phase must be bounded without
        // letting an infinity or NaN into the stored state.
        for (const double elapsed : {1e7, 1e300, std::numeric_limits<double>::max()}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(policy) << " " << elapsed);
            NativePresentationScheduler scheduler = Started(60, policy, 2);
            scheduler.Advance(0.004);
            const NativePresentationAdvance advance = scheduler.Advance(elapsed);
            EXPECT_EQ(advance.guest_refreshes, 2u);
            EXPECT_GT(advance.dropped_guest_refreshes, 0u);
            EXPECT_EQ(advance.interpolation_alpha, 1.0);
            EXPECT_GE(advance.guest_refresh_phase, 0.0);
            // Up to 8 deferred refreshes plus a fraction below 1 gives a phase under 9, which is
            // also the range that Restore accepts.
            EXPECT_LT(advance.guest_refresh_phase, 9.0);
            NativePresentationScheduler copy(60, policy, 2);
            EXPECT_TRUE(copy.Restore(scheduler.CaptureState(), nullptr));
        }
    }
    NativePresentationScheduler scheduler = Started(60, Policy::DropExcess, 2);
    // The dropped count is 32 bits wide and has to saturate at its maximum instead of wrapping to
    // some small number.
    EXPECT_EQ(scheduler.Advance(1e300).dropped_guest_refreshes, std::numeric_limits<std::uint32_t>::max());
}

TEST(NativePresentationScheduler, RestoreAcceptsOnlyReachableStates) {
    struct Case {
        NativePresentationSchedulerState state;
        bool accepted;
        // Differs from the input only where Restore pulls a visual phase slightly above 1 back to
        // 1. Not checked for refused states.
        double stored_visual;
    };
    // A state that has not started must have zero phases, of either sign. Once started, the guest
    // phase may reach 9.0 but not 9.0000001. The visual phase may pass 1 by a rounding error:
    // 5e-10 over is accepted and stored as 1.0, while 1e-8 over is refused.
    const Case cases[] = {
        {{0.5, 0.25, false}, false, 0},
        {{0.0, 0.0, false}, true, 0.0},
        {{-0.0, -0.0, false}, true, 0.0},
        {{8.99, 1.0000000005, true}, true, 1.0},
        {{9.0000001, 0.0, true}, false, 0},
        {{9.0, 0.5, true}, true, 0.5},
        {{0.0, 1.00000001, true}, false, 0},
        {{-0.1, 0.0, true}, false, 0},
        {{0.0, -0.1, true}, false, 0},
        {{kSchedulerNaN, 0.0, true}, false, 0},
        {{0.0, kSchedulerInfinity, true}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state.guest_refresh_phase << " " << c.state.visual_phase << " "
                                        << c.state.started);
        NativePresentationScheduler scheduler = Started(30, Policy::DropExcess, 2);
        scheduler.Advance(0.01);
        const NativePresentationSchedulerState before = scheduler.CaptureState();
        // Filled beforehand so that success is seen to clear the text and not merely leave it
        // alone.
        std::string error = "stale";
        EXPECT_EQ(scheduler.Restore(c.state, &error), c.accepted);
        const NativePresentationSchedulerState after = scheduler.CaptureState();
        if (c.accepted) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(after.guest_refresh_phase, c.state.guest_refresh_phase);
            EXPECT_EQ(after.visual_phase, c.stored_visual);
            EXPECT_EQ(after.started, c.state.started);
        } else {
            EXPECT_EQ(error, "native presentation scheduler state is invalid");
            EXPECT_EQ(after.guest_refresh_phase, before.guest_refresh_phase);
            EXPECT_EQ(after.visual_phase, before.visual_phase);
            EXPECT_TRUE(after.started);
        }
    }
}

TEST(NativePresentationScheduler, NotStartedAgainRunsOneRefreshAtOnce) {
    NativePresentationScheduler scheduler = Started(60, Policy::DeferBacklog, 2);
    scheduler.Advance(0.05);
    ASSERT_TRUE(scheduler.Restore({0.0, 0.0, false}, nullptr));
    // Restoring an unstarted state brings back the first-frame rule, so the 3 seconds are ignored
    // instead of owing 180 refreshes.
    const NativePresentationAdvance restart = scheduler.Advance(3.0);
    EXPECT_EQ(restart.guest_refreshes, 1u);
    EXPECT_EQ(restart.dropped_guest_refreshes, 0u);

    scheduler.Advance(0.05);
    scheduler.Reset();
    EXPECT_FALSE(scheduler.CaptureState().started);
    EXPECT_EQ(scheduler.Advance(3.0).guest_refreshes, 1u);
    EXPECT_EQ(scheduler.Stats().presentation_frames, 5u);  // kept across reset and restore
}

// Every captured state is accepted back, and a restored copy then advances exactly as the
// original does: the session relies on this to undo the advance of a held frame.
TEST(NativePresentationScheduler, CapturedStatesRestoreAndContinueIdentically) {
    // The fixed seed makes a failing run repeatable.
    std::mt19937_64 random(0x7A5C0DE);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto elapsed = [&] {
        switch (kind(random)) {
            case 0: return 0.0;
            case 1: return unit(random) * 2.0;       // stalls
            case 2: return unit(random) * 1e-6;      // tiny steps
            case 3: return 1.0 / 60.0;
            case 4: return 1.0 / 144.0;
            default: return unit(random) / 20.0;  // ordinary host frames
        }
    };
    for (int run = 0; run < 40; ++run) {
        const std::uint32_t rate = run % 2 == 0 ? 30 : 60;
        const Policy policy = run % 4 < 2 ? Policy::DropExcess : Policy::DeferBacklog;
        // Rate, policy and limit all follow from run modulo 8, so eight combinations are each
        // tried five times with different steps.
        const std::uint32_t limit = 1 + run % 8;
        SCOPED_TRACE(testing::Message() << "run " << run);
        NativePresentationScheduler original(rate, policy, limit);
        for (int frame = 0; frame < 200; ++frame) {
            // Captured before the original advances; at frame 0 this is the state that has not
            // started yet.
            const NativePresentationSchedulerState state = original.CaptureState();
            NativePresentationScheduler restored(rate, policy, limit);
            std::string error;
            ASSERT_TRUE(restored.Restore(state, &error)) << error << " at frame " << frame;
            // Drawn once and given to both schedulers, since a second draw would give them
            // different times.
            const double step = elapsed();
            const NativePresentationAdvance expected = original.Advance(step);
            ExpectSameAdvance(restored.Advance(step), expected);
            EXPECT_LE(expected.guest_refreshes, limit);
            EXPECT_LE(expected.deferred_guest_refreshes, 8u);
            EXPECT_GE(expected.interpolation_alpha, 0.0);
            EXPECT_LE(expected.interpolation_alpha, 1.0);
            // After one mismatch the later frames would only repeat it, so the whole test stops
            // here.
            if (testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace TavroNativeGame
