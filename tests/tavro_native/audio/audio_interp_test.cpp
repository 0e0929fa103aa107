/*
 * Pins down the numbers of a float-to-integer conversion and of two resamplers, Linear and None.
 * Each resampler test sets up a State, a queue and a frame, makes a call that writes from
 * `position` towards the frame's end at 160, then checks the outputs or what is left for the next
 * call: the cursor, the position and the last two pairs, xn2 and xn1. Ramp input lets an output be
 * traced to its source pair, while the last test recomputes the outputs itself from reproducible
 * noise.
 */
#include "tavro_native/audio/audio_interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tavro_native/audio/saturating_cast.h"

namespace {

using AudioCore::DecodedSampleQueue;
using AudioCore::StereoFrame16;
using AudioCore::StereoSample16;
namespace Interp = AudioCore::AudioInterp;

// Positions are fixed point with 24 fractional bits, so this is one whole input pair.
constexpr std::uint64_t kOne = std::uint64_t{1} << 24;

// Pair k of the ramp. The channels have different slopes and the left one is never 0, so swapped
// channels, a shifted index or leftover silence all show: V(0) is {1, 0} and V(2) is {21, -6}.
StereoSample16 V(std::uint64_t k) { return {static_cast<std::int16_t>(10 * k + 1), static_cast<std::int16_t>(-3 * k)}; }

DecodedSampleQueue Ramp(std::uint64_t count) {
    DecodedSampleQueue queue;
    for (std::uint64_t k = 0; k < count; ++k) {
        queue.samples.push_back(V(k));
    }
    return queue;
}

TEST(SaturatingCast, TruncatesSaturatesAndMapsNanToZero) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::int32_t s32;
        std::uint64_t u64;
    };
    // As floats, 2^31 and 2^64 sit one above the integer maximum, which a float cannot hold, so
    // they test the upper bound itself. -1.9 truncates to -1 for the signed type but gives 0 for
    // the unsigned one.
    const Case cases[] = {
        {kNan, 0, 0},
        {kInf, INT32_MAX, UINT64_MAX},
        {-kInf, INT32_MIN, 0},
        {2147483648.0f, INT32_MAX, 2147483648u},
        {-2147483648.0f, INT32_MIN, 0},
        {-3e9f, INT32_MIN, 0},
        {1.9f, 1, 1},
        {-1.9f, -1, 0},
        {18446744073709551616.0f, INT32_MAX, UINT64_MAX},
        {16777216.0f * 3.5f, 58720256, 58720256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AudioCore::SaturatingCast<std::int32_t>(c.value), c.s32);
        EXPECT_EQ(AudioCore::SaturatingCast<std::uint64_t>(c.value), c.u64);
    }
}

TEST(AudioInterp, LinearAtRateOneLagsTheInputByTwoPairs) {
    Interp::State state;
    DecodedSampleQueue queue = Ramp(200);
    StereoFrame16 frame{};
    std::uint64_t position = 0;
    Interp::Linear(state, queue, 1.0f, frame, position);
    EXPECT_EQ(position, 160u);
    EXPECT_EQ(frame[0], (StereoSample16{0, 0}));
    EXPECT_EQ(frame[1], (StereoSample16{0, 0}));
    for (std::uint64_t i = 2; i < 160; ++i) {
        ASSERT_EQ(frame[i], V(i - 2)) << i;
    }
    // The last output stood at whole position 159, where the cursor stops; the step to the next
    // output remains as one whole pair. The next call would start at position 1, blending xn1 =
    // V(158) with the unread V(159).
    EXPECT_EQ(queue.cursor, 159u);
    EXPECT_EQ(state.fractional_position, kOne);
    EXPECT_EQ(state.xn1, V(158));
    EXPECT_EQ(state.xn2, V(157));
}

