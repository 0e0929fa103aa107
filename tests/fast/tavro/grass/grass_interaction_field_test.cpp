// The interaction field: sizes, reconfiguration, re-centring, stamping, the spring's return to
// rest, sampling, and inputs that are not finite.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fast/tavro/grass/grass_interaction_field.h"

namespace {

using namespace Fast::Tavro;

// The defaults match the 64-cell field of extent 1200 that most tests build, where a cell is 2 *
// 1200 / 64 = 37.5 wide.
InteractiveGrassSettings Settings(std::uint16_t resolution = 64, float radius = 1200.0f) {
    InteractiveGrassSettings s;
    s.JorvInteraction.FieldResolution = resolution;
    s.JorvInteraction.FieldRadius = radius;
    return s;
}

// The velocity is the step taken in one sixtieth of a second, so a move of 30 along x gives 1800.
// Height changes add nothing to it. A test that needs another speed overwrites the velocity
// afterwards.
GrassInteractor MovingActor(std::array<float, 3> from, std::array<float, 3> to, std::uint64_t frame = 1) {
    GrassInteractor a;
    a.identity = 7;
    a.context = 1;
    a.previousPosition = from;
    a.position = to;
    a.velocity = {(to[0] - from[0]) * 60.0f, 0.0f, (to[2] - from[2]) * 60.0f};
    a.radius = 40.0f;
    a.height = 30.0f;
    a.frame = frame;
    return a;
}

// Counting goes through AtRest and not through the height, because a cell can lose its height
// while it is still bent.
std::size_t Disturbed(const GrassInteractionField& field) {
    std::size_t n = 0;
    for (std::uint64_t cell = 0; cell < field.Heights().size(); ++cell) n += field.AtRest(cell) ? 0 : 1;
    return n;
}

// Each range must be exactly 0 to 0. An empty range that starts at another column fails too, so
// stale bounds are noticed.
bool RangesEmpty(const GrassInteractionField& field) {
    for (const auto& range : field.ActiveColumns()) {
        if (range.begin != range.end || range.begin != 0) return false;
    }
    return true;
}

TEST(GrassInteractionField, SizesAndReconfiguration) {
    const GrassInteractionField big(64, 1200.0f);
    EXPECT_EQ(big.Resolution(), 64u);
    EXPECT_EQ(big.CellSize(), 37.5f);
    EXPECT_EQ(big.Bends().size(), 64u * 64u);
    EXPECT_EQ(Disturbed(big), 0u);
    // The height of a cell at rest is a quiet NaN. It is compared by its bits because NaN is
    // unequal to itself.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(big.Heights()[0]), 0x7FC00000u);
    // Resolution is held between 8 and 512 and the extent to at least 1. The 9 below passes
    // unchanged, so sizes are not rounded to a power of two.
    const GrassInteractionField small(4, 0.5f);
    EXPECT_EQ(small.Resolution(), 8u);
    EXPECT_EQ(small.Extent(), 1.0f);
    EXPECT_EQ(GrassInteractionField(9, 1.0f).Resolution(), 9u);
    EXPECT_EQ(GrassInteractionField(600, 1.0f).Resolution(), 512u);

    // A disturbed field survives an extent change of 5e-5 and is cleared by one of 2e-4.
    for (const float change : {5e-5f, 2e-4f}) {
        GrassInteractionField field(64, 10.0f);
        field.ShiftTo({0.0f, 0.0f});
        field.Stamp(Settings(64, 10.0f), MovingActor({-1, 0, 0}, {1, 0, 0}));
        // Without a disturbed cell here, the check after Configure could not tell a kept field
        // from a cleared one.
        ASSERT_GT(Disturbed(field), 0u);
        field.Configure(64, 10.0f + change);
        EXPECT_EQ(Disturbed(field) > 0, change < 1e-4f) << change;
        // Clearing by Configure also drops the centre, so the field has to be shifted again before
        // it counts as initialised.
        EXPECT_EQ(field.Initialised(), change < 1e-4f) << change;
    }
}

TEST(GrassInteractionField, ShiftKeepsContentFixedInTheWorld) {
    GrassInteractionField field(64, 1200.0f);
    // ShiftTo gives the field its first centre. Tests that call Stamp directly do this themselves,
    // while UpdateActors picks the centre from the actors.
    field.ShiftTo({0.0f, 0.0f});
    field.Stamp(Settings(), MovingActor({-100, 0, 20}, {100, 5, 20}));
    std::vector<std::uint64_t> before;
    for (std::uint64_t cell = 0; cell < field.Heights().size(); ++cell) {
        if (!field.AtRest(cell)) before.push_back(cell);
    }
    ASSERT_FALSE(before.empty());
    // The bends are copied because the shift below moves the field's own values.
    const std::vector<std::array<float, 2>> bends = field.Bends();
    // The centre moves three cells towards +x, so content that stays fixed in the world appears
    // three columns lower in the grid.
    field.ShiftTo({3 * 37.5f, 0.0f});
    for (const std::uint64_t cell : before) {
        // Cells are stored row by row, 64 to a row. A column below 3 would have left the grid, and
        // its index minus 3 would point into the row before.
        const std::uint64_t row = cell / 64, column = cell % 64;
        ASSERT_GE(column, 3u);
        EXPECT_EQ(field.Bends()[row * 64 + column - 3], bends[cell]);
    }
    // An equal count shows that no cell was left behind at its old place or invented in the
    // uncovered columns.
    EXPECT_EQ(Disturbed(field), before.size());
    // The sample at a world position does not change with the move.
    field.ShiftTo({3 * 37.5f + 64 * 37.5f, 0.0f});  // a whole grid away
    EXPECT_EQ(Disturbed(field), 0u);
    EXPECT_TRUE(RangesEmpty(field));
}

TEST(GrassInteractionField, StampStrengthFollowsMotionAndSpeed) {
    const InteractiveGrassSettings s = Settings();
    const auto stamped = [&](float speed, bool moving) {
        GrassInteractionField field(64, 1200.0f);
        field.ShiftTo({0.0f, 0.0f});
        GrassInteractor a =
            MovingActor({10, 0, 10}, moving ? std::array<float, 3>{30, 0, 10} : std::array<float, 3>{10, 0, 10});
        // This replaces the velocity from MovingActor, so the strength can be tested by speed
        // while the positions stay the same.
        a.velocity = {speed, 0.0f, 0.0f};
        field.Stamp(s, a);
        return field;
    };
    EXPECT_EQ(Disturbed(stamped(0.0f, false)), 0u);
    const GrassInteractionField full = stamped(600.0f, false), faster = stamped(1200.0f, false);
    ASSERT_GT(Disturbed(full), 0u);
    EXPECT_EQ(full.Bends(), faster.Bends());  // full strength at 600 and above
    EXPECT_EQ(full.Velocities(), faster.Velocities());
    const GrassInteractionField slower = stamped(300.0f, false);
    float fullMax = 0.0f, slowMax = 0.0f;
    for (std::size_t n = 0; n < full.Bends().size(); ++n) {
        fullMax = std::max(fullMax, std::hypot(full.Bends()[n][0], full.Bends()[n][1]));
        slowMax = std::max(slowMax, std::hypot(slower.Bends()[n][0], slower.Bends()[n][1]));
    }
    EXPECT_LT(slowMax, fullMax);
    // The factor leaves room for rounding in the square root; the bend itself is limited to
    // MaximumBend.
    EXPECT_LE(fullMax, s.JorvInteraction.MaximumBend * 1.000001f);
}

TEST(GrassInteractionField, EachPublishedSampleStampsOnce) {
    const InteractiveGrassSettings s = Settings();
    const GrassInteractor a = MovingActor({0, 0, 0}, {30, 0, 0}, 5);
    GrassInteractionField twice(64, 1200.0f), once(64, 1200.0f), next(64, 1200.0f);
    const GrassInteractor same[] = {a};
    twice.UpdateActors(1.0f / 60, s, same);
    // Both fields go through two equal time steps and differ only in seeing the actor again. Equal
    // bends therefore mean that sample 5 was not stamped a second time.
    twice.UpdateActors(1.0f / 60, s, same);
    once.UpdateActors(1.0f / 60, s, same);
    once.UpdateActors(1.0f / 60, s, {});
    EXPECT_EQ(twice.Bends(), once.Bends());
    GrassInteractor later = a;
    // The positions are unchanged; the new frame number alone lets the actor stamp again.
    later.frame = 6;
    const GrassInteractor newer[] = {later};
    next.UpdateActors(1.0f / 60, s, same);
    next.UpdateActors(1.0f / 60, s, newer);
    EXPECT_NE(next.Bends(), once.Bends());
    // A teleported actor stamps nothing; a new scene clears the field.
    GrassInteractionField jumped(64, 1200.0f);
    GrassInteractor teleported = a;
    teleported.discontinuity = 1;
    const GrassInteractor jump[] = {teleported};
    jumped.UpdateActors(1.0f / 60, s, jump);
    EXPECT_EQ(Disturbed(jumped), 0u);
    GrassInteractor elsewhere = later;
    elsewhere.context = 2;
    // Without a step or a speed this actor stamps nothing itself, so a field with no disturbed
    // cell must have been cleared by the new context.
    elsewhere.previousPosition = elsewhere.position;
    elsewhere.velocity = {};
    const GrassInteractor scene[] = {elsewhere};
    next.UpdateActors(1.0f / 60, s, scene);
    EXPECT_EQ(Disturbed(next), 0u);
}

TEST(GrassInteractionField, FocusPrefersThePlayerThenTheFaster) {
    const InteractiveGrassSettings s = Settings();
    GrassInteractor player = MovingActor({500, 0, 500}, {500, 0, 500});
    player.kind = 0;
    player.velocity = {};
    GrassInteractor fast = MovingActor({-300, 0, 0}, {-290, 0, 0});
    fast.kind = 1;
    fast.identity = 8;
    {
        GrassInteractionField field(64, 1200.0f);
        // The player comes second and stands still, so neither list order nor speed can explain
        // why it wins.
        const GrassInteractor actors[] = {fast, player};
        field.UpdateActors(1.0f / 60, s, actors);
        EXPECT_EQ(field.Centre(), (std::array<float, 2>{487.5f, 487.5f}));  // the player's cell: 13 * 37.5
    }
    {
        GrassInteractor slow = fast;
        slow.identity = 9;
        slow.velocity = {1.0f, 0.0f, 0.0f};
        // Choosing the slow actor would centre the field at 900 = 24 * 37.5, far from the expected
        // place.
        slow.position = {900, 0, 900};
        GrassInteractionField field(64, 1200.0f);
        const GrassInteractor actors[] = {slow, fast};
        field.UpdateActors(1.0f / 60, s, actors);
        // The faster actor is at x = -290, which is -7.73 cells and snaps to -8 * 37.5 = -300.
        EXPECT_EQ(field.Centre(), (std::array<float, 2>{-300.0f, 0.0f}));
    }
}

TEST(GrassInteractionField, ATrailRecoversToExactRestWithinTwentySeconds) {
    const InteractiveGrassSettings s = Settings();
    GrassInteractionField field(64, 1200.0f);
    const GrassInteractor actors[] = {MovingActor({-200, 0, 0}, {-180, 3, 5})};
    field.UpdateActors(1.0f / 60, s, actors);
    ASSERT_GT(Disturbed(field), 0u);
    bool heightClearedBeforeRest = false;
    for (int frame = 0; frame < 20 * 60; ++frame) {
        // With no actors left, each step only lets the spring run; 1200 steps of 1/60 make twenty
        // seconds.
        field.UpdateActors(1.0f / 60, s, {});
        for (std::uint64_t cell = 0; cell < field.Heights().size(); ++cell) {
            if (!field.AtRest(cell) && std::isnan(field.Heights()[cell])) heightClearedBeforeRest = true;
        }
    }
    EXPECT_TRUE(heightClearedBeforeRest);
    EXPECT_EQ(Disturbed(field), 0u);
    EXPECT_TRUE(RangesEmpty(field));
    for (const auto& bend : field.Bends()) {
        // Comparing bits also rejects a negative zero, which would pass an ordinary comparison
        // with 0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(bend[0]), 0u);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(bend[1]), 0u);
    }
}

TEST(GrassInteractionField, SamplesBilinearlyInsideAndNothingOutside) {
    GrassInteractionField field(64, 1200.0f);
    EXPECT_EQ(field.Sample(0.0f, 0.0f), (std::array<float, 2>{0.0f, 0.0f}));  // not initialised
    EXPECT_FALSE(field.Contains(0.0f, 0.0f));
    field.ShiftTo({0.0f, 0.0f});
    // Cell (0, 0) covers -1200 to -1162.5 on both axes, so this stamp reaches the corner, where
    // there are no neighbours further out.
    field.Stamp(Settings(), MovingActor({-1180, 0, -1170}, {-1160, 0, -1170}));
    const std::array<float, 2> corner = field.Bends()[0];
    ASSERT_NE(corner, (std::array<float, 2>{0.0f, 0.0f}));
    const float lowX = -1200.0f + 18.75f, lowZ = -1200.0f + 18.75f;  // centre of cell (0, 0)
    EXPECT_EQ(field.Sample(lowX, lowZ), corner);
    // Half a cell further out lies on the edge of the grid, beyond the outermost cell centres, and
    // gives no bend.
    EXPECT_EQ(field.Sample(lowX - 18.75f, lowZ), (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(field.Sample(std::numeric_limits<float>::quiet_NaN(), lowZ), (std::array<float, 2>{0.0f, 0.0f}));
    // With a height only cells pushed near it count.
    const float h = field.Heights()[0];
    ASSERT_TRUE(std::isfinite(h));
    // A difference equal to the tolerance still counts, and 5.1 against 5 does not.
    EXPECT_EQ(field.Sample(lowX, lowZ, h + 5.0f, 5.0f), corner);
    EXPECT_EQ(field.Sample(lowX, lowZ, h + 5.1f, 5.0f), (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(field.Sample(lowX, lowZ, h, -3.0f), corner);  // tolerance below 0 counts as 0
    EXPECT_TRUE(field.Contains(1181.25f, -1181.25f));  // extent - extent / resolution, inclusive
    EXPECT_FALSE(field.Contains(1181.3f, 0.0f));
    field.Reset();
    EXPECT_FALSE(field.Initialised());
    EXPECT_EQ(Disturbed(field), 0u);
}

TEST(GrassInteractionField, InputsThatAreNotFiniteAreRefusedSafely) {
    const InteractiveGrassSettings s = Settings();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    GrassInteractionField field(64, 1200.0f);
    field.ShiftTo({0.0f, 0.0f});
    field.Stamp(s, MovingActor({nan, 0, 0}, {10, 0, 0}));
    field.Stamp(s, MovingActor({0, 0, 0}, {inf, 0, 0}));
    // Both ends are finite, but their difference of 6e38 overflows a float to infinity, so
    // checking the positions alone would not be enough.
    field.Stamp(s, MovingActor({-3e38f, 0, 0}, {3e38f, 0, 0}));
    EXPECT_EQ(Disturbed(field), 0u);
    field.Stamp(s, MovingActor({0, 0, 0}, {30, 0, 0}));
    const std::vector<std::array<float, 2>> bends = field.Bends();
    GrassInteractionField copy = field;
    copy.UpdateActors(nan, s, {});  // a time step that is not finite counts as 0
    EXPECT_EQ(copy.Bends(), bends);
    copy.UpdateActors(inf, s, {});
    EXPECT_EQ(copy.Bends(), bends);
    // A shift that does not fit 32 bits clears like a far move.
    GrassInteractionField far = field;
    // The shift is about 1e38 / 37.5 = 2.7e36 cells.
    far.ShiftTo({1e38f, 0.0f});
    EXPECT_EQ(Disturbed(far), 0u);
    GrassInteractionField lost = field;
    lost.ShiftTo({nan, 0.0f});
    EXPECT_EQ(Disturbed(lost), 0u);
    EXPECT_EQ(lost.Sample(0.0f, 0.0f), (std::array<float, 2>{0.0f, 0.0f}));
    const GrassInteractor nowhere[] = {MovingActor({nan, nan, nan}, {nan, nan, nan})};
    lost.UpdateActors(1.0f / 60, s, nowhere);
    EXPECT_EQ(Disturbed(lost), 0u);
}

}  // namespace
