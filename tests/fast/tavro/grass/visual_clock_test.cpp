// The visual clock: identities, pauses, restarts and resets, and its use from several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "fast/tavro/grass/visual_clock.h"

namespace {

using Fast::Tavro::VisualClock;
using Fast::Tavro::VisualClockSnapshot;

TEST(VisualClock, AdvancesOncePerNewIdentityAndRestartsOnAnOlderOne) {
    VisualClock& clock = VisualClock::Instance();
    // The clock is one shared instance, so state from an earlier test could still be in it. Each
    // test resets it on entry and again at the end.
    clock.Reset();
    const VisualClockSnapshot start = clock.Snapshot();
    EXPECT_FALSE(start.valid);
    EXPECT_EQ(start.time, 0.0);

    clock.Publish(0.05, false, 5);
    clock.Publish(0.05, true, 5);  // same identity: only the pause flag, step 0
    VisualClockSnapshot s = clock.Snapshot();
    EXPECT_TRUE(s.valid);
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(s.step, 0.0f);
    // The step is a float added to a double time, so the expected value takes the same route:
    // 0.05f widened to double differs from 0.05 by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(s.time, double{0.05f});
    clock.Publish(0.05, false, 6);
    s = clock.Snapshot();
    // Three publishes so far but only two steps, since the repeated identity 5 added nothing.
    EXPECT_DOUBLE_EQ(s.time, 2.0 * double{0.05f});
    EXPECT_EQ(s.frameIdentity, 6u);
    const std::uint64_t epoch = s.epoch;
    clock.Publish(0.02, false, 2);  // older: time restarts in a new epoch
    s = clock.Snapshot();
    EXPECT_EQ(s.epoch, epoch + 1);
    EXPECT_DOUBLE_EQ(s.time, double{0.02f});
    EXPECT_EQ(s.frameIdentity, 2u);

    // A step is capped at 0.1, so 5.0 gives 0.1. Negative, paused and NaN input give 0, and so
    // does infinity, which is not capped like a large finite value.
    struct Step {
        double dt;
        bool paused;
        float step;
    } const steps[] = {{5.0, false, 0.1f},
                       {-1.0, false, 0.0f},
                       {0.03, true, 0.0f},
                       {std::numeric_limits<double>::quiet_NaN(), false, 0.0f},
                       {std::numeric_limits<double>::infinity(), false, 0.0f}};
    // Starts above the last identity, 2, and grows by one per row, so each row counts as a new
    // frame and none restarts the time.
    std::uint64_t identity = 10;
    for (const Step& step : steps) {
        const double before = clock.Snapshot().time;
        clock.Publish(step.dt, step.paused, identity++);
        s = clock.Snapshot();
        EXPECT_EQ(s.step, step.step) << step.dt;
        EXPECT_DOUBLE_EQ(s.time, before + step.step) << step.dt;
    }
    clock.Reset();
    s = clock.Snapshot();
    EXPECT_FALSE(s.valid);
    EXPECT_EQ(s.frameIdentity, 0u);
    EXPECT_EQ(s.time, 0.0);
    clock.Publish(0.01, false, 1);  // after a reset even a small identity is a new frame
    EXPECT_DOUBLE_EQ(clock.Snapshot().time, double{0.01f});
    clock.Reset();
}

// Publishers and readers on different threads: every snapshot is one consistent state.
TEST(VisualClockThreads, PublishAndSnapshotRunConcurrently) {
    VisualClock& clock = VisualClock::Instance();
    clock.Reset();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    for (int n = 0; n < 3; ++n) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const VisualClockSnapshot s = clock.Snapshot();
                // The limits hold for each state the clock can publish, whatever the timing.
                // Readers only count violations in an atomic, and the main thread makes the one
                // assertion after they have ended.
                if (s.valid && (s.step < 0.0f || s.step > 0.1f || s.time < 0.0)) bad.fetch_add(1);
            }
        });
    }
    std::thread publisher([&] {
        // Identities rise from 1, with each 97th frame paused, so readers meet zero steps as well
        // as steps of 1/60.
        for (std::uint64_t frame = 1; frame <= 20000; ++frame) clock.Publish(1.0 / 60.0, frame % 97 == 0, frame);
    });
    std::thread resetter([&] {
        for (int n = 0; n < 50; ++n) {
            clock.Reset();
            std::this_thread::yield();
        }
    });
    // Both writers are joined before stop is set, so the readers keep running throughout the
    // writes. The readers are joined before bad is read and before the locals they capture go
    // away.
    publisher.join();
    resetter.join();
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(bad.load(), 0);
    clock.Reset();
}

}  // namespace
