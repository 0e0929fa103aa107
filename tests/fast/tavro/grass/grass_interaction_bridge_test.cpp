// The grass interaction bridge: the queue of guest frames, the selection for a host frame with its
// interpolation and discontinuities, and the player record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fast/tavro/grass/grass_interaction_bridge.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaFrameTemporalSample;

// The height of 20 and the default radius of 10 make the actor usable. Only x varies in its
// position, so the tests can tell actors and frames apart by x alone.
GrassInteractor BridgeActor(std::uint64_t identity, float x, float radius = 10.0f) {
    GrassInteractor actor;
    actor.kind = 1;
    actor.identity = identity;
    actor.context = 0xC0;
    actor.position = {x, 0.0f, 0.0f};
    actor.radius = radius;
    actor.height = 20.0f;
    return actor;
}

// With frameSeconds at 0.5 a selected velocity is twice the step: a move of 600 gives 600 / 0.5 =
// 1200. Equal sequences select one frame by itself.
PicaFrameTemporalSample Sample(std::uint64_t previous, std::uint64_t current, float alpha = 1.0f,
                               std::uint64_t epoch = 1) {
    PicaFrameTemporalSample sample;
    sample.previousSequence = previous;
    sample.currentSequence = current;
    sample.historyEpoch = epoch;
    sample.alpha = alpha;
    sample.frameSeconds = 0.5f;
    return sample;
}

// The bridge is a single shared instance, so queued frames, the epoch and the player record would
// carry over from one test to the next. Reset therefore runs on both sides of each test.
class GrassInteractionBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { bridge.Reset(); }
    void TearDown() override { bridge.Reset(); }

    void Publish(std::uint64_t frame, std::vector<GrassInteractor> actors) { bridge.PublishFrame(frame, actors); }
    // Selecting changes the bridge, so the order of calls matters: the actors read here belong to
    // the sample just given, and a later selection measures its motion from them.
    std::vector<float> SelectedX(const PicaFrameTemporalSample& sample) {
        bridge.SelectSample(sample);
        std::vector<float> xs;
        for (const GrassInteractor& actor : bridge.LatestActors()) xs.push_back(actor.position[0]);
        return xs;
    }

    GrassInteractionBridge& bridge = GrassInteractionBridge::Instance();
};

TEST_F(GrassInteractionBridgeTest, TheQueueKeepsFourFramesAndRestartsWhenTimeGoesBack) {
    Publish(10, {BridgeActor(1, 1.0f)});
    Publish(10, {BridgeActor(1, 2.0f)});  // a repeated id changes nothing
    EXPECT_EQ(SelectedX(Sample(10, 10)), std::vector<float>{1.0f});
    // Going back to frame 9 drops frame 10, so the next sample finds nothing. It uses alpha 0.5
    // because an exact repeat of the earlier sample would be skipped and would leave the old actor
    // in place.
    Publish(9, {BridgeActor(1, 3.0f)});
    EXPECT_EQ(SelectedX(Sample(10, 10, 0.5f)), std::vector<float>{});
    EXPECT_EQ(SelectedX(Sample(9, 9)), std::vector<float>{3.0f});

    bridge.Reset();
    // The fifth frame pushes out the oldest: frame 1 is gone while frame 2 can still be selected.
    for (std::uint64_t frame = 1; frame <= 5; ++frame) Publish(frame, {BridgeActor(1, static_cast<float>(frame))});
    EXPECT_EQ(SelectedX(Sample(1, 1)), std::vector<float>{});
    EXPECT_EQ(SelectedX(Sample(2, 2)), std::vector<float>{2.0f});
}

