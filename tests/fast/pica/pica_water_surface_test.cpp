#include "fast/pica/pica_water_surface.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

using Float3 = std::array<float, 3>;

PicaSceneWaterBodies Bodies(std::initializer_list<PicaSceneWaterBody> list) {
    PicaSceneWaterBodies bodies;
    for (const PicaSceneWaterBody& body : list) bodies.bodies[bodies.count++] = body;
    return bodies;
}

constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(PicaWaterSurface, ReachTouchesEdgesAndAllowsFourUnitsOfHeight) {
    const Float3 min{0, 0, 0};
    const Float3 max{10, 2, 10};
    EXPECT_TRUE(PicaWaterSurfaceReaches(min, max, {10, 10, 20, 20, 6}));   // corner touch, 4 above the top
    EXPECT_TRUE(PicaWaterSurfaceReaches(min, max, {-5, -5, 0, 0, -4}));    // 4 below the bottom
    EXPECT_FALSE(PicaWaterSurfaceReaches(min, max, {-5, -5, 20, 20, 6.5f}));
    EXPECT_FALSE(PicaWaterSurfaceReaches(min, max, {-5, -5, 20, 20, -4.5f}));
    EXPECT_FALSE(PicaWaterSurfaceReaches(min, max, {10.5f, 0, 20, 20, 1}));
    EXPECT_FALSE(PicaWaterSurfaceReaches(min, max, {0, -9, 20, -0.5f, 1}));
}

TEST(PicaWaterSurface, MatchNeedsHalfCoverageAndTheLaterBodyWinsTies) {
    const Float3 min{0, 0, 0};
    const Float3 max{10, 1, 10};
    // Half of the draw lies over the body.
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({{5, -5, 20, 20, 0.5f}})), 0u);
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({{5.5f, -5, 20, 20, 0.5f}})), std::nullopt);
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({{0, 0, 10, 10, 0}, {0, 0, 10, 10, 1}})), 1u);
    // A better coverage is kept against a later, smaller one.
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({{0, 0, 10, 10, 0}, {0, 0, 6, 10, 1}})), 0u);
    // A sheet of no width counts as one unit wide.
    EXPECT_EQ(MatchPicaWaterSurface({5, 0, 0}, {5, 0, 10}, Bodies({{0, 0, 10, 10, 0}})), 0u);
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({})), std::nullopt);

    // A count above the 64 stored bodies reads only those.
    PicaSceneWaterBodies many;
    many.count = 65;
    many.bodies[63] = {100, 100, 200, 200, 0};
    EXPECT_EQ(MatchPicaWaterSurface(min, max, many), std::nullopt);
    many.bodies[63] = {0, 0, 10, 10, 0};
    EXPECT_EQ(MatchPicaWaterSurface(min, max, many), 63u);
}

TEST(PicaWaterSurface, FlatnessAndHeightDecideTheMatch) {
    const PicaSceneWaterBodies body = Bodies({{-50, -50, 50, 50, 5.5f}});
    // 2 units tall, the surface 4.5 above mid-height (3.5 above the top): reached, never matched.
    EXPECT_TRUE(PicaWaterSurfaceReaches({0, 0, 0}, {10, 2, 10}, body.bodies[0]));
    EXPECT_EQ(MatchPicaWaterSurface({0, 0, 0}, {10, 2, 10}, body), std::nullopt);
    EXPECT_EQ(MatchPicaWaterSurface({0, 2, 0}, {10, 4, 10}, body), 0u);
    EXPECT_EQ(MatchPicaWaterSurface({0, 1, 0}, {10, 5.5f, 10}, body), std::nullopt);  // 4.5 tall: not flat
    EXPECT_EQ(MatchPicaWaterSurface({10, 2, 0}, {0, 4, 10}, body), std::nullopt);     // inverted bounds
}

TEST(PicaWaterSurface, SplitSeparatesSurfacesFromWalls) {
    const float s = std::sqrt(7.0f);
    const std::vector<Float3> positions{
        {0, 0, 0}, {0, 0, 1}, {1, 0, 0},   // flat
        {0, 0, 0}, {0, 1, 0}, {1, 0, 0},   // vertical
        {0, 0, 0}, {1, 0, 0}, {2, 0, 0},   // degenerate
        {3, -s, 0},                        // with 0 and 1: unit normal y exactly 0.75
    };
    const std::vector<std::uint32_t> indices{0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 9, 0, 1, 42, 0, 1};
    std::array<float, 16> transform = kIdentity;
    transform[12] = 100.0f;
    const PicaWaterTriangles triangles = SplitPicaWaterTriangles(positions, indices, transform);
    ASSERT_EQ(triangles.surfaces.size(), 1u);
    EXPECT_EQ(triangles.surfaces[0], (PicaWaterTriangle{{{100, 0, 0}, {100, 0, 1}, {101, 0, 0}}}));
    ASSERT_EQ(triangles.walls.size(), 2u);
    EXPECT_EQ(triangles.walls[0][1], (Float3{100, 1, 0}));
    EXPECT_EQ(triangles.walls[1][2], (Float3{103, -s, 0}));
}

TEST(PicaWaterSurface, SplitAppliesTheWholeMatrix) {
    // A quarter turn about y, column-major: x goes to -z.
    const std::array<float, 16> turn{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 0, 0, 1};
    const std::vector<Float3> positions{{1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    const std::vector<std::uint32_t> indices{0, 1, 2};
    const PicaWaterTriangles triangles = SplitPicaWaterTriangles(positions, indices, turn);
    ASSERT_EQ(triangles.surfaces.size(), 1u);
    EXPECT_EQ(triangles.surfaces[0][0], (Float3{5, 0, -1}));
    EXPECT_EQ(triangles.surfaces[0][1], (Float3{6, 0, 0}));
}

}  // namespace
}  // namespace Fast::Renderer3ds
