/*
 * Feeds small hand-made triangle lists to the shell builder and checks the welded mesh, the sun
 * masks and the statistics that come back. Box emits its faces in a fixed order, so the tests can
 * address a mask by triangle number. Exterior builds must give zero masks and zero grid
 * statistics, while interior builds fill both. Refused input and a stop request both show up as a
 * null shell. The last test supplies ready-made masks and only has them joined to a mesh.
 */
#include "tavro_native/scene/shells/room_shadow_shell_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tavro_native/scene/shells/room_shadow_shell_build_polling.h"

namespace Fast::Renderer3ds {
namespace {

using detail::RoomShadowBuildPhase;
using Point = std::array<float, 3>;

// Leaves the caster and excluded flags at their defaults, which the builder accepts, so a test
// that wants a triangle skipped has to change a flag itself.
RoomShadowTriangle Triangle(Point a, Point b, Point c) {
    RoomShadowTriangle t;
    t.vertices = {a, b, c};
    return t;
}

// An axis-aligned box of `size` units from the origin, two triangles per face, faces in the order
// floor, ceiling, -x, +x, -z, +z. `openSide` leaves out the +x wall.
std::vector<RoomShadowTriangle> Box(float size, bool openSide) {
    const float s = size;
    const auto quad = [](std::vector<RoomShadowTriangle>& out, Point a, Point b, Point c, Point d) {
        out.push_back(Triangle(a, b, c));
        out.push_back(Triangle(a, c, d));
    };
    std::vector<RoomShadowTriangle> out;
    quad(out, {0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s});
    quad(out, {0, s, 0}, {0, s, s}, {s, s, s}, {s, s, 0});
    quad(out, {0, 0, 0}, {0, 0, s}, {0, s, s}, {0, s, 0});
    // With this wall present its triangles are numbers 6 and 7 of 12. Without it the -z and +z
    // walls move down to 6 to 9, so masks of the two boxes don't line up by index.
    if (!openSide) quad(out, {s, 0, 0}, {s, s, 0}, {s, s, s}, {s, 0, s});
    quad(out, {0, 0, 0}, {0, s, 0}, {s, s, 0}, {s, 0, 0});
    quad(out, {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s});
    return out;
}

TEST(RoomShadowSector, FindsTheNearestTableDirection) {
    const Point table[64] = {
#include "../../../fixtures/room_shells/direction_table.inc"
    };
    const auto& directions = RoomShadowDirections();
    for (std::uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(directions[i], table[i]) << i;
        EXPECT_GT(directions[i][1], 0.0f);
    }
    EXPECT_EQ(RoomShadowSector({0, 1, 0}), 63u);
    EXPECT_EQ(RoomShadowSector(table[37]), 37u);
    EXPECT_EQ(RoomShadowSector(table[0]), 0u);
    // NaN has no nearest direction, yet the result must still be a valid index into the 64
    // entries, and it is fixed at 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(RoomShadowSector({nan, nan, nan}), 0u);
}

TEST(BuildRoomShadowShell, WeldsSharedAndSignedZeroVerticesAndSkipsExcludedTriangles) {
    // The first triangle creates vertices 0, 1 and 2. In the second, (-0, 1, 0) must find vertex 2
    // and (1, 0, -0) vertex 1, so only (1, 1, 0) is new and becomes 3, giving the indices 2, 1, 3.
    std::vector<RoomShadowTriangle> triangles = {
        Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
        Triangle({-0.0f, 1, 0}, {1, 0, -0.0f}, {1, 1, 0}),
    };
    RoomShadowTriangle excluded = Triangle({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
    excluded.excluded = true;
    triangles.push_back(excluded);
    // Swaps the two flags so that each is tested alone. Both triangles lie at 5 to 6 units, so
    // either one slipping through would also push the bounds past (1, 1, 0).
    RoomShadowTriangle notCaster = excluded;
    notCaster.excluded = false;
    notCaster.caster = false;
    triangles.push_back(notCaster);
    RoomInteriorSunStats stats;
    // A leftover value, to prove that the builder resets the statistics even when an exterior
    // build has no voxels to count.
    stats.voxels = 9;
    const auto shell = BuildRoomShadowShell(42, triangles, 512, {}, false, &stats);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->vertices.size(), 4u);
    EXPECT_EQ(shell->indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(shell->masks, (std::vector<std::uint64_t>{0, 0}));
    // Comparing with == can't tell -0 from 0, so the sign bit is looked at directly.
    EXPECT_FALSE(std::signbit(shell->vertices[2][0]));
    EXPECT_TRUE(shell->bounds.valid);
    EXPECT_EQ(shell->bounds.maximum, (Point{1, 1, 0}));
    EXPECT_EQ(stats.voxels, 0u);
    EXPECT_EQ(stats.peakGridBytes, 0u);
    EXPECT_NE(shell->checksum, 0u);
    // The checksum is the encoding's trailer, the same once the shell is read back.
    const auto bytes = EncodeRoomShadowShell(*shell);
    EXPECT_EQ(DecodeRoomShadowShell(bytes, 42, false)->checksum, shell->checksum);
}

TEST(BuildRoomShadowShell, RefusesBadInput) {
    const std::vector<RoomShadowTriangle> one = {Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})};
    EXPECT_FALSE(BuildRoomShadowShell(1, one, 7, {}, false, nullptr));
    EXPECT_FALSE(BuildRoomShadowShell(1, one, 2049, {}, false, nullptr));
    std::vector<RoomShadowTriangle> far = one;
    // The next float above 1e8 is 100000008, the smallest step past the coordinate limit.
    far[0].vertices[1][0] = std::nextafter(1e8f, 2e8f);
    EXPECT_FALSE(BuildRoomShadowShell(1, far, 512, {}, false, nullptr));
    far[0].vertices[1][0] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(BuildRoomShadowShell(1, far, 512, {}, false, nullptr));
    // These copies would weld down to three vertices, so the limit has to count triangles, not
    // distinct points.
    const std::vector<RoomShadowTriangle> tooMany(kRoomShadowShellMaxTriangles + 1, one[0]);
    EXPECT_FALSE(BuildRoomShadowShell(1, tooMany, 512, {}, false, nullptr));
}

TEST(BuildRoomShadowShell, AnExteriorShellHasNoMasksAndNoStatistics) {
    RoomInteriorSunStats stats;
    const auto shell = BuildRoomShadowShell(3, Box(600, false), 512, {}, false, &stats);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->masks, std::vector<std::uint64_t>(12, 0));
    EXPECT_EQ(stats.voxels, 0u);
    EXPECT_EQ(stats.rayWork, 0u);
    EXPECT_EQ(stats.closingSteps, 0u);
}

TEST(BuildRoomShadowShell, AClosedBoxLetsNoSunThroughItsFloor) {
    RoomInteriorSunStats stats;
    const auto closed = BuildRoomShadowShell(3, Box(600, false), 512, {}, true, &stats);
    ASSERT_TRUE(closed);
    EXPECT_EQ(stats.voxels, 97u * 97u * 97u);
    // Seven bytes for each voxel at the peak: 912,673 voxels make 6,388,711 bytes.
    EXPECT_EQ(stats.peakGridBytes, stats.voxels * 7);
    EXPECT_GT(stats.surfaceSamples, 0u);
    EXPECT_GT(stats.interiorVoxels, 0u);
    EXPECT_GE(stats.closingSteps, 4u);
    EXPECT_LE(stats.closingSteps, 20u);
    EXPECT_GT(stats.rayWork, 0u);
    // The floor's rays towards a sun above the horizon's half run up through the enclosed volume: those
    // bits stay clear (the flattest ones graze along the floor cells and leave through a wall). The
    // ceiling's rays run straight out of the room: every bit set.
    const std::uint64_t steep = ~std::uint64_t{0} << 32;  // directions with y above 0.5
    EXPECT_EQ(closed->masks[0] & steep, 0u);
    EXPECT_EQ(closed->masks[1] & steep, 0u);
    EXPECT_EQ(closed->masks[2], ~std::uint64_t{0});
    EXPECT_EQ(closed->masks[3], ~std::uint64_t{0});

    const auto open = BuildRoomShadowShell(3, Box(600, true), 512, {}, true, nullptr);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->masks.size(), 10u);
    std::vector<std::uint64_t> closedWithoutWall = closed->masks;
    // Removes the +x wall's two masks, so the remaining ten match the open box triangle for
    // triangle and a difference comes from the light, not from the length.
    closedWithoutWall.erase(closedWithoutWall.begin() + 6, closedWithoutWall.begin() + 8);
    EXPECT_NE(open->masks, closedWithoutWall);
}

