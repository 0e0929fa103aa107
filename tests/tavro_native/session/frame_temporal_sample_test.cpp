/*
 * Checks two steps in preparing a frame for display. The first group builds the timing record of a
 * frame from a composition policy, a sample kind, sequence numbers, a blend factor and a frame
 * time, including how bad numbers are replaced. The second group takes a frame whose closing
 * transfer was issued too early for later frontend draws and has that transfer moved behind them.
 * The frame is changed in place, and the return value tells whether anything moved.
 */
#include "tavro_native/session/frame_temporal_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_frame.h"

namespace {

using Fast::Renderer3ds::PicaFrameCompositionPolicy;
using Fast::Renderer3ds::PicaFrameTemporalSampleKind;
using Fast::Tavro::BuildNativeFrameTemporalSample;
using TavroNativeGame::ComposeTopScreenFrontendFrame;
using TavroNativeGame::TavroPicaDisplayTransferSubmission;
using TavroNativeGame::TavroPicaVisualFrame;

constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();
constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();

// The simulation rate is fixed at 30 Hz, which is where the 1/30 second fallback in the frame time
// cases comes from.
PicaFrameCompositionPolicy Policy(std::uint8_t mode, std::uint32_t presentationRateHz, std::uint8_t subframes) {
    return {.mode = mode, .simulationRateHz = 30, .presentationRateHz = presentationRateHz, .subframes = subframes};
}

TEST(NativeFrameTemporalSampleTest, CopiesThePolicyAndTheSequences) {
    const auto sample =
        BuildNativeFrameTemporalSample(Policy(1, 60, 2), PicaFrameTemporalSampleKind::Interpolated, 7, 8, 3, 0.5f, 0.0f);
    EXPECT_EQ(sample.version, 1u);
    EXPECT_EQ(sample.compositionMode, 1);
    EXPECT_EQ(sample.kind, PicaFrameTemporalSampleKind::Interpolated);
    EXPECT_EQ(sample.previousSequence, 7u);
    EXPECT_EQ(sample.currentSequence, 8u);
    EXPECT_EQ(sample.historyEpoch, 3u);
    EXPECT_EQ(sample.simulationRateHz, 30u);
    EXPECT_EQ(sample.presentationRateHz, 60u);
    EXPECT_EQ(sample.subframes, 2);
    EXPECT_TRUE(sample.interpolated);
    EXPECT_FALSE(sample.historyReset);
    EXPECT_TRUE(sample.Available());
}

TEST(NativeFrameTemporalSampleTest, AlphaIsMadeFiniteAndClamped) {
    struct Case {
        float alpha;
        float expected;
        bool interpolated;
    };
    // All non-finite values become 1, even minus infinity, while a finite negative is clamped to
    // 0. The replacement therefore has to come before the clamp. A sample counts as interpolated
    // only strictly between 0 and 1, since either end shows a single frame.
    const Case cases[] = {
        {kFloatNaN, 1.0f, false},   {kFloatInfinity, 1.0f, false}, {-kFloatInfinity, 1.0f, false}, {-0.5f, 0.0f, false},
        {0.0f, 0.0f, false},   {0.25f, 0.25f, true},     {1.0f, 1.0f, false},       {2.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        const auto sample = BuildNativeFrameTemporalSample(Policy(2, 90, 3), PicaFrameTemporalSampleKind::Interpolated,
                                                           1, 2, 1, c.alpha, 0.0f);
        EXPECT_EQ(sample.alpha, c.expected);
        EXPECT_EQ(sample.interpolated, c.interpolated);
    }
}

TEST(NativeFrameTemporalSampleTest, SubframeIndexFollowsAlpha) {
    struct Case {
        std::uint8_t subframes;
        float alpha;
        std::uint8_t index;
    };
    // The index is alpha times the subframe count, rounded down and held to the last subframe: 2 *
    // 0.4999 gives 0, and 3 * 1.0 gives 3, which is cut to 2. With no subframes the index stays 0,
    // so the "last subframe" must not be computed as 0 - 1.
    const Case cases[] = {
        {2, 0.5f, 1}, {2, 0.4999f, 0}, {3, 1.0f, 2}, {3, 1.0f / 3.0f, 1}, {3, 2.0f / 3.0f, 2},
        {1, 0.9f, 0}, {0, 0.5f, 0},    {0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.subframes) << " " << c.alpha);
        const auto sample = BuildNativeFrameTemporalSample(Policy(3, 0, c.subframes),
                                                           PicaFrameTemporalSampleKind::Interpolated, 1, 2, 1, c.alpha,
                                                           0.01f);
        EXPECT_EQ(sample.subframeIndex, c.index);
    }
}

TEST(NativeFrameTemporalSampleTest, FrameSecondsFallBackFromPresentationRateToGivenToGuestRate) {
    // The smallest positive float, to show that any finite value above zero is taken as given,
    // however small.
    const float denormal = std::numeric_limits<float>::denorm_min();
    struct Case {
        std::uint32_t presentationRateHz;
        float given;
        float expected;
    };
    // A nonzero presentation rate wins even over a usable given time: 60 Hz gives 1/60, not 0.5.
    // Without one, the given time must be finite and above zero, or the simulation rate decides.
    const Case cases[] = {
        {60, 0.5f, 1.0f / 60.0f},        {60, kFloatNaN, 1.0f / 60.0f},          {0, 0.02f, 0.02f},
        {0, denormal, denormal},         {0, 0.0f, 1.0f / 30.0f},           {0, -0.01f, 1.0f / 30.0f},
        {0, kFloatNaN, 1.0f / 30.0f},         {0, kFloatInfinity, 1.0f / 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presentationRateHz << " " << c.given);
        const auto sample = BuildNativeFrameTemporalSample(Policy(3, c.presentationRateHz, 0),
                                                           PicaFrameTemporalSampleKind::Frame, 1, 2, 1, 1.0f, c.given);
        EXPECT_EQ(sample.frameSeconds, c.expected);
    }
}

TEST(NativeFrameTemporalSampleTest, ResetStartsAHistoryAndIsNeverABlend) {
    // An alpha of 0.5 would mark any other sample as interpolated; the reset kind has to override
    // it.
    for (float alpha : {0.0f, 0.5f, 1.0f}) {
        const auto sample = BuildNativeFrameTemporalSample(Policy(1, 60, 2), PicaFrameTemporalSampleKind::Reset, 4, 5,
                                                           2, alpha, 0.0f);
        EXPECT_TRUE(sample.historyReset);
        EXPECT_FALSE(sample.interpolated);
    }
    // Whole frames are built with alpha 1: the last subframe.
    const auto whole =
        BuildNativeFrameTemporalSample(Policy(2, 90, 3), PicaFrameTemporalSampleKind::Frame, 4, 5, 2, 1.0f, 0.0f);
    EXPECT_FALSE(whole.historyReset);
    EXPECT_FALSE(whole.interpolated);
    // Alpha 1 with three subframes is held to index 2.
    EXPECT_EQ(whole.subframeIndex, 2);
    EXPECT_TRUE(whole.Available());
}

constexpr std::uint32_t kScanoutSource = 0x18300000;
constexpr std::uint32_t kScanoutTarget = 0x18500000;
constexpr std::uint32_t kOtherTarget = 0x18400000;

// By default this is a scanout transfer. The second number is the draw it follows, which fixes its
// place among the draws.
TavroPicaDisplayTransferSubmission Transfer(std::uint64_t completion, std::uint64_t afterDraw,
                                            std::uint32_t input = kScanoutSource, std::uint32_t output = kScanoutTarget) {
    TavroPicaDisplayTransferSubmission transfer;
    transfer.completion_id = completion;
    transfer.after_draw_submission_id = afterDraw;
    transfer.input_physical_address = input;
    transfer.output_physical_address = output;
    return transfer;
}

// Draws 1-3 into the scanout source, closed after draw 3, then frontend draws 4 (elsewhere) and 5
// (into the scanout source) issued after the closing transfer.
TavroPicaVisualFrame FrontendFrame() {
    TavroPicaVisualFrame frame;
    const std::pair<std::uint64_t, std::uint32_t> draws[] = {
        {1, kScanoutSource}, {2, kScanoutSource}, {3, kScanoutSource}, {4, kOtherTarget}, {5, kScanoutSource}};
    for (const auto& [id, target] : draws) {
        frame.plans.emplace_back();
        frame.plans.back().submission_id = id;
        frame.plans.back().draw_state.color_physical_address = target;
    }
    // The closing transfer is stored twice, here and as an entry in the list below. Composing has
    // to update both, or they would disagree about its position.
    frame.closing_transfer = Transfer(9, 3);
    // Listed in order of the draw each one follows: 2, 3, 4.
    frame.transfers = {Transfer(7, 2, kOtherTarget, kOtherTarget), Transfer(9, 3), Transfer(8, 4, kOtherTarget, 0x1)};
    return frame;
}

// Reduces the list to pairs of completion and position, so one comparison checks both the order
// and the positions.
std::vector<std::pair<std::uint64_t, std::uint64_t>> CompletionsAndPositions(const TavroPicaVisualFrame& frame) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& transfer : frame.transfers) out.emplace_back(transfer.completion_id, transfer.after_draw_submission_id);
    return out;
}

