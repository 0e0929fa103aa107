/*
 * Drives AdvancePicaWaterFlow with hand-picked frames, rates and texture offsets and checks the
 * track it updates. The track carries the last frame, the offset, the sample count and the
 * velocity from call to call, so the order of calls within a test matters. The first sample only
 * sets a starting point, and velocity appears with the second.
 */
#include "fast/pica/pica_water_flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Fast::Renderer3ds {
namespace {

TEST(PicaWaterFlow, WrapsTheShortestWayRound) {
    PicaWaterFlowTrack track;
    AdvancePicaWaterFlow(track, 10, 1.0f, {0.95f, 0.5f});
    EXPECT_EQ(track.samples, 1u);
    EXPECT_EQ(track.velocity, (std::array<float, 2>{0.0f, 0.0f}));
    AdvancePicaWaterFlow(track, 11, 1.0f, {0.05f, 0.25f});
    EXPECT_EQ(track.samples, 2u);
    // 0.05 - 0.95 = -0.9 wraps to +0.1, the shorter way round. The other axis moves by -0.25 and
    // needs no wrap.
    EXPECT_NEAR(track.velocity[0], 0.1f, 1e-6f);
    EXPECT_NEAR(track.velocity[1], -0.25f, 1e-6f);
}

TEST(PicaWaterFlow, SmoothsFromTheThirdSampleAndDividesByTheGap) {
    PicaWaterFlowTrack track;
    AdvancePicaWaterFlow(track, 10, 2.0f, {0.0f, 0.0f});
    AdvancePicaWaterFlow(track, 14, 2.0f, {0.4f, 0.0f});  // four frames on: continues
    EXPECT_EQ(track.samples, 2u);
    EXPECT_NEAR(track.velocity[0], 0.4f * 2.0f / 4.0f, 1e-6f);
    AdvancePicaWaterFlow(track, 14, 2.0f, {0.9f, 0.0f});  // a second draw of the frame
    EXPECT_EQ(track.samples, 2u);
    // The repeated frame left 0.4 in place. Had it stored 0.9, the next step would see movement.
    EXPECT_FLOAT_EQ(track.offset[0], 0.4f);
    AdvancePicaWaterFlow(track, 15, 2.0f, {0.4f, 0.0f});
    EXPECT_EQ(track.samples, 3u);
    // The offset hasn't moved since frame 14, so the new speed is 0 and what remains is the old
    // 0.2 at weight 0.7, or 0.14.
    EXPECT_NEAR(track.velocity[0], 0.7f * 0.2f, 1e-6f);
}

TEST(PicaWaterFlow, RestartsAfterAGapOrOnUnusableInput) {
    struct Case {
        const char* name;
        std::uint64_t frame;
        float rate;
        std::array<float, 2> offset;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The track stands at frame 11. The last three cases use frame 12, which would otherwise
    // continue it, so only their rate or offset can cause the restart.
    const Case cases[] = {
        {"five frames apart", 16, 1.0f, {0.3f, 0.0f}},
        {"an older frame", 9, 1.0f, {0.3f, 0.0f}},
        {"rate 0", 12, 0.0f, {0.3f, 0.0f}},
        {"non-finite offset", 12, 1.0f, {nan, 0.0f}},
        {"infinite offset", 12, 1.0f, {0.0f, std::numeric_limits<float>::infinity()}},
    };
    for (const Case& c : cases) {
        PicaWaterFlowTrack track;
        AdvancePicaWaterFlow(track, 10, 1.0f, {0.0f, 0.0f});
        AdvancePicaWaterFlow(track, 11, 1.0f, {0.1f, 0.0f});
        ASSERT_EQ(track.samples, 2u);
        AdvancePicaWaterFlow(track, c.frame, c.rate, c.offset);
        EXPECT_EQ(track.frame, c.frame) << c.name;
        EXPECT_EQ(track.samples, 1u) << c.name;
        EXPECT_EQ(track.velocity, (std::array<float, 2>{0.0f, 0.0f})) << c.name;
        // NaN doesn't equal itself, so it is compared by kind. The restart stores the offset as
        // given, even when it is unusable.
        EXPECT_EQ(std::isnan(track.offset[0]), std::isnan(c.offset[0])) << c.name;
        if (!std::isnan(c.offset[0])) {
            EXPECT_EQ(track.offset, c.offset) << c.name;
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
