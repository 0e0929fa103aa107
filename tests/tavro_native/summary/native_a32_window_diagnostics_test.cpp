/*
 * Feeds made-up calls to the audio output collector and made-up guest words to the input consumer
 * collector, then checks the counters, extremes and event lists they gather. The audio tests run
 * on a fake clock held in one global, so a time must be set before the Observe call that reads it.
 * The input tests write five words into a mapped page, let the collector sample them and look at
 * what was counted or logged. Both collectors cap their lists while the counters go on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"

namespace {

using TavroA32Window::NativeAudioOutputDiagnostics;
using TavroA32Window::NativeInputConsumerDiagnostics;

// Shared by the audio tests and not reset between them, so a test that builds its own collector
// sets it before the first Observe.
std::int64_t g_now = 0;
std::int64_t FakeClock() { return g_now; }

struct AudioCall {
    std::int64_t atNanoseconds;
    std::int32_t before;
    std::int32_t after;
    std::uint64_t requested;
};

// Numbers the calls 0, 1, 2 by position, which is the host frame later found in an event, and
// moves the clock to the call's time before observing.
NativeAudioOutputDiagnostics Feed(std::initializer_list<AudioCall> calls, std::int32_t desired = 100) {
    NativeAudioOutputDiagnostics collector(&FakeClock);
    std::uint32_t frame = 0;
    for (const AudioCall& call : calls) {
        g_now = call.atNanoseconds;
        collector.Observe(frame++, call.before, call.after, call.requested, desired);
    }
    return collector;
}

TEST(AudioOutputCollector, TheFirstCallSetsTheDepthsAndRecordsNoGap) {
    // The clock stands at 5 s, so a collector that measured the first gap from zero would report 5
    // s here instead of 0.0.
    const NativeAudioOutputDiagnostics c = Feed({{5'000'000'000, 40, 200, 160}});
    EXPECT_TRUE(c.observed);
    EXPECT_TRUE(c.previousSubmitHeld);
    EXPECT_EQ(c.maximumSubmitGapSeconds, 0.0);
    EXPECT_TRUE(c.submitGapEvents.empty());
    EXPECT_EQ(c.minimumBufferedBefore, 40);
    EXPECT_EQ(c.maximumBufferedBefore, 40);
    EXPECT_EQ(c.minimumBufferedAfter, 200);
    EXPECT_EQ(c.maximumBufferedAfter, 200);
    EXPECT_EQ(c.submitCalls, 1u);
    EXPECT_EQ(c.requestedFrames, 160u);
    EXPECT_TRUE(c.primed);
}

TEST(AudioOutputCollector, GapsFromTheThresholdOnAreListedAndTheMaximumKeepsRising) {
    struct Case {
        std::int64_t gapNanoseconds;
        bool listed;
    };
    // The threshold is 50 ms and belongs to the listed side: 49'999'999 ns is left out, 50'000'000
    // ns is listed. The maximum follows the gap in either case.
    const Case cases[] = {{49'999'999, false}, {50'000'000, true}, {16'000'000, false}, {250'000'000, true}};
    for (const Case& c : cases) {
        const NativeAudioOutputDiagnostics d = Feed({{1'000, 10, 20, 5}, {1'000 + c.gapNanoseconds, 12, 22, 5}});
        EXPECT_EQ(d.maximumSubmitGapSeconds, static_cast<double>(c.gapNanoseconds) / 1e9) << c.gapNanoseconds;
        ASSERT_EQ(d.submitGapEvents.size(), c.listed ? 1u : 0u) << c.gapNanoseconds;
        if (c.listed) {
            EXPECT_EQ(d.submitGapEvents[0].hostFrame, 1u);
            EXPECT_EQ(d.submitGapEvents[0].bufferedBefore, 12);
            EXPECT_EQ(d.submitGapEvents[0].gapSeconds, d.maximumSubmitGapSeconds);
        }
    }

    // The 65th long gap raises the maximum only.
    NativeAudioOutputDiagnostics collector(&FakeClock);
    g_now = 0;
    // Call 0 has no predecessor, so these 65 calls make 64 gaps of 0.1 s with host frames 1 to 64,
    // which fills the list exactly.
    for (std::uint32_t i = 0; i <= 64; ++i) {
        collector.Observe(i, 1, 1, 0, 100);
        g_now += 100'000'000;
    }
    ASSERT_EQ(collector.submitGapEvents.size(), 64u);
    EXPECT_EQ(collector.maximumSubmitGapSeconds, 0.1);
    collector.Observe(65, 1, 1, 0, 100);  // gap 0.1 s: the 65th
    g_now += 900'000'000;
    collector.Observe(66, 1, 1, 0, 100);  // gap 0.9 s: a 66th
    EXPECT_EQ(collector.submitGapEvents.size(), 64u);
    EXPECT_EQ(collector.submitGapEvents.back().hostFrame, 64u);
    EXPECT_EQ(collector.maximumSubmitGapSeconds, 0.9);
}

// A call primes the collector when the depth after it reaches the desired 100; 99 does not.
// Priming takes effect after the starvation check of the same call, so it is later calls finding 0
// frames that count.
TEST(AudioOutputCollector, StarvationNeedsAQueuePrimedByAnEarlierCall) {
    // Empty before, primed by this very call: not a starvation.
    const NativeAudioOutputDiagnostics self = Feed({{0, 0, 100, 160}});
    EXPECT_TRUE(self.primed);
    EXPECT_EQ(self.starvationObservations, 0u);

    // Never reaching the target: empty queues are no starvation.
    const NativeAudioOutputDiagnostics never = Feed({{0, 0, 99, 160}, {1, 0, 99, 160}, {2, 0, 50, 160}});
    EXPECT_FALSE(never.primed);
    EXPECT_EQ(never.starvationObservations, 0u);
    EXPECT_TRUE(never.starvationEvents.empty());

    // Primed, then found empty twice.
    const NativeAudioOutputDiagnostics starved =
        Feed({{0, 0, 100, 160}, {1, 0, 30, 160}, {2, 5, 40, 160}, {3, 0, 20, 200}});
    // Calls 1 and 3 found 0 frames; call 2 found 5 and is passed over, which is why the second
    // event carries host frame 3.
    EXPECT_EQ(starved.starvationObservations, 2u);
    ASSERT_EQ(starved.starvationEvents.size(), 2u);
    EXPECT_EQ(starved.starvationEvents[0].hostFrame, 1u);
    EXPECT_EQ(starved.starvationEvents[0].bufferedAfter, 30);
    EXPECT_EQ(starved.starvationEvents[1].hostFrame, 3u);
    EXPECT_EQ(starved.starvationEvents[1].requestedFrames, 200u);
    EXPECT_EQ(starved.minimumBufferedBefore, 0);
    EXPECT_EQ(starved.maximumBufferedBefore, 5);
    EXPECT_EQ(starved.minimumBufferedAfter, 20);
    EXPECT_EQ(starved.maximumBufferedAfter, 100);
}

TEST(AudioOutputCollector, TheStarvationListKeepsItsFirstEventsWhileTheCountGoesOn) {
    NativeAudioOutputDiagnostics collector(&FakeClock);
    g_now = 0;
    collector.Observe(0, 0, 100, 160, 100);
    // One more than the list can hold. The first call primes the queue, the starvations get host
    // frames 1 to limit + 1, and the last one kept is number limit.
    const std::uint32_t starvations = static_cast<std::uint32_t>(TavroA32Window::kAudioStarvationEventLimit) + 1;
    for (std::uint32_t i = 1; i <= starvations; ++i) collector.Observe(i, 0, 10, 160, 100);
    EXPECT_EQ(collector.starvationObservations, starvations);
    ASSERT_EQ(collector.starvationEvents.size(), TavroA32Window::kAudioStarvationEventLimit);
    EXPECT_EQ(collector.starvationEvents.back().hostFrame, starvations - 1);
}

TEST(AudioOutputCollector, ShortGrowthCountsWhatTheQueueDidNotTake) {
    struct Case {
        std::int32_t before;
        std::int32_t after;
        std::uint64_t requested;
        std::uint64_t shortGrowths;
        std::uint64_t shortfall;
    };
    // The growth is after minus before, floored at 0, and the shortfall is what the request
    // exceeds it by: 100 to 200 with 160 requested grew by 100 and falls 60 short.
    const Case cases[] = {
        {100, 260, 160, 0, 0},  // grew by the request
        {100, 300, 160, 0, 0},  // grew by more
        {100, 200, 160, 1, 60},
        {300, 100, 160, 1, 160},  // after below before: growth 0
        {100, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const NativeAudioOutputDiagnostics d = Feed({{0, c.before, c.after, c.requested}}, 1000);
        EXPECT_EQ(d.shortGrowthSubmissions, c.shortGrowths) << c.before << " " << c.after;
        EXPECT_EQ(d.estimatedShortfallFrames, c.shortfall) << c.before << " " << c.after;
    }
}

class ConsumerMemory : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(memory.MapRegion({"consumer", 0x565000, 0x1000, true, false, {}}, &error)) << error;
    }
    // A failed ASSERT_TRUE here returns from Put, not from the test that called it; the test goes
    // on with a recorded failure.
    void Put(std::uint32_t held, std::uint32_t pressed, std::uint32_t released, std::uint32_t current,
             std::uint32_t previous) {
        ASSERT_TRUE(memory.Write32(0x5655A0, held));
        ASSERT_TRUE(memory.Write32(0x5655A4, pressed));
        ASSERT_TRUE(memory.Write32(0x5655A8, released));
        ASSERT_TRUE(memory.Write32(0x565660, current));
        ASSERT_TRUE(memory.Write32(0x565664, previous));
    }
    TavroNativeGame::NativeA32Memory memory;
    NativeInputConsumerDiagnostics collector;
};

TEST(InputConsumerCollector, AnUnreadableWordCountsOneFailureAndNothingElse) {
    TavroNativeGame::NativeA32Memory unmapped;
    NativeInputConsumerDiagnostics collector;
    collector.Observe(unmapped, 3);
    EXPECT_EQ(collector.readFailures, 1u);
    EXPECT_EQ(collector.samples, 0u);
    EXPECT_FALSE(collector.valid);
    EXPECT_TRUE(collector.transitions.empty());
    EXPECT_EQ(collector.heldFrames, 0u);
}

TEST_F(ConsumerMemory, ALaterSuccessIsLoggedAsTheFirstChange) {
    TavroNativeGame::NativeA32Memory unmapped;
    collector.Observe(unmapped, 1);
    // All five words are zero, yet the first good sample is logged: the earlier failure neither
    // used up that entry nor made one.
    Put(0, 0, 0, 0, 0);
    collector.Observe(memory, 2);
    EXPECT_EQ(collector.readFailures, 1u);
    EXPECT_EQ(collector.samples, 1u);
    ASSERT_EQ(collector.transitions.size(), 1u);
    EXPECT_EQ(collector.transitions[0].hostFrame, 2u);
}

TEST_F(ConsumerMemory, IdenticalWordsAreCountedButLoggedOnce) {
    Put(0x10, 0x10, 0x20, 0x30, 0x40);
    for (std::uint32_t frame = 7; frame < 10; ++frame) collector.Observe(memory, frame);
    EXPECT_EQ(collector.samples, 3u);
    // These three count frames in which the word is not zero, so unchanged words still add one a
    // frame while the log keeps the entry of frame 7.
    EXPECT_EQ(collector.heldFrames, 3u);
    EXPECT_EQ(collector.pressedFrames, 3u);
    EXPECT_EQ(collector.releasedFrames, 3u);
    ASSERT_EQ(collector.transitions.size(), 1u);
    const TavroA32Window::NativeInputConsumerChange& first = collector.transitions[0];
    EXPECT_EQ(first.hostFrame, 7u);
    EXPECT_EQ(first.held, 0x10u);
    EXPECT_EQ(first.pressed, 0x10u);
    EXPECT_EQ(first.released, 0x20u);
    EXPECT_EQ(first.rawCurrent, 0x30u);
    EXPECT_EQ(first.rawPrevious, 0x40u);
    EXPECT_EQ(collector.lastRawPrevious, 0x40u);
}

TEST_F(ConsumerMemory, EachWordAloneIsAChange) {
    Put(0, 0, 0, 0, 0);
    collector.Observe(memory, 0);
    const std::uint32_t addresses[] = {0x5655A0, 0x5655A4, 0x5655A8, 0x565660, 0x565664};
    std::uint32_t frame = 1;
    for (std::uint32_t address : addresses) {
        ASSERT_TRUE(memory.Write32(address, 1));
        collector.Observe(memory, frame++);
        ASSERT_TRUE(memory.Write32(address, 0));
    }
    // One entry for the all-zero start and one for each of the five writes. Clearing a word is not
    // sampled by itself; it is seen together with the next write.
    EXPECT_EQ(collector.transitions.size(), 6u);
}

TEST_F(ConsumerMemory, TheSixtyFifthChangeCountsOnlyInSamples) {
    for (std::uint32_t i = 0; i < 64; ++i) {
        Put(0, 0, 0, i + 1, 0);
        collector.Observe(memory, i);
    }
    ASSERT_EQ(collector.transitions.size(), 64u);
    Put(0, 0, 0, 1000, 0);
    collector.Observe(memory, 64);
    EXPECT_EQ(collector.samples, 65u);
    EXPECT_EQ(collector.heldFrames, 0u);
    EXPECT_EQ(collector.readFailures, 0u);
    EXPECT_EQ(collector.transitions.size(), 64u);
    EXPECT_EQ(collector.transitions.back().rawCurrent, 64u);
    EXPECT_EQ(collector.lastRawCurrent, 1000u);
}

TEST_F(ConsumerMemory, AHeldButtonAddsEveryFramePressedOnlyOnce) {
    Put(0, 0, 0, 0, 0);
    collector.Observe(memory, 0);
    Put(0x1, 0x1, 0, 0x1, 0);
    collector.Observe(memory, 1);
    for (std::uint32_t frame = 2; frame < 6; ++frame) {
        // The first hold frame differs from the press frame in two words, pressed back at 0 and
        // previous now 1, and is logged; frames 3 to 5 repeat it and add to heldFrames.
        Put(0x1, 0, 0, 0x1, 0x1);
        collector.Observe(memory, frame);
    }
    Put(0, 0, 0x1, 0, 0x1);
    collector.Observe(memory, 6);
    EXPECT_EQ(collector.heldFrames, 5u);
    EXPECT_EQ(collector.pressedFrames, 1u);
    EXPECT_EQ(collector.releasedFrames, 1u);
    EXPECT_EQ(collector.transitions.size(), 4u);  // rest, press, hold, release
}

}  // namespace
