/*
 * Checks where candidate positions fall along a screen direction from a receiver texel.
 * HandSection or SetupWorkingSection supplies the section, Schedule picks the spacing rule, and a
 * GatherView joins both to a flat wall scene. EnumerateSide or EnumerateRadialM4 then fills a
 * position vector for one side and adds to the counters. MergeSides joins two such vectors, and
 * ScheduleSection runs the whole path for a texel. The view takes the hierarchy by address, so the
 * hierarchy must outlive it; with a null pointer the positions stay at level 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "candidate_scene.h"
#include "fast/tavro/gi/reference/candidate_stage.h"
#include "fast/tavro/gi/reference/depth_hierarchy.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;
using gi_test::Scene;

// A section set up by hand: receiver (x, y), screen direction and extents.
WorkingSection<double> HandSection(std::uint32_t x, std::uint32_t y, double dx, double dy, double extent) {
    // Callers pass a unit vector, since the tests read distances along it as texels. Both sides
    // get the same extent, so a test can flip the side without changing the length.
    WorkingSection<double> s;
    s.valid = true;
    s.x = x;
    s.y = y;
    s.direction = {dx, dy};
    s.extents = {extent, extent};
    s.diagonal = 100.0;
    s.depth = 5.0;
    s.distance = 5.0;
    s.view = {0.0, 0.0, 1.0};
    s.tangent = {1.0, 0.0, 0.0};
    return s;
}

// The tests use schedule 0 for the texel walk, 1 for the power law and 2 for projected radii.
// Settings not named here keep their defaults.
GatherSettings Schedule(std::uint8_t schedule, std::uint32_t candidates) {
    GatherSettings s;
    s.radialSchedule = schedule;
    s.candidatesPerSide = candidates;
    return s;
}

TEST(CandidatePositions, TexelWalkTable) {
    const Scene scene = gi_test::Wall(64, 64, 5.0);
    const GatherView view{scene.input, scene.geometry, nullptr};
    struct Case {
        const char* name;
        double dx, dy, extent;
        int side;
        std::vector<std::array<int, 2>> cells;
        std::vector<double> distances;
    };
    // With both components at 0.7071 the ray leaves the receiver's texel at 0.5 / 0.7071 = 0.7071
    // and crosses one diagonal cell per 1.4142 after that.
    const double r = std::numbers::sqrt2 / 2.0;
    // A cell counts when the ray enters it before the extent, and its distance is the middle of
    // the ray's chord through it. Along x, cell 3 spans 2.5 to 3.5: extent 4.2 takes it at
    // distance 3, while extent 2.5 stops at cell 2. On the diagonal, cell (3, 3) would start at
    // 3.5355, past the extent of 3.
    const Case cases[] = {
        // Along x the y inverse is infinite: no y step is ever taken.
        {"along x", 1.0, 0.0, 4.2, 1, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {1, 2, 3, 4}},
        {"along x, side -1", 1.0, 0.0, 2.5, -1, {{-1, 0}, {-2, 0}}, {1, 2}},
        {"along -y", 0.0, -1.0, 3.0, 1, {{0, -1}, {0, -2}, {0, -3}}, {1, 2, 3}},
        // Equal exits step both axes: the diagonal skips the edge neighbours.
        {"diagonal", r, r, 3.0, 1, {{1, 1}, {2, 2}}, {std::numbers::sqrt2, 2 * std::numbers::sqrt2}},
        {"extent inside the first chord", 1.0, 0.0, 0.5, 1, {}, {}},
    };
    for (const Case& c : cases) {
        GatherCounters counters;
        // The vector starts with one stale entry, so the size check also proves that EnumerateSide
        // clears its output. The case that expects no cells depends on this.
        std::vector<WorkingPosition<double>> out{{}};
        EnumerateSide(view, HandSection(30, 30, c.dx, c.dy, c.extent), Schedule(0, 16), c.side, 0.5, out, counters);
        ASSERT_EQ(out.size(), c.cells.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].offsetX, c.cells[i][0]) << c.name << " " << i;
            EXPECT_EQ(out[i].offsetY, c.cells[i][1]) << c.name << " " << i;
            // At level 0 the cell is the offset from the receiver, not an absolute texel
            // coordinate.
            EXPECT_EQ(out[i].cellX, out[i].offsetX);
            // Distances stay positive on side -1; the sign shows in the offsets alone.
            EXPECT_NEAR(out[i].distance, c.distances[i], 1e-12) << c.name << " " << i;
            EXPECT_EQ(out[i].side, c.side);
            EXPECT_EQ(out[i].level, 0u);
            EXPECT_EQ(out[i].spacing, 0.0);
        }
        EXPECT_EQ(counters.duplicates, 0u);
    }
}

TEST(CandidatePositions, TexelWalkVisitsTheCellsTheRayCrosses) {
    const Scene scene = gi_test::Wall(64, 64, 5.0);
    const GatherView view{scene.input, scene.geometry, nullptr};
    for (int i = 0; i < 48; ++i) {
        // The 48 angles run from 0.01 to 6.167, nearly a full turn, so the walk is tried with both
        // signs of each step. The start of 0.01 keeps the first ray just off the x axis.
        const double angle = 0.131 * i + 0.01;
        const double dx = std::cos(angle), dy = std::sin(angle);
        GatherCounters counters;
        std::vector<WorkingPosition<double>> out;
        EnumerateSide(view, HandSection(32, 32, dx, dy, 20.0), Schedule(0, 16), 1, 0.5, out, counters);
        // The fewest cells come from a ray that steps diagonally each time: cell k starts at (k -
        // 0.5) * 1.4142, which stays below 20 up to k = 14.
        ASSERT_GE(out.size(), 14u) << angle;
        int px = 0, py = 0;
        double last = 0.0;
        for (const auto& p : out) {
            // Each cell is a step from the previous one, and the point at its distance lies in it.
            EXPECT_LE(std::abs(p.offsetX - px) + std::abs(p.offsetY - py), 2) << angle;
            EXPECT_LE(std::abs(p.distance * dx - p.offsetX), 0.5 + 1e-9) << angle;
            EXPECT_LE(std::abs(p.distance * dy - p.offsetY), 0.5 + 1e-9) << angle;
            EXPECT_GE(p.distance, last) << angle;
            // The extent limits where a chord starts, not its middle, so the distance may pass 20
            // by up to half a texel diagonal, about 0.71.
            EXPECT_LT(p.distance, 20.0 + 1.5);
            px = p.offsetX;
            py = p.offsetY;
            last = p.distance;
        }
    }
}

TEST(CandidatePositions, PowerScheduleCountsDuplicatesAndTreatsZeroAsOne) {
    const Scene scene = gi_test::Wall(64, 64, 5.0);
    const GatherView view{scene.input, scene.geometry, nullptr};
    const WorkingSection<double> section = HandSection(30, 30, 1.0, 0.0, 3.0);
    GatherCounters counters;
    std::vector<WorkingPosition<double>> out;
    // Sixteen distances over lambda0 0.5 ... 3 fall on three texels.
    EnumerateSide(view, section, Schedule(1, 16), 1, 0.5, out, counters);
    // Texel 1 takes lambda below 1.5 (k = 0 to 9), texel 2 takes it below 2.5 (k = 10 to 13), and
    // k = 14 and 15 fall on texel 3. The first distance on a texel is kept and the rest count as
    // duplicates, which gives 3 positions and 16 - 3 = 13 duplicates.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(counters.duplicates, 13u);
    EXPECT_EQ(out[0].offsetX, 1);
    EXPECT_EQ(out[2].offsetX, 3);
    // lambda = 0.5 + 2.5 ((k + 0.5) / 16)^2; k = 0 already rounds to the first texel.
    EXPECT_NEAR(out[0].distance, 0.5 + 2.5 * std::pow(0.5 / 16.0, 2.0), 1e-12);

    std::vector<WorkingPosition<double>> zero, one;
    GatherCounters c0, c1;
    const WorkingSection<double> wide = HandSection(30, 30, 0.6, 0.8, 20.0);
    EnumerateSide(view, wide, Schedule(1, 0), 1, 0.5, zero, c0);
    EnumerateSide(view, wide, Schedule(1, 1), 1, 0.5, one, c1);
    ASSERT_EQ(zero.size(), 1u);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(zero[0].distance, one[0].distance);
    // The ray leaves the receiver's texel at the nearer border, min(0.8333, 0.625) = 0.625. One
    // candidate sits at ((0 + 0.5) / 1)^2 = 0.25 of the remaining 19.375, so at 5.46875.
    EXPECT_NEAR(zero[0].distance, std::min(0.5 / 0.6, 0.5 / 0.8) + (20.0 - 0.625) * 0.25, 1e-12);
    // No candidate when the extent ends inside the receiver's texel.
    EnumerateSide(view, HandSection(30, 30, 1.0, 0.0, 0.5), Schedule(1, 16), 1, 0.5, out, counters);
    // The vector still held three positions from the first call, so this also shows that an early
    // end leaves no old entries behind.
    EXPECT_TRUE(out.empty());
}

TEST(CandidatePositions, MergingTheSides) {
    // Both inputs are already sorted by distance, as a merge needs.
    std::vector<WorkingPosition<double>> plus(3), minus(3), merged;
    const double plusDistances[3] = {1.0, 2.0, 4.0}, minusDistances[3] = {1.0, 1.5, 5.0};
    for (int i = 0; i < 3; ++i) {
        plus[i].distance = plusDistances[i];
        plus[i].side = 1;
        minus[i].distance = minusDistances[i];
        minus[i].side = -1;
    }
    MergeSides(plus, minus, true, merged);
    const double interleaved[6] = {1.0, 1.0, 1.5, 2.0, 4.0, 5.0};
    const int sides[6] = {1, -1, -1, 1, 1, -1};  // a tie goes to side +1
    ASSERT_EQ(merged.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(merged[i].distance, interleaved[i]) << i;
        EXPECT_EQ(merged[i].side, sides[i]) << i;
    }
    MergeSides(plus, minus, false, merged);
    ASSERT_EQ(merged.size(), 6u);
    // Without interleaving, the two lists are joined end to end, so the order by distance is lost:
    // 4.0 of side +1 comes before 1.0 of side -1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(merged[i].side, i < 3 ? 1 : -1) << i;
    MergeSides({}, minus, true, merged);
    // The vector held six entries before this call. An empty side adds nothing and the other side
    // passes through whole.
    EXPECT_EQ(merged.size(), 3u);
}

TEST(CandidatePositions, RadialM4TableWithContactDistance) {
    Scene scene = gi_test::Wall(64, 48, 5.0);
    const GatherView view{scene.input, scene.geometry, nullptr};
    GatherSettings settings = Schedule(2, 16);
    settings.radius = 2.0;
    // This section comes from the camera and the geometry because schedule 2 projects view-space
    // radii onto the screen.
    const WorkingSection<double> section = SetupWorkingSection<double>(scene.input, scene.geometry, 32, 24, 0.3, settings);
    ASSERT_TRUE(section.valid);
    GatherCounters counters;
    std::vector<WorkingPosition<double>> out;
    EnumerateRadialM4(view, section, settings, 1, 0.5, out, counters);
    ASSERT_FALSE(out.empty());
    const double ax = std::abs(section.direction[0]), ay = std::abs(section.direction[1]);
    // Distances at which the ray leaves the receiver's texel through an x border and through a y
    // border. The smaller one is the real exit.
    const double tx0 = 0.5 / ax, ty0 = 0.5 / ay;
    // Where the ray leaves the first neighbour. After crossing an x border, the next x border lies
    // at 1.5 / ax = 3 * tx0, but the y border at ty0 may come first; the other case mirrors this.
    const double exit = tx0 < ty0 ? std::min(3 * tx0, ty0) : std::min(tx0, 3 * ty0);
    // The contact distance is the middle of the chord through the first neighbour. For a direction
    // of (0.6, 0.8) the exits are 0.625 and 0.8333, so it would be 0.7292.
    const double contact = 0.5 * (std::min(tx0, ty0) + exit);
    // The first radii project inside the contact distance and are raised to it.
    EXPECT_GT(counters.contactClamps, 0u);
    double last = 0.0;
    for (const auto& p : out) {
        EXPECT_GE(p.distance, contact);
        EXPECT_GE(p.distance, last);
        EXPECT_LE(p.distance, section.extents[0] + 1e-12);
        EXPECT_EQ(p.requestedLevel, 0u) << "no hierarchy, no levels";
        last = p.distance;
    }
    // The last radius is the full radius: its projection is the section's extent.
    EXPECT_NEAR(out.back().distance, section.extents[0], 0.2 * section.extents[0]);
    // Spacing: to the next table entry, the last one to its previous.
    EXPECT_GT(out.back().spacing, 0.0);

    // More than 256 candidates use the first 256 distances.
    std::vector<WorkingPosition<double>> big;
    GatherCounters bigCounters;
    EnumerateRadialM4(view, section, Schedule(1, 1000), 1, 0.5, big, bigCounters);
    // Each distance used is either kept or counted as a duplicate, so the two numbers add up to
    // the size of the capped table.
    EXPECT_EQ(big.size() + bigCounters.duplicates, 256u);
}

TEST(CandidatePositions, FootprintLevelsFromTheHierarchy) {
    const Scene scene = gi_test::Wall(64, 64, 5.0);
    HierarchySettings hs;
    // Five levels leave room for the footprint cap of 3 set below, so the cap and not the
    // hierarchy's depth limits the request.
    hs.levels = 5;
    const DepthHierarchy hierarchy = BuildDepthHierarchy(scene.input, scene.geometry, hs, false);
    const GatherView view{scene.input, scene.geometry, &hierarchy};
    GatherSettings settings = Schedule(1, 8);
    settings.hierarchyFootprint = 1;
    settings.footprintLevel = 3;
    GatherCounters counters;
    std::vector<WorkingPosition<double>> out;
    EnumerateRadialM4(view, HandSection(8, 8, 1.0, 0.0, 50.0), settings, 1, 0.5, out, counters);
    ASSERT_FALSE(out.empty());
    bool sawLevel = false;
    for (const auto& p : out) {
        // The requested level: the largest k <= 3 with spacing >= 2^k, 0 below 2.
        std::uint32_t expected = 0;
        while (expected < 3 && p.spacing >= std::ldexp(1.0, static_cast<int>(expected + 1))) ++expected;
        EXPECT_EQ(p.requestedLevel, expected) << p.distance;
        EXPECT_LE(p.level, p.requestedLevel);
        if (p.level > 0) {
            sawLevel = true;
            const std::int32_t tx = 8 + p.offsetX, ty = 8 + p.offsetY;
            // Above level 0 the cell is an absolute index into that level, while the offset stays
            // relative and in texels. Offset 10 is texel 18, which lies in cell 18 >> 2 = 4 at
            // level 2; the receiver at 8 lies in cell 2.
            EXPECT_EQ(p.cellX, tx >> p.level);
            EXPECT_EQ(p.cellY, ty >> p.level);
            // Never the cell that holds the receiver.
            EXPECT_FALSE(p.cellX == (8 >> p.level) && p.cellY == (8 >> p.level));
        } else {
            EXPECT_EQ(p.cellX, p.offsetX);
        }
    }
    // Guards the loop above: if all positions stayed at level 0, the checks on hierarchy cells
    // would pass without having run.
    EXPECT_TRUE(sawLevel);

    // Levels are passed over for the receiver's own cell: a near candidate asking for level 3 descends.
    GatherCounters near;
    // The large scale inflates the spacing, so even a near candidate asks for level 3. Texel 9
    // shares the receiver's cell at levels 3, 2 and 1 (cells 1, 2 and 4), so a candidate there has
    // to go down to level 0.
    settings.spacingScale = 64.0;
    EnumerateRadialM4(view, HandSection(8, 8, 1.0, 0.0, 6.0), settings, 1, 0.5, out, near);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].requestedLevel, 3u);
    EXPECT_GT(near.levelDescents, 0u);
    // Without a hierarchy the same settings take no levels.
    const GatherView bare{scene.input, scene.geometry, nullptr};
    GatherCounters none;
    EnumerateRadialM4(bare, HandSection(8, 8, 1.0, 0.0, 50.0), settings, 1, 0.5, out, none);
    for (const auto& p : out) EXPECT_EQ(p.level, 0u);
    EXPECT_EQ(none.levelDescents, 0u);
}

TEST(CandidatePositions, ScheduleSectionInvalidAndInterleaved) {
    Scene scene = gi_test::Wall(32, 24, 5.0);
    // Class 0 leaves this texel without depth or normal, so no section can be set up there and the
    // schedule comes back empty.
    scene.Set(5, 5, 0, 0.0, {});
    GatherSettings settings = Schedule(1, 8);
    settings.radius = 50.0;
    EXPECT_TRUE(ScheduleSection(scene.input, scene.geometry, 5, 5, 0.2, settings, {}).empty());
    const auto positions = ScheduleSection(scene.input, scene.geometry, 16, 12, 0.2, settings, {});
    ASSERT_FALSE(positions.empty());
    bool sawMinus = false;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GE(positions[i].distance, positions[i - 1].distance - 1e-12) << "interleaved by distance";
    }
    settings.interleaveSides = 0;
    for (const auto& p : ScheduleSection(scene.input, scene.geometry, 16, 12, 0.2, settings, {})) {
        if (p.side < 0) sawMinus = true;
        // Once a position of side -1 has appeared, no later one may belong to side +1.
        if (sawMinus) {
            EXPECT_EQ(p.side, -1) << "every side +1 position comes first";
        }
    }
    // Without this, a result holding side +1 alone would pass the loop.
    EXPECT_TRUE(sawMinus);
}

}  // namespace
