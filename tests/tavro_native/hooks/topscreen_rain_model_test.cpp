/*
 * Checks the rain model that keeps drops and splashes on a cached height field of 40-unit cells.
 * Evaluation turns the config and an input sample into a drop count and spread; PrepareQueries
 * plans at most four floor queries for a frame, and CompleteQuery answers them from the front.
 * Once Ready holds, TransformStreak and TransformSplash read the cached cells to keep, move or
 * reject an instance. The tests stand in for the game by answering with invented floors, and since
 * a new frame is refused while queries are pending, they drain the queue before planning the next
 * one.
 */
#include "tavro_native/hooks/topscreen_rain_model.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

// Builds an input that passes the scene gates, so a test can vary one field and know what caused
// the result. The camera stands over x 0, z 0 and looks along +Z; the point 50 units ahead is at z
// 50, which makes cell (0, 1) the near centre.
TopScreenRainInput Sample(float eyeY = 100.0f) {
    TopScreenRainInput input;
    input.playState = 0x8001000;
    input.collisionKey = 0x8002000;
    input.frameKey = 1;
    input.valid = 1;
    input.nativeCount = 50;
    input.gateFactor = 1.0f;
    input.cameraEye = {0.0f, eyeY, 0.0f};
    input.cameraFocus = {0.0f, eyeY, 100.0f};
    return input;
}

TopScreenRainConfig Rain3d(std::uint16_t density = 100) { return {1, density}; }

using HeightOf = std::function<float(int cellX, int cellZ)>;

// Answers every pending query with a flat floor of the given height.
void AnswerAll(TopScreenRainRuntime& runtime, const HeightOf& height) {
    // CompleteQuery has to take a query off the list or this loop would never end, so a refusal
    // leaves the helper through the assertion. That returns from here only, not from the calling
    // test.
    while (!runtime.PendingQueries().empty()) {
        const TopScreenRainQuery q = runtime.PendingQueries().front();
        TopScreenRainSurface surface;
        surface.floorHit = true;
        surface.floorHeight = height(q.cellX, q.cellZ);
        // With no x or z part in the normal the floor is level, so its height holds across the
        // whole cell.
        surface.floorNormal = {0, 4096, 0};
        ASSERT_TRUE(runtime.CompleteQuery(surface));
    }
}

// A set drops duplicates, which lets a test compare its size with that of the pending list to find
// a cell asked for twice.
std::set<std::pair<int, int>> PendingCells(const TopScreenRainRuntime& runtime) {
    std::set<std::pair<int, int>> cells;
    for (const TopScreenRainQuery& q : runtime.PendingQueries()) cells.insert({q.cellX, q.cellZ});
    return cells;
}

TEST(TopScreenRainEvaluate, DensityScalesTheCountWithinTheCapacities) {
    struct Case {
        const char* name;
        TopScreenRainConfig config;
        std::uint8_t native;
        bool hasA;
        std::int32_t a;
        bool hookNeeded;
        std::uint8_t count;
        float spread;
    };
    // The scaled count stays between 1 and 255, or capacity A if that is lower: 100 drops at 300 %
    // are 300, cut to 255 or to 40. Fractions do not vanish: 7 at 150 % are 10.5 and give 11, 3 at
    // 25 % are 0.75 and give 1. The spread grows with the density but stays 1 at 25 %. In the last
    // row the count is unchanged, yet 3D rain alone needs the hook.
    const Case cases[] = {
        {"100 % without 3D rain", {0, 100}, 100, false, 0, false, 100, 1.0f},
        {"300 %", {0, 300}, 100, false, 0, true, 255, 3.0f},
        {"300 % capacity 40", {0, 300}, 100, true, 40, true, 40, 3.0f},
        {"300 % capacity 0", {0, 300}, 100, true, 0, true, 1, 3.0f},
        {"110 % is 100 %", {0, 110}, 100, false, 0, false, 100, 1.0f},
        {"150 %", {0, 150}, 7, false, 0, true, 11, 1.5f},
        {"25 %", {0, 25}, 3, false, 0, true, 1, 1.0f},
        {"3D rain at 100 %", {1, 100}, 9, false, 0, true, 9, 1.0f},
    };
    for (const Case& c : cases) {
        TopScreenRainInput input = Sample();
        input.nativeCount = c.native;
        input.hasCapacityA = c.hasA;
        input.capacityA = c.a;
        const TopScreenRainEvaluation e = EvaluateTopScreenRain(c.config, input);
        EXPECT_EQ(e.hookNeeded, c.hookNeeded) << c.name;
        EXPECT_EQ(e.count, c.count) << c.name;
        EXPECT_FLOAT_EQ(e.spreadScale, c.spread) << c.name;
        EXPECT_TRUE(e.sceneValid) << c.name;
        EXPECT_EQ(e.rain3d, c.config.enabled != 0) << c.name;
    }
}