TEST_F(GrassInteractionBridgeTest, PositionsAreInterpolatedBetweenTheBlendedFrames) {
    // At alpha 0.25 actor 1 lands on 2 + (6 - 2) * 0.25 = 3 and actor 2 on -1 + (3 + 1) * 0.25 =
    // 0.
    Publish(1, {BridgeActor(1, 2.0f), BridgeActor(2, -1.0f), BridgeActor(3, 0.0f)});
    Publish(2, {BridgeActor(1, 6.0f), BridgeActor(2, 3.0f), BridgeActor(3, 900.0f), BridgeActor(4, 7.0f)});
    // The first selection starts the epoch, and a discontinuous selection does not interpolate.
    EXPECT_EQ(SelectedX(Sample(1, 2, 0.5f)), (std::vector<float>{6.0f, 3.0f, 900.0f, 7.0f}));
    // Actor 3 jumped past the limit of 500 and actor 4 is new: both keep the newer position.
    EXPECT_EQ(SelectedX(Sample(1, 2, 0.25f)), (std::vector<float>{3.0f, 0.0f, 900.0f, 7.0f}));
    // Without the older frame there is nothing to interpolate from.
    EXPECT_EQ(SelectedX(Sample(0, 2, 0.25f)), (std::vector<float>{6.0f, 3.0f, 900.0f, 7.0f}));
}

TEST_F(GrassInteractionBridgeTest, DiscontinuitiesFollowTheRadiusScaledThreshold) {
    // Both cases make the same step of 600, which is past the limit at radius 10 but within it at
    // radius 60.
    struct Case {
        float radius;
        bool discontinuous;
    } const cases[] = {{10.0f, true}, {60.0f, false}};
    for (const Case& c : cases) {
        bridge.Reset();
        Publish(1, {BridgeActor(1, 0.0f, c.radius)});
        Publish(2, {BridgeActor(1, 600.0f, c.radius)});
        bridge.SelectSample(Sample(1, 1));
        ASSERT_EQ(bridge.LatestActors().size(), 1u);
        EXPECT_EQ(bridge.LatestActors()[0].discontinuity, 1) << "first appearance";
        bridge.SelectSample(Sample(1, 2));
        const GrassInteractor actor = bridge.LatestActors().at(0);
        EXPECT_EQ(actor.discontinuity, c.discontinuous ? 1 : 0) << c.radius;
        EXPECT_EQ(actor.position[0], 600.0f);
        // A discontinuity moves the previous position to the new one, so no motion is reported.
        // Otherwise it is the position selected last time, 0, and the velocity is 600 / 0.5 =
        // 1200.
        EXPECT_EQ(actor.previousPosition[0], c.discontinuous ? 600.0f : 0.0f);
        EXPECT_EQ(actor.velocity[0], c.discontinuous ? 0.0f : 1200.0f);
        // This number counts selections since Reset, not guest frames.
        EXPECT_EQ(actor.frame, 2u);
    }
}

TEST_F(GrassInteractionBridgeTest, AResetOrNewEpochMakesEverySelectedActorDiscontinuous) {
    Publish(1, {BridgeActor(1, 0.0f)});
    Publish(2, {BridgeActor(1, 5.0f)});
    bridge.SelectSample(Sample(1, 1));
    // The two frames are only 5 apart, so distance cannot cause the discontinuity; the reset flag
    // alone does.
    PicaFrameTemporalSample reset = Sample(1, 2, 0.5f);
    reset.historyReset = true;
    bridge.SelectSample(reset);
    EXPECT_EQ(bridge.LatestActors().at(0).discontinuity, 1);
    EXPECT_EQ(bridge.LatestActors().at(0).velocity, (std::array<float, 3>{}));
    EXPECT_EQ(bridge.LatestActors().at(0).position[0], 5.0f);  // no interpolation either
    bridge.SelectSample(Sample(1, 2, 0.75f, 2));
    EXPECT_EQ(bridge.LatestActors().at(0).discontinuity, 1);
    EXPECT_EQ(bridge.LatestActors().at(0).position[0], 5.0f);
    // Epoch 2 was taken up by the selection before, so interpolation works again: 0 + 5 * 0.5 =
    // 2.5.
    bridge.SelectSample(Sample(1, 2, 0.5f, 2));
    EXPECT_EQ(bridge.LatestActors().at(0).discontinuity, 0);
    EXPECT_EQ(bridge.LatestActors().at(0).position[0], 2.5f);
    // Velocity is measured from the last selected position, 5, and not from frame 1, so it is -5
    // although the published actor moved forward.
    EXPECT_EQ(bridge.LatestActors().at(0).velocity[0], (2.5f - 5.0f) / 0.5f);
}