TEST(BuildRoomShadowShell, RefusesRoomsAboveTheCellLimit) {
    // 2^26 cells of 12 units is about 4,800 units on each side of a cube.
    const std::vector<RoomShadowTriangle> huge = {Triangle({0, 0, 0}, {6000, 0, 0}, {0, 6000, 6000})};
    RoomInteriorSunStats stats;
    EXPECT_FALSE(BuildRoomShadowShell(5, huge, 512, {}, true, &stats));
    EXPECT_EQ(stats.voxels, 0u);
}

TEST(BuildRoomShadowShell, StopsAtEachPhase) {
    const std::vector<RoomShadowTriangle> box = Box(600, false);
    for (const RoomShadowBuildPhase phase : {RoomShadowBuildPhase::Weld, RoomShadowBuildPhase::Rasterise,
                                             RoomShadowBuildPhase::Transform, RoomShadowBuildPhase::Flood,
                                             RoomShadowBuildPhase::Trace, RoomShadowBuildPhase::March}) {
        // Records that the builder really polled in this phase. A null shell alone could also come
        // from some other failure.
        bool asked = false;
        RoomInteriorSunStats stats;
        const auto shell = detail::BuildRoomShadowShellPolled(
            3, box, 512,
            [&](RoomShadowBuildPhase at) {
                asked = asked || at == phase;
                return at == phase;
            },
            true, &stats);
        EXPECT_TRUE(asked) << static_cast<int>(phase);
        EXPECT_FALSE(shell) << static_cast<int>(phase);
    }
    std::stop_source stopped;
    // The stop is requested before the call, so the outcome doesn't depend on timing.
    stopped.request_stop();
    EXPECT_FALSE(BuildRoomShadowShell(3, box, 512, stopped.get_token(), false, nullptr));
}

TEST(AssembleRoomShadowShell, TakesOneMaskPerWeldedTriangle) {
    const std::vector<RoomShadowTriangle> box = Box(600, false);
    std::vector<std::uint64_t> masks(12, 0);
    masks[5] = 0xF0;
    const auto interior = AssembleRoomShadowShell(8, box, masks, 512, true);
    ASSERT_TRUE(interior);
    EXPECT_EQ(interior->masks, masks);
    // Eleven masks for twelve welded triangles are refused. The next call has the right count but
    // a nonzero mask, which an exterior shell may not carry; clearing that one mask makes it
    // acceptable.
    EXPECT_FALSE(AssembleRoomShadowShell(8, box, std::span(masks).first(11), 512, true));
    EXPECT_FALSE(AssembleRoomShadowShell(8, box, masks, 512, false));
    masks[5] = 0;
    EXPECT_TRUE(AssembleRoomShadowShell(8, box, masks, 512, false));
}

}  // namespace
}  // namespace Fast::Renderer3ds