TEST(ComposeTopScreenFrontendFrameTest, MovesTheScanoutAfterTheLastDrawIntoItsSource) {
    TavroPicaVisualFrame frame = FrontendFrame();
    ASSERT_TRUE(ComposeTopScreenFrontendFrame(frame, true));
    // Draw 5 is the last one into the scanout source. Draw 4 goes to another target and has no say
    // in the position.
    EXPECT_EQ(frame.closing_transfer.after_draw_submission_id, 5u);
    // The closing transfer moves behind the frontend draws; the others keep their positions.
    EXPECT_EQ(CompletionsAndPositions(frame), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{7, 2}, {8, 4}, {9, 5}}));
}

TEST(ComposeTopScreenFrontendFrameTest, LeavesTheFrameAloneWhenNothingIsToBeComposed) {
    const auto unchanged = CompletionsAndPositions(FrontendFrame());

    TavroPicaVisualFrame notSuppressed = FrontendFrame();
    // With the flag false the frame stays untouched, even though draw 5 would qualify.
    EXPECT_FALSE(ComposeTopScreenFrontendFrame(notSuppressed, false));
    EXPECT_EQ(notSuppressed.closing_transfer.after_draw_submission_id, 3u);
    EXPECT_EQ(CompletionsAndPositions(notSuppressed), unchanged);

    // No draw into the scanout source after the closing position.
    TavroPicaVisualFrame noLaterDraw = FrontendFrame();
    // Draws 1 to 3 still write to the scanout source, but none comes after position 3, so there is
    // nothing to wait for.
    noLaterDraw.plans.back().draw_state.color_physical_address = kOtherTarget;
    EXPECT_FALSE(ComposeTopScreenFrontendFrame(noLaterDraw, true));
    EXPECT_EQ(noLaterDraw.closing_transfer.after_draw_submission_id, 3u);
    EXPECT_EQ(CompletionsAndPositions(noLaterDraw), unchanged);

    TavroPicaVisualFrame noDraws = FrontendFrame();
    noDraws.plans.clear();
    EXPECT_FALSE(ComposeTopScreenFrontendFrame(noDraws, true));
    EXPECT_EQ(CompletionsAndPositions(noDraws), unchanged);
}