TEST_F(GrassInteractionBridgeTest, TheSameSampleTwiceChangesNothing) {
    Publish(1, {BridgeActor(1, 0.0f)});
    bridge.SelectSample(Sample(1, 1));
    const GrassInteractor first = bridge.LatestActors().at(0);
    bridge.SelectSample(Sample(1, 1));
    const GrassInteractor second = bridge.LatestActors().at(0);
    EXPECT_EQ(second.frame, first.frame);
    // A real second selection would have found the actor in the history and given 0, so the 1
    // shows that the call was skipped.
    EXPECT_EQ(second.discontinuity, 1);
    PicaFrameTemporalSample nan = Sample(1, 1, std::nanf(""));
    bridge.SelectSample(nan);
    bridge.SelectSample(nan);  // NaN never equals itself: selected again
    EXPECT_EQ(bridge.LatestActors().at(0).frame, first.frame + 2);
}

TEST_F(GrassInteractionBridgeTest, UnusableActorsNeverReachTheSelection) {
    const float inf = std::numeric_limits<float>::infinity();
    GrassInteractor flat = BridgeActor(2, 1.0f);
    flat.height = 0.0f;
    GrassInteractor lost = BridgeActor(3, 1.0f);
    lost.position[2] = std::nanf("");
    // The four rejected actors fail by zero radius, infinite radius, zero height and NaN position.
    // They stand at x = 1, so one that slipped through would show beside the 4.
    Publish(1, {BridgeActor(1, 1.0f, 0.0f), BridgeActor(4, 1.0f, inf), flat, lost, BridgeActor(5, 4.0f)});
    EXPECT_EQ(SelectedX(Sample(1, 1)), std::vector<float>{4.0f});
}

TEST_F(GrassInteractionBridgeTest, ThePlayerRecordNotesJumpsAndNewIdentities) {
    EXPECT_FALSE(bridge.LatestJorv().has_value());
    // A NaN radius and a negative height both become the minimum of 0.01, and the identity is 1
    // when the caller gives none.
    bridge.PublishJorv({1, 2, 3}, std::nanf(""), -1.0f, 10);
    GrassInteractor player = *bridge.LatestJorv();
    EXPECT_EQ(player.radius, 0.01f);
    EXPECT_EQ(player.height, 0.01f);
    EXPECT_EQ(player.identity, 1u);
    EXPECT_EQ(player.discontinuity, 1);
    EXPECT_EQ(player.previousPosition, (std::array<float, 3>{1, 2, 3}));

    // The rows run in order, each judged against the record left by the one before; the first
    // follows the frame 10 published above. From 11 to 16 is five frames, one too many.
    struct Case {
        std::array<float, 3> position;
        std::uint64_t frame;
        std::uint64_t identity;
        std::uint8_t discontinuity;
        std::array<float, 3> previous;
    } const cases[] = {
        {{5, 2, 3}, 10, 1, 1, {1, 2, 3}},      // same frame: history kept
        {{9, 2, 3}, 11, 1, 0, {5, 2, 3}},      // next frame, small step
        {{9, 2, 3}, 16, 1, 1, {9, 2, 3}},      // more than four frames on
        {{9, 2, 3}, 15, 1, 1, {9, 2, 3}},      // backwards
        {{9, 2, 3}, 16, 2, 1, {9, 2, 3}},      // another actor
        {{900, 2, 3}, 17, 2, 1, {900, 2, 3}},  // a jump past 500
    };
    for (const Case& c : cases) {
        bridge.PublishJorv(c.position, {1, 0, 0}, 10.0f, 20.0f, c.frame, c.identity, 0);
        player = *bridge.LatestJorv();
        EXPECT_EQ(player.discontinuity, c.discontinuity) << c.frame;
        EXPECT_EQ(player.previousPosition, c.previous) << c.frame;
        EXPECT_EQ(player.position, c.position);
        EXPECT_EQ(player.kind, 0);
    }
    bridge.Reset();
    EXPECT_FALSE(bridge.LatestJorv().has_value());
}

}  // namespace
