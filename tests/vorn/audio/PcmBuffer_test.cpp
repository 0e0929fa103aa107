/*
 * Checks the ring that sits between the game's audio and the output device, together with the gain
 * applied to its samples. Tests write interleaved 16-bit samples, render blocks and compare them
 * with exact integers. The ring stays silent until its prebuffer is reached, fades in, plays, and
 * fades out its last frame when it runs dry; an overflow or a flush sends it back to waiting.
 * Steps within a test share one ring, so their order and frame counts matter.
 */
#include "vorn/audio/PcmBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Sondrel::PcmBuffer;

constexpr uint32_t kRingRate = 32728;
// The ring stays silent until this many frames are queued.
constexpr uint32_t kPrebuffer = 3273;
constexpr int16_t kRingLevel = 16300;  // 100 per fade step over 163 frames

// Frames whose left sample is their index and whose right sample is the negated index.
std::vector<int16_t> Numbered(int first, int count) {
    std::vector<int16_t> samples;
    for (int i = 0; i < count; ++i) {
        // The tests number frames up to 10,299, which fits in 16 bits, so a sample's value tells
        // exactly which input frame it came from.
        samples.push_back(static_cast<int16_t>(first + i));
        samples.push_back(static_cast<int16_t>(-(first + i)));
    }
    return samples;
}

// Counts stereo frames, so the vector has twice as many samples.
std::vector<int16_t> Constant(int16_t value, int frames) { return std::vector<int16_t>(frames * 2u, value); }

std::vector<int16_t> Render(PcmBuffer& ring, size_t frames) {
    // Prefilled with 123 so a sample the ring leaves untouched cannot pass for silence. The full
    // frame count is expected even while the ring waits, since silence counts as rendered. Fits
    // two-channel rings only.
    std::vector<int16_t> out(frames * 2, 123);
    EXPECT_EQ(ring.Render(out), frames);
    return out;
}

PcmBuffer RunRing() {
    PcmBuffer ring;
    ring.Configure(kRingRate, 2, kPrebuffer);
    return ring;
}

TEST(PcmBufferTest, SizesFollowRateAndPrebuffer) {
    struct Case {
        uint32_t rate, channels, prebuffer;
        uint32_t fade, capacity, prebufferFrames;
    };
    // The expected numbers fit a fade of rate / 200 frames and a capacity of a quarter second or
    // three prebuffers, whichever is larger. For the first row that is 32728 / 200 = 163, and 3 *
    // 3273 = 9819 against 8182. A prebuffer of 0 counts as 1.
    for (const Case& c : std::vector<Case>{{32728, 2, 3273, 163, 9819, 3273},
                                           {32728, 6, 0, 163, 8182, 1},
                                           {32728, 2, 1, 163, 8182, 1},
                                           {48000, 2, 100, 240, 12000, 100},
                                           {300, 2, 10, 1, 75, 10},
                                           {400, 2, 10, 2, 100, 10}}) {
        PcmBuffer ring;
        ring.Configure(c.rate, c.channels, c.prebuffer);
        EXPECT_EQ(ring.FadeFrames(), c.fade) << c.rate;
        EXPECT_EQ(ring.Capacity(), c.capacity) << c.rate << " " << c.prebuffer;
        EXPECT_EQ(ring.PrebufferFrames(), c.prebufferFrames);
        EXPECT_EQ(ring.Count(), 0u);
        EXPECT_TRUE(ring.Prebuffering());
    }
}

