/*
 * Steps a ripple field through made-up actor positions and checks which rings it emits. Each Step
 * passes an absolute time, the actors present and the water bodies. The field keeps a track per
 * actor id and writes rings into 16 slots that are reused in turn. Entering, wading and standing
 * still give different strengths, so a test can tell from the newest ring which rule fired. State
 * lasts for a whole test, so the steps depend on their order.
 */
#include "fast/pica/pica_water_ripples.h"

#include <gtest/gtest.h>

#include <vector>

namespace Fast::Renderer3ds {
namespace {

// One pool: x and z 0 to 100, surface at 10.
PicaSceneWaterBodies Pool() {
    PicaSceneWaterBodies bodies;
    bodies.bodies[0] = {0, 0, 100, 100, 10};
    bodies.count = 1;
    return bodies;
}

// The actor stands with its base at y and its top at y + height.
PicaWaterMover MoverAt(float x, float y, float z, std::uint64_t id = 1, float radius = 1.0f, float height = 2.0f) {
    return {id, {x, y, z}, radius, height};
}

class WaterRipples : public ::testing::Test {
protected:
    void Step(float time, std::vector<PicaWaterMover> movers, const PicaSceneWaterBodies& bodies = Pool()) {
        field_.Advance(time, movers.data(), movers.size(), bodies);
    }
    // The ring emitted last.
    const PicaWaterRing& Newest() const { return field_.Rings()[(field_.NextRing() + 15) % 16]; }