TEST(TopScreenRainEvaluate, GatesTurnSceneRainOff) {
    // Each row spoils one field of a sample that otherwise passes, while the config asks for 3D
    // rain throughout. A closed gate must win over the config, so rain3d has to be false as well.
    const std::pair<const char*, std::function<void(TopScreenRainInput&)>> gates[] = {
        {"no sample", [](auto& in) { in.valid = 0; }},
        {"no native drops", [](auto& in) { in.nativeCount = 0; }},
        {"gate bit", [](auto& in) { in.gateHigh = 0x03; }},
        {"suppressed", [](auto& in) { in.suppress = 1; }},
        {"zero factor", [](auto& in) { in.gateFactor = 0.0f; }},
        {"camera too far", [](auto& in) { in.cameraEye[0] = 1.5e6f; }},
        {"player height not finite", [](auto& in) { in.playerHeight = std::numeric_limits<float>::infinity(); }},
    };
    for (const auto& [name, gate] : gates) {
        TopScreenRainInput input = Sample();
        gate(input);
        const TopScreenRainEvaluation e = EvaluateTopScreenRain(Rain3d(), input);
        EXPECT_FALSE(e.sceneValid) << name;
        EXPECT_FALSE(e.rain3d) << name;
    }
}

TEST(TopScreenRainCells, NegativeCoordinatesWrapIntoTheLastColumn) {
    // CellOf must round down, not toward zero: -0.5 / 40 would truncate to 0 and merge the cells
    // on both sides of the origin.
    EXPECT_EQ(TopScreenRainRuntime::CellOf(-0.5f), -1);
    EXPECT_EQ(TopScreenRainRuntime::SlotOf(-1, 0), 23);
    EXPECT_EQ(TopScreenRainRuntime::TagOf(-1), -1);
    // The slot takes both coordinates modulo 24 and the tag is the floored quotient. -25 is -2 *
    // 24 + 23, so column 23 and tag -2; row -1 also wraps to 23, which gives slot 23 + 24 * 23 =
    // 575.
    EXPECT_EQ(TopScreenRainRuntime::SlotOf(-25, -1), 23 + 24 * 23);
    EXPECT_EQ(TopScreenRainRuntime::TagOf(-25), -2);
    EXPECT_EQ(TopScreenRainRuntime::SlotOf(24, 1), 24);
    EXPECT_EQ(TopScreenRainRuntime::TagOf(24), 1);

    // A cell stored at (-1, 0) answers only for itself, not for (23, 0) in the same slot.
    TopScreenRainRuntime runtime;
    runtime.Reset();
    runtime.SetConfig(Rain3d());
    TopScreenRainInput input = Sample();
    // The focus is one unit ahead along z, so the point 50 units along the view has z 20 and the
    // near centre is cell (-1, 0).
    input.cameraEye = {-0.5f, 100.0f, -30.0f};
    input.cameraFocus = {-0.5f, 100.0f, -29.0f};
    ASSERT_TRUE(runtime.PrepareQueries(input));
    EXPECT_TRUE(PendingCells(runtime).contains({-1, 0}));
    AnswerAll(runtime, [](int, int) { return 0.0f; });
    EXPECT_NE(runtime.FindCell(-1, 0), nullptr);
    EXPECT_EQ(runtime.FindCell(23, 0), nullptr);
}