TEST(AudioInterp, LinearBlendsWithAFlooredScaledDifference) {
    struct Case {
        const char* name;
        StereoSample16 xn1;
        StereoSample16 first;
        std::uint64_t fractional_position;
        StereoSample16 expected;
    };
    // In the third case the left difference of 65535 is clamped to 32767; half of that floors to
    // 16383, and -32768 + 16383 = -16385. Without the clamp the result would be -1.
    const Case cases[] = {
        {"half way to 1000", {0, 0}, {1000, 1000}, kOne + kOne / 2, {500, 500}},
        {"half way to -1 rounds toward minus infinity", {0, 0}, {-1, -1}, kOne + kOne / 2, {-1, -1}},
        {"the difference saturates before scaling", {-32768, 32767}, {32767, -32768}, kOne + kOne / 2,
         {-16385, 16383}},
        {"a whole position takes x0", {7, 8}, {1000, 1000}, kOne, {7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Interp::State state;
        state.xn1 = c.xn1;
        state.fractional_position = c.fractional_position;
        DecodedSampleQueue queue;
        queue.samples = {c.first, {0, 0}, {0, 0}};
        StereoFrame16 frame{};
        std::uint64_t position = 159;  // one output only
        Interp::Linear(state, queue, 1.0f, frame, position);
        EXPECT_EQ(position, 160u);
        EXPECT_EQ(frame[159], c.expected);
    }
}

TEST(AudioInterp, NoneAtRateTwoTakesEverySecondPair) {
    Interp::State state;
    DecodedSampleQueue queue = Ramp(400);
    StereoFrame16 frame{};
    std::uint64_t position = 0;
    Interp::None(state, queue, 2.0f, frame, position);
    EXPECT_EQ(frame[0], (StereoSample16{0, 0}));
    for (std::uint64_t i = 1; i < 160; ++i) {
        ASSERT_EQ(frame[i], V(2 * i - 2)) << i;
    }
    // Output 159 stands at 2 * 159 = 318, and the pending step of two pairs stays in the position.
    EXPECT_EQ(queue.cursor, 318u);
    EXPECT_EQ(state.fractional_position, 2 * kOne);
}

TEST(AudioInterp, ARunDryQueueCarriesItsLastPairsAndPositionIntoTheNext) {
    Interp::State state;
    state.fractional_position = kOne;
    DecodedSampleQueue first = Ramp(3);
    StereoFrame16 frame{};
    std::uint64_t position = 0;
    Interp::Linear(state, first, 1.0f, frame, position);
    EXPECT_EQ(position, 2u);  // integer positions 1 and 2; 3 is past the unread pairs
    EXPECT_EQ(frame[0], (StereoSample16{0, 0}));  // V[-1]
    EXPECT_EQ(frame[1], V(0));
    EXPECT_TRUE(first.AtEnd());
    // Position 3 less the 3 pairs consumed leaves 0, so the next call first gives the history,
    // V(1) and V(2), before the new queue's own pairs appear.
    EXPECT_EQ(state.fractional_position, 0u);
    EXPECT_EQ(state.xn1, V(2));
    EXPECT_EQ(state.xn2, V(1));

    DecodedSampleQueue next;
    next.samples.assign(10, StereoSample16{-5, -5});
    Interp::Linear(state, next, 1.0f, frame, position);
    EXPECT_EQ(frame[2], V(1));
    EXPECT_EQ(frame[3], V(2));
    EXPECT_EQ(frame[4], (StereoSample16{-5, -5}));
}

// Both resamplers run on the same objects, so a change by either one shows. An empty queue must
// leave even the position alone.
TEST(AudioInterp, CallsThatCannotWriteChangeNothing) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "frame already full" : "queue empty");
        Interp::State state;
        state.xn1 = {1, 2};
        state.fractional_position = 12345;
        DecodedSampleQueue queue = full ? Ramp(5) : DecodedSampleQueue{};
        StereoFrame16 frame{};
        std::uint64_t position = full ? 160 : 0;
        Interp::Linear(state, queue, 1.0f, frame, position);
        Interp::None(state, queue, 1.0f, frame, position);
        EXPECT_EQ(position, full ? 160u : 0u);
        EXPECT_EQ(queue.cursor, 0u);
        EXPECT_EQ(state.fractional_position, 12345u);
        EXPECT_EQ(state.xn1, (StereoSample16{1, 2}));
        EXPECT_EQ(frame, StereoFrame16{});
    }
}