TEST(PcmBufferTest, PlaybackStatesAsACaseTable) {
    struct Step {
        std::string what;
        std::vector<int16_t> write;      // queued before rendering
        size_t renderFrames;             // then rendered
        std::vector<int16_t> expectHead;  // first samples of the rendered block
        uint32_t countAfter;
        uint64_t underrunsAfter;
    };
    // One ring runs through all the steps, so each row's count follows from the one before: 3272 +
    // 1 - 200 = 3073, then 73, then 0.
    PcmBuffer ring = RunRing();
    auto fadeIn = [](int16_t level, int frames) {
        std::vector<int16_t> s;
        for (int k = 0; k < frames; ++k) {
            // Widened to 32 bits because 16300 * 162 does not fit in 16. The factor goes from 0 to
            // 162/163, so full level comes only with frame 163.
            const int16_t v = static_cast<int16_t>(int32_t{level} * k / 163);
            s.push_back(v);
            s.push_back(v);
        }
        return s;
    };
    auto fadeOut = [](int16_t level, int frames) {
        std::vector<int16_t> s;
        for (int p = 0; p < frames; ++p) {
            // Starts one step below full level, at 16200, and reaches 0 on its last frame.
            const int16_t v = static_cast<int16_t>(int32_t{level} * (162 - p) / 163);
            s.push_back(v);
            s.push_back(v);
        }
        return s;
    };
    const std::vector<Step> steps = {
        {"one frame short of the prebuffer stays silent", Constant(kRingLevel, 3272), 512, std::vector<int16_t>(1024, 0),
         3272, 0},
        {"the prebuffer reached starts with a fade-in", Constant(kRingLevel, 1), 200, fadeIn(kRingLevel, 163), 3073, 0},
        {"after the fade-in the frames play as queued", {}, 3000, Constant(kRingLevel, 3000), 73, 0},
        {"the ring runs dry: the last frame fades out once", {}, 400, Constant(kRingLevel, 73), 0, 1},
        {"silence stays silence without further underruns", {}, 1000, std::vector<int16_t>(2000, 0), 0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.write.empty()) ring.Write(step.write.data(), step.write.size());
        const std::vector<int16_t> out = Render(ring, step.renderFrames);
        ASSERT_GE(out.size(), step.expectHead.size());
        // Only the head is compared, so a row may describe less than it renders; the fade-in row
        // covers 163 of its 200 frames.
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + static_cast<long>(step.expectHead.size())),
                  step.expectHead);
        EXPECT_EQ(ring.Count(), step.countAfter);
        EXPECT_EQ(ring.Underruns(), step.underrunsAfter);
        if (step.what.find("runs dry") != std::string::npos) {
            // 73 queued frames, then the fade of the last one over 163 frames, then silence.
            const std::vector<int16_t> fade(out.begin() + 146, out.begin() + 146 + 326);
            EXPECT_EQ(fade, fadeOut(kRingLevel, 163));
            for (size_t i = 146 + 326; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
        }
    }
}

TEST(PcmBufferTest, OverflowKeepsTheNewestFramesAndPrebuffersAgain) {
    PcmBuffer ring = RunRing();
    const std::vector<int16_t> input = Numbered(0, 10000);
    ring.Write(input.data(), input.size());
    // The first 181 of the 10,000 frames are dropped, so the oldest one left is number 181.
    EXPECT_EQ(ring.Count(), 9819u);
    EXPECT_TRUE(ring.Prebuffering());  // exactly full is no overflow; still waiting to start

    // Playing a little of it shows the ring holds the last 9,819 frames of the input.
    std::vector<int16_t> out = Render(ring, 200);
    // Frame 163 is the first at full level, so its value is the plain index 181 + 163 = 344.
    EXPECT_EQ(out[163 * 2], 10000 - 9819 + 163);
    EXPECT_EQ(out[199 * 2], 10000 - 9819 + 199);
    EXPECT_EQ(out[199 * 2 + 1], -(10000 - 9819 + 199));

    // Refill to full, then 100 more: the oldest 100 go and the output fades in afresh.
    const std::vector<int16_t> refill = Numbered(10000, 200);
    ring.Write(refill.data(), refill.size());
    EXPECT_EQ(ring.Count(), 9819u);
    const std::vector<int16_t> more = Numbered(10200, 100);
    ring.Write(more.data(), more.size());
    EXPECT_EQ(ring.Count(), 9819u);
    EXPECT_TRUE(ring.Prebuffering());
    // 164 frames is the shortest block that reaches one frame past the fade.
    out = Render(ring, 164);
    EXPECT_EQ(out[0], 0);  // fade-in factor 0
    // Oldest left after the drop: frame 10000 - 9819 + 200 + 100.
    const int oldest = 10000 - 9819 + 300;
    EXPECT_EQ(out[163 * 2], oldest + 163);
    // Frame 581 at fade step 100 gives 58100 / 163 = 356, cut to a whole number.
    EXPECT_EQ(out[100 * 2], static_cast<int16_t>((oldest + 100) * 100 / 163));
    // Dropping frames on overflow is not counted as an underrun.
    EXPECT_EQ(ring.Underruns(), 0u);
}