TEST(TopScreenRainQueries, OneBatchPerFrameAndNoneWhilePending) {
    TopScreenRainRuntime runtime;
    runtime.Reset();
    runtime.SetConfig(Rain3d());
    const TopScreenRainInput input = Sample();
    ASSERT_TRUE(runtime.PrepareQueries(input));
    ASSERT_EQ(runtime.PendingQueries().size(), 4u);
    const auto planned = PendingCells(runtime);
    // A plan is not enough for Ready; it turns true only after the answers are in, as checked at
    // the end.
    EXPECT_FALSE(runtime.Ready(input));

    // The same frame again: nothing new, still true.
    EXPECT_TRUE(runtime.PrepareQueries(input));
    EXPECT_EQ(PendingCells(runtime), planned);

    // Another frame while queries are pending: refused, nothing changes.
    TopScreenRainInput next = input;
    next.frameKey = 2;
    EXPECT_FALSE(runtime.PrepareQueries(next));
    EXPECT_EQ(PendingCells(runtime), planned);
    // The refused frame must not be recorded. If it were, a retry with key 2 after the answers
    // would count as a repeat and plan nothing.
    EXPECT_EQ(runtime.frameKey, 1u);

    // A non-finite probe height is refused without consuming the query.
    TopScreenRainSurface bad;
    bad.floorHit = true;
    bad.floorHeight = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(runtime.CompleteQuery(bad));
    EXPECT_EQ(runtime.PendingQueries().size(), 4u);

    AnswerAll(runtime, [](int, int) { return 0.0f; });
    EXPECT_TRUE(runtime.Ready(input));
    // The queue is empty now, so there is no query this surface could belong to.
    EXPECT_FALSE(runtime.CompleteQuery({}));
}

TEST(TopScreenRainQueries, ASceneChangeEmptiesTheCache) {
    TopScreenRainRuntime runtime;
    runtime.Reset();
    runtime.SetConfig(Rain3d());
    TopScreenRainInput input = Sample();
    ASSERT_TRUE(runtime.PrepareQueries(input));
    const TopScreenRainQuery first = runtime.PendingQueries().front();
    AnswerAll(runtime, [](int, int) { return 0.0f; });
    ASSERT_NE(runtime.FindCell(first.cellX, first.cellZ), nullptr);

    // Either key alone must mark a new scene. Because input takes over the changed copy at the end
    // of a round, the second round differs from the cached scene in collisionKey only.
    for (const auto change : {&TopScreenRainInput::playState, &TopScreenRainInput::collisionKey}) {
        TopScreenRainInput other = input;
        other.*change += 0x100;
        other.frameKey = input.frameKey + 1;
        ASSERT_TRUE(runtime.PrepareQueries(other));
        // This cell was answered just before with the same camera, so it can be pending again only
        // if its cached entry is gone.
        EXPECT_TRUE(PendingCells(runtime).contains({first.cellX, first.cellZ}));
        AnswerAll(runtime, [](int, int) { return 0.0f; });
        input = other;
    }
}

TEST(TopScreenRainQueries, ACellIsAskedAgainWhenTheQueryHeightMovesFar) {
    TopScreenRainRuntime runtime;
    runtime.Reset();
    runtime.SetConfig(Rain3d());
    TopScreenRainInput input = Sample(500.0f);  // query height 1000
    std::uint32_t frame = 1;
    // The frame key grows with each call because a repeated key plans nothing. Eye and focus get
    // the same height, which keeps the view level and the near window in place.
    const auto prepare = [&](float eyeY) {
        input.cameraEye[1] = eyeY;
        input.cameraFocus[1] = eyeY;
        input.frameKey = frame++;
        EXPECT_TRUE(runtime.PrepareQueries(input));
    };
    prepare(500.0f);
    const TopScreenRainQuery centre = runtime.PendingQueries().front();
    EXPECT_FLOAT_EQ(centre.y, 1000.0f);
    AnswerAll(runtime, [](int, int) { return 0.0f; });
    // A frame adds at most four cells, so one pass cannot cover the reach. Afterwards a pending
    // centre cell can only mean that it is being asked again.
    for (int i = 0; i < 40; ++i) {  // everything in reach known
        prepare(500.0f);
        AnswerAll(runtime, [](int, int) { return 0.0f; });
    }
    prepare(250.0f);  // query height 750: within 300
    EXPECT_FALSE(PendingCells(runtime).contains({centre.cellX, centre.cellZ}));
    AnswerAll(runtime, [](int, int) { return 0.0f; });
    // The centre cell still carries its answer from height 1000, since the frame at 750 did not
    // renew it. The distance is therefore 400, not 150.
    prepare(100.0f);  // query height 600: 400 below the cell's
    EXPECT_TRUE(PendingCells(runtime).contains({centre.cellX, centre.cellZ}));
    EXPECT_FLOAT_EQ(runtime.PendingQueries().front().y, 600.0f);
}

