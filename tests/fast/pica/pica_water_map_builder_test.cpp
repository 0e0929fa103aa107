/*
 * Builds water maps from small sets of squares and walls and checks the grid that comes out. A
 * cell holds the height, the shore strength and the slope in x and z, with a NaN height for dry
 * cells. The map adds the wet bounds and a short list of water levels. Most expected values follow
 * from one grid: a margin of 18 round the geometry and cells of 4 units, sampled at their centres.
 */
#include "fast/pica/pica_water_map_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

// A horizontal square as two surface triangles.
void Square(PicaWaterTriangles& set, float x0, float z0, float side, float y) {
    const float x1 = x0 + side;
    const float z1 = z0 + side;
    set.surfaces.push_back({{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}}});
    set.surfaces.push_back({{{x0, y, z0}, {x1, y, z1}, {x0, y, z1}}});
}

// A vertical wall in the plane x = `x`, spanning z 0 to 100.
void Wall(PicaWaterTriangles& set, float x, float bottom, float top) {
    set.walls.push_back({{{x, bottom, 0}, {x, bottom, 100}, {x, top, 100}}});
    set.walls.push_back({{{x, bottom, 0}, {x, top, 100}, {x, top, 0}}});
}

PicaWaterMap Build(const std::vector<const PicaWaterTriangles*>& sets) { return BuildPicaWaterMap(sets); }

// Finds the cell that contains a point, with rows running along z. The point must lie on the grid,
// as the indices aren't checked. With origin -18 and cell size 4, x = 50 gives column 68 / 4 = 17,
// whose centre is 52 and not 50.
const std::array<float, 4>& Cell(const PicaWaterMap& map, float x, float z) {
    const auto column = static_cast<std::size_t>(std::floor((x - map.originX) / map.cellSize));
    const auto row = static_cast<std::size_t>(std::floor((z - map.originZ) / map.cellSize));
    return map.cells[row * map.resolution + column];
}

TEST(PicaWaterMap, OneFlatSquare) {
    PicaWaterTriangles set;
    Square(set, 0, 0, 100, 10);
    const PicaWaterMap map = Build({&set});
    EXPECT_EQ(map.resolution, 512u);
    EXPECT_EQ(map.cells.size(), 512u * 512u);
    EXPECT_FLOAT_EQ(map.cellSize, 4.0f);  // 136 / 512 is below 4
    EXPECT_FLOAT_EQ(map.originX, -18.0f);
    EXPECT_FLOAT_EQ(map.originZ, -18.0f);
    EXPECT_EQ(Cell(map, 50, 50), (std::array<float, 4>{10, 0, 0, 0}));
    // The cell at -3 has its centre at -4 and the one at 103 has it at 104, both outside the
    // square. Centres at 0 and 100 lie on its edges, and half a cell beyond them gives the bounds
    // -2 and 102.
    EXPECT_TRUE(std::isnan(Cell(map, -3, 50)[0]));
    EXPECT_TRUE(std::isnan(Cell(map, 50, 103)[0]));
    EXPECT_EQ(map.levels, std::vector<float>{10.0f});
    // Cells whose centres lie on the square's edges are wet.
    EXPECT_FLOAT_EQ(map.minX, -2.0f);
    EXPECT_FLOAT_EQ(map.maxX, 102.0f);
    EXPECT_FLOAT_EQ(map.minZ, -2.0f);
    EXPECT_FLOAT_EQ(map.maxZ, 102.0f);
    EXPECT_FLOAT_EQ(map.minY, 10.0f);
    EXPECT_FLOAT_EQ(map.maxY, 10.0f);
}

TEST(PicaWaterMap, TheHighestSurfaceWinsWhateverTheOrder) {
    PicaWaterTriangles high;
    Square(high, 0, 0, 100, 7);
    PicaWaterTriangles low;
    Square(low, 50, 0, 100, 5);
    // The squares overlap between x = 50 and 100. Building in both orders shows that height
    // decides there and not which set came last.
    for (const auto& sets : {std::vector<const PicaWaterTriangles*>{&low, &high}, {&high, &low}}) {
        const PicaWaterMap map = Build(sets);
        EXPECT_FLOAT_EQ(Cell(map, 75, 50)[0], 7.0f);
        EXPECT_FLOAT_EQ(Cell(map, 25, 50)[0], 7.0f);
        EXPECT_FLOAT_EQ(Cell(map, 125, 50)[0], 5.0f);
    }
}

TEST(PicaWaterMap, SlopeComesFromThePlaneAndWidensTheHeightRange) {
    PicaWaterTriangles set;
    set.surfaces.push_back({{{0, 0, 0}, {40, 20, 0}, {0, -10, 40}}});  // y = x / 2 - z / 4
    const PicaWaterMap map = Build({&set});
    const std::array<float, 4>& cell = Cell(map, 10, 10);
    EXPECT_NEAR(cell[0], 12.0f / 2 - 12.0f / 4, 1e-4f);  // the centre (12, 12)
    EXPECT_NEAR(cell[2], 0.5f, 1e-6f);
    EXPECT_NEAR(cell[3], -0.25f, 1e-6f);
    EXPECT_LT(map.minY, map.maxY);
    // A cell's corners can lie below its centre by half a cell times the sum of the slopes: 0.5 *
    // 4 * (0.5 + 0.25) = 1.5. With the lowest vertex at -10, the range may reach down to -11.5.
    EXPECT_GE(map.minY, -10.0f - 0.5f * 4 * 0.75f - 1e-4f);
}

