/*
 * Checks the host frame timing code in layers: a histogram of frame times, a bounded list of the
 * slowest frames, the split of a frame's time before the backend, and the accounting that feeds
 * all three. The accounting tests keep a scripted clock and a cumulative phase record in their
 * fixture. For each frame they copy the record, add the frame's phase times, move the clock and
 * pass both ends to AccountHostFrame. The first frame that meets the start conditions only
 * activates the benchmark, so measured values begin one frame later. Phase times are in seconds,
 * while the distributions and slow-frame entries are in milliseconds.
 */
#include "tavro_native/session/host_frame_timing.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using Fast::Renderer::FrameTimeDistribution;
using TavroNativeGame::AccountHostFrame;
using TavroNativeGame::CreateHostFrameBenchmark;
using TavroNativeGame::HostFrameBenchmark;
using TavroNativeGame::PreBackendBudget;
using Clock = HostFrameBenchmark::Clock;
using namespace std::chrono_literals;

constexpr double kDoubleInfinity = std::numeric_limits<double>::infinity();
constexpr double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FrameTimeDistributionTest, RecordsIntoBucketsOverflowAndRateCounters) {
    struct Case {
        double milliseconds;
        std::size_t bucket;  // kBucketCount for the overflow counter
        bool over60Hz;
        bool over30Hz;
    };
    // The rate counters use a strict comparison. The double nearest to 1000/60 is not over 60 Hz,
    // but the next double above it is. In the same way 33.333333333333336 counts as over 60 Hz and
    // not yet as over 30 Hz.
    const Case cases[] = {
        {0.0, 0, false, false},
        {-0.0, 0, false, false},
        {0.124, 0, false, false},
        {0.125, 1, false, false},
        {16.666666666666668, 133, false, false},
        {16.66666666666667, 133, true, false},
        {33.333333333333336, 266, true, false},
        {33.34, 266, true, true},
        {1023.99, 8191, true, true},
        {1024.0, FrameTimeDistribution::kBucketCount, true, true},
        {5000.0, FrameTimeDistribution::kBucketCount, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        // A fresh distribution per case lets the checks expect exact counts of 0 or 1. It sits on
        // the heap because it carries thousands of bucket counters.
        auto distribution = std::make_unique<FrameTimeDistribution>();
        distribution->RecordMilliseconds(c.milliseconds);
        if (c.bucket == FrameTimeDistribution::kBucketCount) {
            // An overflowing sample still counts in samples, sum, maximum and the rate counters
            // checked below; it just has no bucket.
            EXPECT_EQ(distribution->overflow, 1u);
        } else {
            EXPECT_EQ(distribution->buckets[c.bucket], 1u);
            EXPECT_EQ(distribution->overflow, 0u);
        }
        EXPECT_EQ(distribution->samples, 1u);
        EXPECT_EQ(distribution->rejected, 0u);
        EXPECT_EQ(distribution->over60Hz, c.over60Hz ? 1u : 0u);
        EXPECT_EQ(distribution->over30Hz, c.over30Hz ? 1u : 0u);
        EXPECT_EQ(distribution->sum, c.milliseconds);
        EXPECT_EQ(distribution->maximum, c.milliseconds);
    }
}

// A rejected time raises the rejected counter alone. The value -1e-300 matters because scaling and
// truncating it would give bucket 0, so the sign has to be tested before the index is computed.
// NaN compares false with everything, so a plain "less than zero" test does not catch it.
TEST(FrameTimeDistributionTest, RejectsNegativeInfiniteAndNaNWithoutTouchingTheStatistics) {
    auto distribution = std::make_unique<FrameTimeDistribution>();
    distribution->RecordMilliseconds(2.0);
    for (double rejected : {-1.0, -1e-300, kDoubleInfinity, -kDoubleInfinity, kDoubleNaN}) distribution->RecordMilliseconds(rejected);
    EXPECT_EQ(distribution->rejected, 5u);
    EXPECT_EQ(distribution->samples, 1u);
    EXPECT_EQ(distribution->sum, 2.0);
    EXPECT_EQ(distribution->maximum, 2.0);
    EXPECT_EQ(distribution->overflow, 0u);
    // 2.0 ms divided by 0.125 ms is bucket 16, still holding the one sample recorded before the
    // rejected ones.
    EXPECT_EQ(distribution->buckets[16], 1u);
}

using SlowFrames = Fast::Renderer::SlowFrameSamples<15, 16>;

// Gives each frame a recognisable run of phase values, for example 16, 17, up to 30 for frame 16.
// A comparison then shows whether an entry's phases moved together with its frame number when
// entries shift.
std::array<double, 15> Phases(double first) {
    std::array<double, 15> phases{};
    for (std::size_t i = 0; i < phases.size(); ++i) phases[i] = first + static_cast<double>(i);
    return phases;
}

TEST(SlowFrameSamplesTest, KeepsTheSixteenSlowestSlowestFirst) {
    // Fifteen doubles take 120 bytes, which leaves 16 for the frame number and the time. Another
    // field or any padding would break this size.
    static_assert(sizeof(SlowFrames::Entry) == 136);
    SlowFrames slow;
    // Frames 1..16 take 10, 20, ... 160 ms.
    for (std::uint64_t frame = 1; frame <= 16; ++frame) slow.Record(frame, 10.0 * frame, Phases(frame));
    ASSERT_EQ(slow.Count(), 16u);
    EXPECT_EQ(slow.entries[0].frame, 16u);
    EXPECT_EQ(slow.entries[15].frame, 1u);
    EXPECT_EQ(slow.entries[0].phaseMilliseconds, Phases(16));

    // Equal to the fastest: dropped. Strictly slower: the fastest falls off.
    slow.Record(17, 10.0, Phases(17));
    EXPECT_EQ(slow.entries[15].frame, 1u);
    // 10.5 ms beats frame 1 at 10 ms but not frame 2 at 20 ms, so frame 18 takes the last slot and
    // frame 2 stays just ahead of it.
    slow.Record(18, 10.5, Phases(18));
    EXPECT_EQ(slow.Count(), 16u);
    EXPECT_EQ(slow.entries[15].frame, 18u);
    EXPECT_EQ(slow.entries[15].phaseMilliseconds, Phases(18));
    EXPECT_EQ(slow.entries[14].frame, 2u);
}

// An entry goes behind those with an equal time. Frames 1 and 2 tie at 50 ms, frame 3 at 60 ms
// moves ahead of both, and frame 4 at 50 ms lands after frame 2.
TEST(SlowFrameSamplesTest, EqualTimesKeepTheirOrderAndUnusableTimesAreIgnored) {
    SlowFrames slow;
    slow.Record(1, 50.0, Phases(1));
    slow.Record(2, 50.0, Phases(2));
    slow.Record(3, 60.0, Phases(3));
    slow.Record(4, 50.0, Phases(4));
    // Zero is a usable time and takes a slot while the list has room; negative, infinite and NaN
    // times do not.
    slow.Record(5, 0.0, Phases(5));
    for (double ignored : {-1.0, kDoubleInfinity, kDoubleNaN}) slow.Record(99, ignored, Phases(99));
    ASSERT_EQ(slow.Count(), 5u);
    const std::uint64_t expected[] = {3, 1, 2, 4, 5};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(slow.entries[i].frame, expected[i]) << i;
}

// A valid budget needs finite parts, nested no larger than guest, and submission at least nested
// plus planning, with a small tolerance. The total subtracts nested once, because it is counted in
// both guest and submission, and leaves planning out because submission already covers it. For the
// base values this is 4 + 3 - 1 + 0.5 + 0.5 + 1 + 1 = 9 ms.
TEST(PreBackendBudgetTest, ValidOnlyForConsistentNonNegativeParts) {
    const PreBackendBudget base{.guest = 0.004, .submission = 0.003, .nested = 0.001, .planning = 0.002,
                                .guiStart = 0.0005, .input = 0.0005, .dsp = 0.001, .audio = 0.001};
    EXPECT_TRUE(base.Valid());
    EXPECT_DOUBLE_EQ(base.Total(), 0.004 + 0.003 - 0.001 + 0.0005 + 0.0005 + 0.001 + 0.001);

    struct Case {
        const char* name;
        PreBackendBudget budget;
        bool valid;
    };
    // Copies the valid base and changes the copy, so a case starts from consistent parts and the
    // base itself stays intact.
    auto with = [&](auto change) {
        PreBackendBudget budget = base;
        change(budget);
        return budget;
    };
    // Some cases adjust a second part so that another rule does not reject them first. With nested
    // at 5 ms, submission is raised to 10 ms to stay above nested plus planning (7 ms), which
    // leaves nested above guest as the reason. The infinite guest passes every sign and order
    // comparison, so it needs a check of its own.
    const Case cases[] = {
        // Submission short of nested plus planning by exactly 1e-9 is still within the tolerance.
        {"at the tolerance", PreBackendBudget{.submission = -1e-9}, true},
        {"beyond the tolerance", PreBackendBudget{.submission = -1.0000001e-9}, false},
        {"negative guest", with([](PreBackendBudget& b) { b.guest = -0.001; b.nested = -0.002; }), false},
        {"nested above guest", with([](PreBackendBudget& b) { b.nested = 0.005; b.submission = 0.01; }), false},
        {"negative nested", with([](PreBackendBudget& b) { b.nested = -0.0001; }), false},
        {"negative planning", with([](PreBackendBudget& b) { b.planning = -0.0001; }), false},
        {"negative GUI start", with([](PreBackendBudget& b) { b.guiStart = -0.0001; }), false},
        {"negative input", with([](PreBackendBudget& b) { b.input = -0.0001; }), false},
        {"negative DSP", with([](PreBackendBudget& b) { b.dsp = -0.0001; }), false},
        {"negative audio", with([](PreBackendBudget& b) { b.audio = -0.0001; }), false},
        {"infinite guest", with([](PreBackendBudget& b) { b.guest = kDoubleInfinity; }), false},
        {"NaN audio", with([](PreBackendBudget& b) { b.audio = kDoubleNaN; }), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.budget.Valid(), c.valid) << c.name;
}

// One frame's phase times, added to the record the way the host frame and guest refreshes do.
struct ScriptedFrame {
    // Seconds, chosen to form a valid budget: submission 1 ms covers nested 0.5 ms plus planning
    // 0.2 ms. Expected values below are worked out from these defaults, so changing one means
    // recalculating them.
    double guest = 0.002;
    double nested = 0.0005;
    double submission = 0.001;
    double planning = 0.0002;
    double rendererStart = 0.001;
    double presentation = 0.002;
    double present = 0.001;
};

// Adds to running totals and never resets them, so one frame's times exist only as the difference
// between two copies of the record.
void AddFrame(HostFramePhaseTimes& record, const ScriptedFrame& frame) {
    record[HostFramePhase::Guest] += frame.guest;
    record[HostFramePhase::NestedGuest] += frame.nested;
    record[HostFramePhase::GuestClock] += 0.0001;
    record[HostFramePhase::PicaSubmit] += frame.submission;
    record[HostFramePhase::PicaPlan] += frame.planning;
    record[HostFramePhase::RendererFrameStart] += frame.rendererStart;
    record[HostFramePhase::VisualPresentation] += frame.presentation;
    record[HostFramePhase::Present] += frame.present;
}

// The clock, record and presented-frame count live in the fixture and run on across Frame calls,
// even when a test switches to another benchmark.
class HostFrameAccountingTest : public ::testing::Test {
protected:
    // Runs one host frame of `length` on the scripted clock and accounts it.
    void Frame(HostFrameBenchmark& benchmark, bool preparationDone, Clock::duration length = 20ms,
               const ScriptedFrame& frame = {}) {
        // This copy must be taken before AddFrame; otherwise start and end would be equal and the
        // frame would show no phase time.
        const HostFramePhaseTimes start = record;
        AddFrame(record, frame);
        now += length;
        ++framesPresented;
        AccountHostFrame(benchmark, start, record, framesPresented, warmup, preparationDone, now);
    }

    // Starting an hour past the epoch keeps scripted times distinct from a default-constructed
    // time point.
    Clock::time_point now = Clock::time_point() + 1h;
    HostFramePhaseTimes record;
    std::uint64_t framesPresented = 0;
    std::uint64_t warmup = 0;
};

TEST_F(HostFrameAccountingTest, StartsAfterPreparationAndWarmUpThenRecordsEveryFrame) {
    warmup = 3;
    auto benchmark = CreateHostFrameBenchmark(now, nullptr, true);
    // Preparation still running: the warm-up frames pass without starting the benchmark.
    for (int i = 0; i < 4; ++i) Frame(*benchmark, false);
    // Four frames have been presented, which already exceeds the warm-up of three, so only the
    // unfinished preparation holds activation back.
    EXPECT_FALSE(benchmark->active);
    Frame(*benchmark, true);  // frame 5: activation only
    EXPECT_TRUE(benchmark->active);
    EXPECT_EQ(benchmark->startTime, now);
    EXPECT_EQ(benchmark->frames, 0u);
    EXPECT_EQ(benchmark->hostEnvelope.samples, 0u);

    Frame(*benchmark, true, 25ms);
    Frame(*benchmark, true, 40ms);
    EXPECT_EQ(benchmark->frames, 2u);
    EXPECT_EQ(benchmark->lastFrameTime, now);
    // These sums cover frames 6 and 7 only. The five earlier frames also added to the cumulative
    // record, but their times must not leak into the benchmark.
    EXPECT_DOUBLE_EQ(benchmark->trackedPhaseSeconds[0], 0.004);
    EXPECT_DOUBLE_EQ(benchmark->nestedGuestSeconds, 0.001);
    EXPECT_DOUBLE_EQ(benchmark->guestClockSeconds, 0.0002);
    // Pre-backend: guest 2 + submission 1 - nested 0.5 = 2.5 ms.
    EXPECT_EQ(benchmark->preBackend.samples, 2u);
    EXPECT_NEAR(benchmark->preBackend.sum, 5.0, 1e-9);
    // Envelope: the interval less renderer start, presentation and present (4 ms).
    EXPECT_EQ(benchmark->hostEnvelope.samples, 2u);
    EXPECT_NEAR(benchmark->hostEnvelope.sum, 21.0 + 36.0, 1e-9);
    EXPECT_NEAR(benchmark->hostEnvelope.maximum, 36.0, 1e-9);
    // Unattributed time is the envelope less the pre-backend total, here in seconds: 18.5 ms plus
    // 33.5 ms gives 0.052.
    EXPECT_NEAR(benchmark->unattributedHostSeconds, (0.021 - 0.0025) + (0.036 - 0.0025), 1e-12);
    // Pacing is traced: the intervals and the slowest frames are kept.
    ASSERT_TRUE(benchmark->pacing);
    EXPECT_EQ(benchmark->pacing->samples, 2u);
    ASSERT_EQ(benchmark->slowFrames.Count(), 2u);
    // Entries carry the presented-frame number, not the benchmark's own count, so the 40 ms frame
    // is number 7 although it is the second one recorded.
    EXPECT_EQ(benchmark->slowFrames.entries[0].frame, 7u);
    EXPECT_DOUBLE_EQ(benchmark->slowFrames.entries[0].milliseconds, 40.0);
    EXPECT_DOUBLE_EQ(benchmark->slowFrames.entries[0].phaseMilliseconds[0], 2.0);
}

TEST_F(HostFrameAccountingTest, AFrameLengthInMillisecondsIsItsNanosecondCountOverAMillion) {
    auto benchmark = CreateHostFrameBenchmark(now, nullptr, true);
    Frame(*benchmark, true);  // activation only
    // 16,666,005 ns: divided by 1e6 this is 16.666005; through seconds times 1000 it is one bit above.
    Frame(*benchmark, true, std::chrono::nanoseconds(16666005));
    ASSERT_EQ(benchmark->slowFrames.Count(), 1u);
    // Exact equality is needed here: EXPECT_DOUBLE_EQ accepts a few units in the last place and
    // would let the one-bit difference through.
    EXPECT_EQ(benchmark->slowFrames.entries[0].milliseconds, 16666005 / 1e6);
    ASSERT_TRUE(benchmark->pacing);
    EXPECT_EQ(benchmark->pacing->maximum, 16666005 / 1e6);
}

// With a warm-up of zero, frame 1 waits for preparation, frame 2 activates and frame 3 is the
// first one recorded.
TEST_F(HostFrameAccountingTest, WithoutWarmUpTheFirstFrameAfterPreparationActivates) {
    auto benchmark = CreateHostFrameBenchmark(now, nullptr, false);
    Frame(*benchmark, false);
    EXPECT_FALSE(benchmark->active);
    Frame(*benchmark, true);
    EXPECT_TRUE(benchmark->active);
    Frame(*benchmark, true);
    EXPECT_EQ(benchmark->frames, 1u);
}

TEST_F(HostFrameAccountingTest, AnInvalidBudgetIsCountedNotRecordedAndStillAttributed) {
    auto benchmark = CreateHostFrameBenchmark(now, nullptr, false);
    Frame(*benchmark, true);
    ScriptedFrame inconsistent;
    inconsistent.planning = 0.001;  // submission 1 ms < nested 0.5 + planning 1 ms
    Frame(*benchmark, true, 20ms, inconsistent);
    EXPECT_EQ(benchmark->invalidBudgets, 1u);
    EXPECT_EQ(benchmark->preBackend.samples, 0u);
    // The envelope comes from the frame interval and the renderer phases, so it is recorded even
    // when the budget is inconsistent. Planning is not part of the total, which therefore stays at
    // 2.5 ms.
    EXPECT_EQ(benchmark->hostEnvelope.samples, 1u);
    // Envelope 20 - 4 ms less the total 2 + 1 - 0.5 ms.
    EXPECT_NEAR(benchmark->unattributedHostSeconds, 0.016 - 0.0025, 1e-12);

    // A total that is not finite is not added: the sum stays a number.
    ScriptedFrame broken;
    // Adding NaN leaves the cumulative guest time NaN for good, so the guest share of any later
    // frame would be NaN as well. This has to stay the last frame of the test.
    broken.guest = std::numeric_limits<double>::quiet_NaN();
    Frame(*benchmark, true, 20ms, broken);
    EXPECT_EQ(benchmark->invalidBudgets, 2u);
    EXPECT_NEAR(benchmark->unattributedHostSeconds, 0.016 - 0.0025, 1e-12);
}

TEST_F(HostFrameAccountingTest, PacingIsTracedOnlyWhenAskedFor) {
    struct Case {
        const char* pacingTrace;
        bool throughputBenchmark;
        bool traced;
    };
    // The trace setting must be exactly "1"; a trailing space or "true" does not enable it. A
    // throughput benchmark traces pacing even when the setting is null.
    const Case cases[] = {
        {nullptr, false, false}, {"0", false, false}, {"1 ", false, false}, {"true", false, false},
        {"1", false, true},      {nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pacingTrace ? c.pacingTrace : "(unset)");
        auto benchmark = CreateHostFrameBenchmark(now, c.pacingTrace, c.throughputBenchmark);
        // The first frame activates this case's new benchmark and the 50 ms one is recorded, so a
        // traced case ends with one slow frame.
        Frame(*benchmark, true);
        Frame(*benchmark, true, 50ms);
        EXPECT_EQ(benchmark->frames, 1u);
        EXPECT_EQ(static_cast<bool>(benchmark->pacing), c.traced);
        EXPECT_EQ(benchmark->slowFrames.Count(), c.traced ? 1u : 0u);
    }
}

// Of all the worker's phases just three are added to the main record; the others are ignored, so
// main keeps 1.0 there and reaches 1.5 in the folded ones. Both values are exact in binary, which
// allows exact comparison.
TEST(HostFramePhaseTimesTest, WorkerSideBackendReplayAndPacingTimesFoldIntoTheMainRecord) {
    HostFramePhaseTimes main;
    HostFramePhaseTimes worker;
    for (std::size_t i = 0; i < kHostFramePhaseCount; ++i) {
        main.seconds[i] = 1.0;
        worker.seconds[i] = 0.5;
    }
    AddWorkerSidePhaseTimes(main, worker);
    for (std::size_t i = 0; i < kHostFramePhaseCount; ++i) {
        const bool folded = i == 11 || i == 14 || i == 16;
        EXPECT_EQ(main.seconds[i], folded ? 1.5 : 1.0) << i;
    }
    EXPECT_EQ(HostFramePhaseSummaryName(HostFramePhase::PacingWait), "pacing_wait_seconds");
    // A phase without a summary entry of its own returns an empty name instead of failing.
    EXPECT_TRUE(HostFramePhaseSummaryName(HostFramePhase::NestedGuest).empty());
    EXPECT_EQ(TrackedHostFramePhase(1), HostFramePhase::FrameStart);
    EXPECT_EQ(TrackedHostFramePhase(14), HostFramePhase::PacingWait);
}

}  // namespace