// Gives the particle tests a runtime with a single answered batch. At most four cells are known,
// so an instance placed elsewhere meets the unknown-surface case.
class TopScreenRainParticles : public ::testing::Test {
protected:
    // Plans one frame for `input` and answers it; cells get their height from `height`.
    void Cache(const TopScreenRainInput& input, const HeightOf& height) {
        runtime.Reset();
        runtime.SetConfig(Rain3d());
        ASSERT_TRUE(runtime.PrepareQueries(input));
        // Has to be read before the answers empty the list. The first query is the near centre,
        // from which the tests measure their positions.
        centre = runtime.PendingQueries().front();
        AnswerAll(runtime, height);
        ASSERT_TRUE(runtime.Ready(input));
    }

    static TopScreenRainInstance At(float x, float y, float z) {
        TopScreenRainInstance instance;
        instance.position = {x, y, z};
        // An identity basis makes a scale applied by the runtime show up directly as the diagonal.
        instance.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return instance;
    }

    // Cell 1 spans 40 to 80, so its centre is 1 * 40 + 20 = 60.
    float CentreX() const { return centre.cellX * 40.0f + 20.0f; }
    float CentreZ() const { return centre.cellZ * 40.0f + 20.0f; }

    TopScreenRainRuntime runtime;
    TopScreenRainQuery centre;
};

TEST_F(TopScreenRainParticles, AStreakUnderASurfaceIsNotDrawn) {
    const TopScreenRainInput input = Sample();
    Cache(input, [](int, int) { return 50.0f; });
    // The surface height itself still counts as above: 50 is drawn, 49.99 is not.
    TopScreenRainInstance at = At(CentreX(), 50.0f, CentreZ());
    EXPECT_TRUE(runtime.TransformStreak(input, at));
    TopScreenRainInstance below = At(CentreX(), 49.99f, CentreZ());
    EXPECT_FALSE(runtime.TransformStreak(input, below));

    // A sloped floor is a plane through the cell centre.
    runtime.Reset();
    runtime.SetConfig(Rain3d());
    ASSERT_TRUE(runtime.PrepareQueries(input));
    while (!runtime.PendingQueries().empty()) {
        TopScreenRainSurface surface;
        surface.floorHit = true;
        surface.floorHeight = 50.0f;
        surface.floorNormal = {-2048, 4096, 0};  // slope x = 32 / 64 per unit
        ASSERT_TRUE(runtime.CompleteQuery(surface));
    }
    EXPECT_EQ(runtime.FindCell(centre.cellX, centre.cellZ)->slopeX, 32);
    // Ten units east the plane has risen by 10 * 32 / 64 = 5, to 55. So 54.9 is hidden although it
    // lies above the 50 at the cell centre.
    TopScreenRainInstance east = At(CentreX() + 10.0f, 54.9f, CentreZ());
    EXPECT_FALSE(runtime.TransformStreak(input, east));
    TopScreenRainInstance eastAbove = At(CentreX() + 10.0f, 55.0f, CentreZ());
    EXPECT_TRUE(runtime.TransformStreak(input, eastAbove));
}