TEST(PicaWaterMap, NearbyBinsMergeIntoOneLevel) {
    struct Case {
        float first;
        float second;
        std::vector<float> levels;
    };
    const Case cases[] = {
        {1.0f, 2.5f, {1.75f}},       // bins 0 and 1, means 1.5 apart: one count-weighted level
        {1.0f, 5.0f, {1.0f, 5.0f}},  // bins 0 and 2
    };
    for (const Case& c : cases) {
        PicaWaterTriangles set;
        // Both squares cover the same number of cells, so the weighted mean of 1 and 2.5 is their
        // plain mean, 1.75.
        Square(set, 0, 0, 40, c.first);
        Square(set, 100, 0, 40, c.second);
        const PicaWaterMap map = Build({&set});
        ASSERT_EQ(map.levels.size(), c.levels.size()) << c.second;
        for (std::size_t i = 0; i < c.levels.size(); ++i) EXPECT_FLOAT_EQ(map.levels[i], c.levels[i]);
    }
}

TEST(PicaWaterMap, KeepsTheSixteenLargestPools) {
    PicaWaterTriangles different;
    PicaWaterTriangles equal;
    for (int i = 0; i < 17; ++i) {
        const float height = 10.0f * static_cast<float>(i + 1);
        // Pool 3 is the smallest; the others grow with i.
        const float side = i == 3 ? 8.0f : 12.0f + 2.0f * static_cast<float>(i);
        Square(different, 100.0f * static_cast<float>(i), 0, side, height);
        // Equal pools start on multiples of the cell size and cover 36 cells each. The tie is
        // settled by height: the highest pool, at 170, drops out.
        Square(equal, 100.0f * static_cast<float>(i), 0, 20, height);
    }
    std::vector<float> withoutPool3;
    std::vector<float> lowest16;
    for (int i = 0; i < 17; ++i) {
        if (i != 3) withoutPool3.push_back(10.0f * static_cast<float>(i + 1));
        if (i != 16) lowest16.push_back(10.0f * static_cast<float>(i + 1));
    }
    EXPECT_EQ(Build({&different}).levels, withoutPool3);
    EXPECT_EQ(Build({&equal}).levels, lowest16);
}

TEST(PicaWaterMap, BanksMarkShoreOnlyWhenTheyRiseOutOfTheWater) {
    struct Case {
        const char* name;
        float bottom;
        float top;
        bool shore;
    };
    // Heights count from the surface at 10. A wall whose lowest corner is 3 below or 50 above
    // marks shore, while 4 below or 61 above is too far.
    const Case cases[] = {
        {"lowest corner 4 below", 6, 40, false},
        {"top only 4 above", 0, 14, false},
        {"lowest corner 3 below", 7, 40, true},
        {"standing 50 above", 60, 100, true},
        {"standing 61 above", 71, 100, false},
    };
    for (const Case& c : cases) {
        PicaWaterTriangles set;
        Square(set, 0, 0, 100, 10);
        Wall(set, 100, c.bottom, c.top);
        const PicaWaterMap map = Build({&set});
        if (!c.shore) {
            EXPECT_EQ(Cell(map, 99, 50)[1], 0.0f) << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(Cell(map, 99, 50)[1], 1.0f) << c.name;            // centre on the wall's line
        // The strength falls in a straight line from 1 at the wall to 0 at 18 units. The cell at
        // 70 has its centre at 72, 28 units away, so it gets none but stays wet.
        EXPECT_NEAR(Cell(map, 85, 50)[1], 1.0f - 16.0f / 18.0f, 1e-5f) << c.name;  // centre 16 away
        EXPECT_EQ(Cell(map, 70, 50)[1], 0.0f) << c.name;
        EXPECT_FLOAT_EQ(Cell(map, 70, 50)[0], 10.0f) << c.name;
    }
}

TEST(PicaWaterMap, WallsAloneGiveADryGrid) {
    PicaWaterTriangles set;
    Wall(set, 0, 0, 50);
    // Walls are enough to lay out a grid, but with no wet cell the bounds stay 0 and there are no
    // levels. Without any triangles there is no grid at all.
    const PicaWaterMap map = Build({&set});
    EXPECT_EQ(map.resolution, 512u);
    EXPECT_TRUE(std::all_of(map.cells.begin(), map.cells.end(),
                            [](const std::array<float, 4>& cell) { return std::isnan(cell[0]) && cell[1] == 0.0f; }));
    EXPECT_TRUE(map.levels.empty());
    EXPECT_EQ(map.minY, 0.0f);
    EXPECT_EQ(map.maxX, 0.0f);

    const PicaWaterTriangles empty;
    const PicaWaterMap none = Build({&empty});
    EXPECT_EQ(none.resolution, 0u);
    EXPECT_TRUE(none.cells.empty());
    EXPECT_EQ(Build({}).cellSize, 0.0f);
}

}  // namespace
}  // namespace Fast::Renderer3ds