TEST(PcmBufferTest, FlushStopsAtOnceWithoutAFade) {
    PcmBuffer ring = RunRing();
    const std::vector<int16_t> input = Constant(kRingLevel, 4000);
    ring.Write(input.data(), input.size());
    // Takes the ring past its fade-in, so the flush cuts off sound at full level.
    Render(ring, 300);
    ring.Flush();
    EXPECT_EQ(ring.Count(), 0u);
    const std::vector<int16_t> out = Render(ring, 300);
    EXPECT_EQ(out, std::vector<int16_t>(600, 0));
    EXPECT_EQ(ring.Underruns(), 0u);

    // The next audio waits for a full prebuffer and fades in.
    ring.Write(input.data(), input.size());
    const std::vector<int16_t> again = Render(ring, 2);
    EXPECT_EQ(again, (std::vector<int16_t>{0, 0, 100, 100}));
}

TEST(PcmBufferTest, PartialFramesAndShortSpans) {
    PcmBuffer ring;
    // A prebuffer of one frame lets the ring start at once, which keeps waiting out of this test.
    ring.Configure(kRingRate, 6, 1);
    // 23 samples make three frames of six; the last five are ignored.
    const std::vector<int16_t> samples(6 * 3 + 5, 9);
    ring.Write(samples.data(), samples.size());
    EXPECT_EQ(ring.Count(), 3u);
    // Too short for one frame, so nothing is taken from the ring, yet the span is still cleared.
    std::vector<int16_t> shortSpan(5, 77);
    EXPECT_EQ(ring.Render(shortSpan), 0u);
    EXPECT_EQ(shortSpan, std::vector<int16_t>(5, 0));
    // Two whole frames and four samples over. The tail from sample 12 on must be cleared, or its
    // old content would be heard.
    std::vector<int16_t> uneven(6 * 2 + 4, 77);
    EXPECT_EQ(ring.Render(uneven), 2u);
    for (size_t i = 12; i < uneven.size(); ++i) EXPECT_EQ(uneven[i], 0);

    // Before Configure a write is dropped and a render returns 0 but still clears its output.
    PcmBuffer unconfigured;
    std::vector<int16_t> out(8, 5);
    unconfigured.Write(samples.data(), samples.size());
    EXPECT_EQ(unconfigured.Render(out), 0u);
    EXPECT_EQ(out, std::vector<int16_t>(8, 0));
}

TEST(PcmBufferTest, OutputGainAsACaseTable) {
    struct Case {
        float volume;
        bool muted;
        std::vector<int16_t> expect;
    };
    // Odd values and both limits show the rounding: at 0.5, -3 becomes -1 and 32767 becomes 16383,
    // both cut toward zero.
    const std::vector<int16_t> in = {-3, 3, 32767, -32768, 1, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Volume above 1 does not amplify, a negative one silences and NaN leaves the samples as they
    // are. Mute wins over any volume listed here.
    for (const Case& c : std::vector<Case>{{0.5f, false, {-1, 1, 16383, -16384, 0, 0}},
                                           {1.0f, false, in},
                                           {1.5f, false, in},
                                           {nan, false, in},
                                           {-0.5f, false, {0, 0, 0, 0, 0, 0}},
                                           {0.0f, false, {0, 0, 0, 0, 0, 0}},
                                           {1.0f, true, {0, 0, 0, 0, 0, 0}},
                                           {0.5f, true, {0, 0, 0, 0, 0, 0}}}) {
        // The gain works in place, so each row needs its own copy.
        std::vector<int16_t> samples = in;
        Sondrel::ApplyOutputGain(samples, c.volume, c.muted);
        EXPECT_EQ(samples, c.expect) << c.volume << " muted=" << c.muted;
    }
}

}  // namespace