TEST_F(TopScreenRainParticles, ASplashBesideAStepMovesNearItsCellCentre) {
    const TopScreenRainInput input = Sample();
    int westX = 0;
    // Only needed to learn which cell is the centre; the next Cache call resets the runtime and
    // drops these heights.
    Cache(input, [&](int cx, int) { return cx < westX ? 20.0f : 0.0f; });
    // The first planned cell is the near centre; its west neighbour stands 20 units higher.
    westX = centre.cellX;
    Cache(input, [&](int cx, int) { return cx < westX ? 20.0f : 0.0f; });
    ASSERT_NE(runtime.FindCell(centre.cellX - 1, centre.cellZ), nullptr);

    std::uint32_t random = 0x2545F491;
    // 15 units off centre in a cell that reaches 20 leaves 5 units to the step on the west side,
    // close enough for the splash to be moved.
    TopScreenRainInstance splash = At(CentreX() - 15.0f, 7.0f, CentreZ() - 15.0f);
    ASSERT_TRUE(runtime.TransformSplash(input, splash, random));
    EXPECT_LE(std::fabs(splash.position[0] - CentreX()), 6.0f);
    EXPECT_LE(std::fabs(splash.position[2] - CentreZ()), 6.0f);
    EXPECT_FLOAT_EQ(splash.position[1], 2.0f);
    // Moving a splash advances the generator exactly twice. One that stays in place must not touch
    // it, which the next case checks.
    EXPECT_EQ(random, TopScreenRainXorshift32(TopScreenRainXorshift32(0x2545F491)));

    // East of the centre: the eastern neighbour is flat with it, the northern one unknown: no edge.
    const std::uint32_t before = random;
    TopScreenRainInstance flat = At(CentreX() + 15.0f, 7.0f, CentreZ() + 15.0f);
    ASSERT_TRUE(runtime.TransformSplash(input, flat, random));
    EXPECT_FLOAT_EQ(flat.position[0], CentreX() + 15.0f);
    EXPECT_FLOAT_EQ(flat.position[2], CentreZ() + 15.0f);
    EXPECT_EQ(random, before);

    // No splash without a known surface.
    TopScreenRainInstance nowhere = At(CentreX() + 400.0f, 7.0f, CentreZ() - 400.0f);
    EXPECT_FALSE(runtime.TransformSplash(input, nowhere, random));
}

TEST_F(TopScreenRainParticles, ASplashFarBelowTheEyeIsLarger) {
    for (const bool near : {false, true}) {
        TopScreenRainInput input = Sample(37.0f);  // the splash lands at 2, 35 below the eye
        input.nearSplash = near;
        Cache(input, [](int, int) { return 0.0f; });
        std::uint32_t random = 1;
        TopScreenRainInstance splash = At(CentreX() + 5.0f, 30.0f, CentreZ() + 5.0f);
        ASSERT_TRUE(runtime.TransformSplash(input, splash, random)) << near;
        const float scale = near ? 1.28f : 6.4f;
        // The comparison is exact, so the off-diagonal terms must be zero and the diagonal the
        // very float. At the same 35 units, nearSplash gives a fifth of the other scale.
        EXPECT_EQ(splash.basis, (std::array<float, 9>{scale, 0, 0, 0, scale, 0, 0, 0, scale})) << near;
    }
    // At or above the eye: not drawn.
    TopScreenRainInput low = Sample(2.0f);
    Cache(low, [](int, int) { return 0.0f; });
    std::uint32_t random = 1;
    TopScreenRainInstance splash = At(CentreX() + 5.0f, 30.0f, CentreZ() + 5.0f);
    EXPECT_FALSE(runtime.TransformSplash(low, splash, random));
}

TEST(TopScreenRainRandom, XorshiftMatchesThePythonReference) {
    // Python integers have no fixed width, so the left shifts are masked to 32 bits to match what
    // std::uint32_t does by itself. The right shift needs no mask.
    const std::string script =
        "s=0x2545F491\n"
        "for _ in range(5): s^=(s<<13)&0xFFFFFFFF; s^=s>>17; s^=(s<<5)&0xFFFFFFFF; print(s)\n";
    // The script contains no single quotes, so the shell passes it on whole, newline included.
    const std::string command = std::string(TAVRO_PYTHON3) + " -c '" + script + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::uint32_t state = 0x2545F491;
    unsigned long expected = 0;
    int lines = 0;
    while (std::fscanf(pipe, "%lu", &expected) == 1) {
        state = TopScreenRainXorshift32(state);
        EXPECT_EQ(state, expected) << lines;
        ++lines;
    }
    EXPECT_EQ(pclose(pipe), 0);
    // Catches an interpreter that prints nothing: the loop would then end at once without
    // comparing a value.
    EXPECT_EQ(lines, 5);
}