TEST(ComposeTopScreenFrontendFrameTest, TransfersWithEqualPositionsKeepTheirOrder) {
    TavroPicaVisualFrame frame = FrontendFrame();
    // A second transfer already after draw 5, queued before the closing one, and one after it.
    frame.transfers = {Transfer(20, 5, kOtherTarget, 0x2), Transfer(9, 3), Transfer(21, 5, kOtherTarget, 0x3),
                       Transfer(6, 1, kOtherTarget, 0x4)};
    ASSERT_TRUE(ComposeTopScreenFrontendFrame(frame, true));
    EXPECT_EQ(CompletionsAndPositions(frame),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{6, 1}, {20, 5}, {9, 5}, {21, 5}}));
}

TEST(ComposeTopScreenFrontendFrameTest, OnlyTheClosingTransferItselfMoves) {
    TavroPicaVisualFrame frame = FrontendFrame();
    // Same completion and source, another destination: not the closing transfer.
    frame.transfers = {Transfer(9, 3, kScanoutSource, kOtherTarget), Transfer(9, 3)};
    ASSERT_TRUE(ComposeTopScreenFrontendFrame(frame, true));
    EXPECT_EQ(CompletionsAndPositions(frame), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{9, 3}, {9, 5}}));
    // Confirms that the entry left at position 3 is the one with the other destination, since the
    // pairs above don't show addresses.
    EXPECT_EQ(frame.transfers[0].output_physical_address, kOtherTarget);
}

}  // namespace