// A rate beyond any integer step saturates; the call still ends, having used the queue up.
TEST(AudioInterp, AHugeRateEndsWithTheQueueUsedUp) {
    // 1e-30 times 2^24 truncates to a step of 0: the outputs stay at position 0 and the frame
    // fills with the queue unfinished. That is why either ending is accepted.
    for (const float rate : {1e30f, std::numeric_limits<float>::infinity(), 1e-30f}) {
        SCOPED_TRACE(rate);
        Interp::State state;
        DecodedSampleQueue queue = Ramp(50);
        StereoFrame16 frame{};
        std::uint64_t position = 0;
        Interp::Linear(state, queue, rate, frame, position);
        EXPECT_TRUE(position == 160 || queue.AtEnd());
    }
}

// Frame after frame over one long buffer and at any rate, every output is the blend of V[e - 2] and
// V[e - 1] for its whole position e (the history standing for V[-2] and V[-1]), whether it draws on
// the history or on the queue alone, from the start of a voice or from a fraction left by an earlier
// rate (which whole-pair rates keep for good).
TEST(AudioInterp, LinearOverManyFramesIsTheBlendAtEveryPosition) {
    std::uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::int16_t>(seed >> 16);
    };
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{0xABCDEF}, kOne - 1}) {
        for (float rate : {0.37f, 1.0f, 1.5f, 2.0f, 3.9f}) {
            SCOPED_TRACE(testing::Message() << rate << " from " << start);
            DecodedSampleQueue queue;
            // Enough pairs for every frame to fill: the fastest rate, 3.9, covers 3.9 * 160 * 5 =
            // 3120.
            for (int k = 0; k < 4000; ++k) queue.samples.push_back({next(), next()});
            const std::vector<StereoSample16> input = queue.samples;
            Interp::State state;
            state.xn2 = {next(), next()};
            state.xn1 = {next(), next()};
            state.fractional_position = start;
            const StereoSample16 xn2 = state.xn2, xn1 = state.xn1;
            const std::uint64_t step = static_cast<std::uint64_t>(rate * 16777216.0f);
            // Runs on across all five frames without being rebased, while the resampler carries a
            // cursor plus a remainder; the two must agree.
            std::uint64_t fp = start;
            for (int f = 0; f < 5; ++f) {
                StereoFrame16 frame{};
                std::uint64_t position = 0;
                Interp::Linear(state, queue, rate, frame, position);
                ASSERT_EQ(position, 160u);
                for (std::size_t i = 0; i < 160; ++i, fp += step) {
                    const std::int64_t e = static_cast<std::int64_t>(fp >> 24);
                    const StereoSample16 x0 = e < 2 ? (e == 0 ? xn2 : xn1) : input[e - 2];
                    const StereoSample16 x1 = e < 1 ? xn1 : input[e - 1];
                    for (std::size_t c = 0; c < 2; ++c) {
                        const std::int64_t d = std::clamp<std::int32_t>(x1[c] - x0[c], -32768, 32767);
                        // The product needs 64 bits, since a 24-bit fraction times a 16-bit
                        // difference can pass 2^31, and the right shift floors negative values.
                        const auto expected = static_cast<std::int16_t>(x0[c] + ((static_cast<std::int64_t>(fp & (kOne - 1)) * d) >> 24));
                        ASSERT_EQ(frame[i][c], expected) << "frame " << f << ", output " << i << ", channel " << c;
                    }
                }
            }
        }
    }
}

}  // namespace