TEST(TopScreenRainProperty, RandomCamerasKeepTheQueryRules) {
    // The fixed seed makes a failing frame repeatable with the same standard library; the
    // distributions may give other values with another one.
    std::mt19937 random(1471);
    std::uniform_real_distribution<float> coordinate(-3000.0f, 3000.0f);
    std::uniform_real_distribution<float> offset(-400.0f, 400.0f);
    std::uniform_real_distribution<float> height(-100.0f, 100.0f);
    std::uniform_int_distribution<int> density(1, 12);
    TopScreenRainRuntime runtime;
    runtime.Reset();
    // The runtime is not reset between frames, so cells from earlier cameras stay around. The
    // coordinates span about 150 cells per axis against 24 slots, which makes distant cells
    // compete for the same slot.
    for (std::uint32_t frame = 1; frame <= 400; ++frame) {
        const std::uint16_t percent = static_cast<std::uint16_t>(25 * density(random));
        runtime.SetConfig(Rain3d(percent));
        TopScreenRainInput input = Sample();
        input.frameKey = frame;
        input.cameraEye = {coordinate(random), height(random), coordinate(random)};
        input.cameraFocus = {input.cameraEye[0] + offset(random), input.cameraEye[1] + offset(random),
                             input.cameraEye[2] + offset(random)};
        ASSERT_TRUE(runtime.PrepareQueries(input));
        const auto pending = runtime.PendingQueries();
        ASSERT_LE(pending.size(), 4u);
        EXPECT_EQ(PendingCells(runtime).size(), pending.size()) << "duplicate cell in frame " << frame;

        // Near-window cells come before far ones.
        const float spread = EvaluateTopScreenRain(runtime.config, input).spreadScale;
        const float dx = input.cameraFocus[0] - input.cameraEye[0];
        const float dy = input.cameraFocus[1] - input.cameraEye[1];
        const float dz = input.cameraFocus[2] - input.cameraEye[2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Recomputes the near centre independently of the runtime: the cell under the point 50
        // units from the eye along the view direction.
        const int ncx = TopScreenRainRuntime::CellOf(input.cameraEye[0] + 50.0f * dx / length);
        const int ncz = TopScreenRainRuntime::CellOf(input.cameraEye[2] + 50.0f * dz / length);
        // 0.025 is 1 / 40 and turns units into cells. Spread 1 gives int(1.66) + 1 = 2, a window
        // of 5 x 5 cells; spread 3 gives int(4.99) + 1 = 5, or 11 x 11.
        const int r = static_cast<int>(66.5f * spread * 0.025f) + 1;
        bool sawFar = false;
        for (const TopScreenRainQuery& q : pending) {
            const bool nearCell = std::abs(q.cellX - ncx) <= r && std::abs(q.cellZ - ncz) <= r;
            EXPECT_FALSE(nearCell && sawFar) << "frame " << frame;
            // Stays set once a far cell was seen, so a near cell at any later place in the batch
            // fails the check above.
            sawFar = sawFar || !nearCell;
            EXPECT_FLOAT_EQ(q.x, q.cellX * 40.0f + 20.0f);
            EXPECT_FLOAT_EQ(q.z, q.cellZ * 40.0f + 20.0f);
        }
        AnswerAll(runtime, [&](int, int) { return height(random); });
    }

    // A steady camera: after the cells in reach are known, no more queries (until refreshes are due).
    TopScreenRainInput steady = Sample();
    runtime.Reset();
    runtime.SetConfig(Rain3d());
    std::uint32_t asked = 0;
    for (std::uint32_t frame = 1000; frame < 1085; ++frame) {
        steady.frameKey = frame;
        ASSERT_TRUE(runtime.PrepareQueries(steady));
        // The 30 frames before this may ask for up to 120 cells; the 55 frames from 1030 to 1084
        // must add none.
        if (frame >= 1030) asked += static_cast<std::uint32_t>(runtime.PendingQueries().size());
        AnswerAll(runtime, [](int, int) { return 0.0f; });
    }
    EXPECT_EQ(asked, 0u);
}

}  // namespace
}  // namespace TavroNativeGame