    PicaWaterRippleField field_;
};

TEST_F(WaterRipples, StandingStillRingsFaintlyEveryElevenTenthsOfASecond) {
    Step(0.0f, {MoverAt(50, 10, 50)});
    EXPECT_EQ(field_.NextRing(), 1u);
    EXPECT_FLOAT_EQ(Newest().strength, 0.3f);  // first seen already in the water
    // Only 1.0 second has passed, less than the 1.1 needed. The ring at 1.25 restarts the wait, so
    // 2.25 is again too early and 2.5 is late enough.
    Step(1.0f, {MoverAt(50, 10, 50)});
    EXPECT_EQ(field_.NextRing(), 1u);
    Step(1.25f, {MoverAt(52, 10, 50)});
    EXPECT_EQ(field_.NextRing(), 2u);
    EXPECT_FLOAT_EQ(Newest().strength, 0.2f);
    EXPECT_FLOAT_EQ(Newest().x, 52.0f);
    EXPECT_FLOAT_EQ(Newest().birth, 1.25f);
    // The moving ring's place stays where the actor stood first.
    EXPECT_FLOAT_EQ(field_.Tracks()[0].ringX, 50.0f);
    EXPECT_FLOAT_EQ(field_.Tracks()[0].ringTime, 1.25f);
    Step(2.25f, {MoverAt(50, 10, 50)});
    EXPECT_EQ(field_.NextRing(), 2u);
    Step(2.5f, {MoverAt(50, 10, 50)});
    EXPECT_EQ(field_.NextRing(), 3u);
}

TEST_F(WaterRipples, WadingRingsGrowWithSpeed) {
    Step(0.0f, {MoverAt(10, 10, 10), MoverAt(10, 10, 60, 2, 20.0f)});
    Step(0.5f, {MoverAt(18, 10, 10), MoverAt(20, 10, 60, 2, 20.0f)});  // 8 units; the wide actor needs 16
    // Two rings come from the first sight of both actors and one from the narrow actor. The wide
    // one moved 10 units, short of its 16.
    EXPECT_EQ(field_.NextRing(), 3u);
    EXPECT_FLOAT_EQ(Newest().strength, 8.0f / 0.5f / 200.0f + 0.35f);
    EXPECT_FLOAT_EQ(Newest().x, 18.0f);
    Step(0.6f, {MoverAt(58, 10, 10), MoverAt(40, 10, 60, 2, 20.0f)});  // 40 units in a tenth of a second
    EXPECT_EQ(field_.NextRing(), 5u);
    // 40 units in 0.1 seconds is a speed of 400, which would give 400 / 200 + 0.35 = 2.35, so the
    // strength is capped at 1.
    EXPECT_FLOAT_EQ(field_.Rings()[3].strength, 1.0f);
    EXPECT_FLOAT_EQ(field_.Rings()[4].x, 40.0f);
}

TEST_F(WaterRipples, EnteringRingsStrongestAndHeightDecidesWhetherAnActorIsIn) {
    Step(0.0f, {MoverAt(50, 12.5f, 50)});  // 2.5 above the surface
    EXPECT_EQ(field_.NextRing(), 0u);
    ASSERT_EQ(field_.Tracks().size(), 1u);
    EXPECT_FALSE(field_.Tracks()[0].inWater);
    Step(0.1f, {MoverAt(50, 5, 50, 1, 1.0f, 3.0f)});  // its top exactly 2 below the surface
    EXPECT_EQ(field_.NextRing(), 1u);
    // An actor already tracked outside the water makes an entry ring of 1.4, against 0.3 for one
    // first seen inside it.
    EXPECT_FLOAT_EQ(Newest().strength, 1.4f);
    Step(0.2f, {MoverAt(50, 4.5f, 50, 1, 1.0f, 3.0f)});  // now 2.5 below: out again
    EXPECT_FALSE(field_.Tracks()[0].inWater);
    // The height would do here. Being 1 unit past the pool's edge is what keeps the actor out.
    Step(0.3f, {MoverAt(101, 10, 50)});  // beside the pool
    EXPECT_FALSE(field_.Tracks()[0].inWater);
    EXPECT_EQ(field_.NextRing(), 1u);
}

TEST_F(WaterRipples, SeventeenRingsKeepTheNewestSixteen) {
    std::vector<PicaWaterMover> movers;
    for (std::uint64_t i = 0; i < 17; ++i) movers.push_back(MoverAt(static_cast<float>(i), 10, 1, i + 1));
    Step(1.0f, movers);
    // Each actor is new and rings once, so the 17th ring lands in slot 0 and the next slot is 17 %
    // 16 = 1.
    EXPECT_EQ(field_.NextRing(), 1u);
    EXPECT_FLOAT_EQ(field_.Rings()[0].x, 16.0f);  // the first ring was overwritten
    for (std::size_t slot = 1; slot < 16; ++slot) EXPECT_FLOAT_EQ(field_.Rings()[slot].x, static_cast<float>(slot));
}

TEST_F(WaterRipples, TracksWithoutBodiesRingNothingAndExpireAfterASecond) {
    const PicaSceneWaterBodies none;
    Step(0.0f, {MoverAt(50, 10, 50)}, none);
    Step(0.5f, {MoverAt(60, 10, 50, 2)}, none);
    EXPECT_EQ(field_.NextRing(), 0u);
    Step(1.0f, {}, none);
    // The first actor was last seen exactly 1 second ago and is still kept. At 1.25 it goes, while
    // the second, unseen for 0.75 seconds, stays until the step at 2.0.
    EXPECT_EQ(field_.Tracks().size(), 2u);
    Step(1.25f, {}, none);
    ASSERT_EQ(field_.Tracks().size(), 1u);
    EXPECT_EQ(field_.Tracks()[0].id, 2u);
    Step(2.0f, {}, none);
    EXPECT_TRUE(field_.Tracks().empty());
}

TEST_F(WaterRipples, AClockThatStepsBackStartsAfresh) {
    Step(5.0f, {MoverAt(50, 10, 50)});
    // The actor's top is at 0.5, far below the surface, so it counts as out and the next step is
    // an entry.
    Step(5.1f, {MoverAt(50, 0, 50, 1, 1.0f, 0.5f)});
    Step(5.2f, {MoverAt(50, 10, 50)});
    EXPECT_FLOAT_EQ(Newest().strength, 1.4f);
    Step(3.0f, {MoverAt(50, 10, 50)});
    EXPECT_EQ(field_.NextRing(), 1u);
    EXPECT_FLOAT_EQ(field_.Rings()[0].strength, 0.3f);  // a fresh track, not an entry
    // The entry ring from before the clock went back is cleared too, not just the tracks.
    EXPECT_FLOAT_EQ(field_.Rings()[1].strength, 0.0f);
    EXPECT_EQ(field_.Tracks().size(), 1u);
    EXPECT_FLOAT_EQ(field_.LastTime(), 3.0f);
}

TEST_F(WaterRipples, PublicationHidesRingsOlderThanThreeSeconds) {
    Step(1.0f, {MoverAt(50, 10, 50)});
    Step(2.0f, {MoverAt(50, 10, 50, 2)});
    Step(4.0f, {});
    std::array<PicaWaterRing, 16> published = PublishPicaWaterRings(field_);
    EXPECT_FLOAT_EQ(published[0].birth, 1.0f);  // exactly 3 seconds old
    EXPECT_FLOAT_EQ(published[1].birth, 2.0f);
    // The rings are now 3.5 and 2.5 seconds old, so only the first is hidden. Publishing works on
    // a copy and leaves the field's own ring at full strength.
    Step(4.5f, {});
    published = PublishPicaWaterRings(field_);
    EXPECT_FLOAT_EQ(published[0].strength, 0.0f);
    EXPECT_FLOAT_EQ(published[1].strength, 0.3f);
    EXPECT_FLOAT_EQ(field_.Rings()[0].strength, 0.3f);  // still in the buffer
}

}  // namespace
}  // namespace Fast::Renderer3ds
