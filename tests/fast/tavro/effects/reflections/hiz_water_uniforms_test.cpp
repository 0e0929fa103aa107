/*
 * Checks how a camera's view matrix, a scene's water bodies, a ring array and a water map are
 * packed into one uniform block, and how later queries judge that block. Helpers build
 * column-major matrices and small inputs; each packing test passes them to BuildHiZWaterUniforms
 * and compares slots of the returned block. The camera position comes out of the inverted view, so
 * body selection depends on that inversion succeeding, while time and map are packed without it.
 * The last two tests cover the yes-or-no questions: whether a packed block can yield water, and
 * whether water may lie in the view.
 */
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "fast/tavro/effects/reflections/hiz_water_view_test.h"
#include "fast/tavro/shaders/water/pica_water_map.h"
#include "fast/tavro/shaders/water/pica_water_ring.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaSceneWaterBodies;
using Renderer3ds::PicaWaterMap;
using Renderer3ds::PicaWaterRing;

// A view looking down -z from the camera position, rotated by `yaw` radians about +y.
HiZWaterMatrix CameraView(std::array<float, 3> camera, float yaw = 0.0f) {
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // Rotation rows (world to view) of a yaw about y: [c 0 -s; 0 1 0; s 0 c].
    const float r[3][3] = {{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}};
    // Storage is column-major, so element (row, column) sits at column * 4 + row and the
    // translation fills 12 to 14.
    HiZWaterMatrix m{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            m[column * 4 + row] = r[row][column];
        }
        // The translation is minus the rotated camera position, so the camera itself maps to the
        // view origin. A camera at (0, 20, 0) without yaw stores -20 in m[13].
        m[12 + row] = -(r[row][0] * camera[0] + r[row][1] * camera[1] + r[row][2] * camera[2]);
    }
    m[15] = 1.0f;
    return m;
}

// A 90-degree perspective, near 1, far 1000.
HiZWaterMatrix Projection() {
    // Clip w becomes -z through p[11], and unit scales in p[0] and p[5] put the side planes at x =
    // ±z and y = ±z. At z = -1 clip z is 1.002 - 2.002 = -1, which is -w; at z = -1000 it is
    // 999.998, about +w.
    HiZWaterMatrix p{};
    p[0] = 1.0f;
    p[5] = 1.0f;
    p[10] = -1.002f;
    p[11] = -1.0f;
    p[14] = -2.002f;
    return p;
}

// Appends at the current count with no bound check, so a caller must stay within the 64 stored
// bodies.
void AddBody(PicaSceneWaterBodies& bodies, float minX, float minZ, float maxX, float maxZ, float height) {
    Renderer3ds::PicaSceneWaterBody& body = bodies.bodies[bodies.count++];
    body.minX = minX;
    body.minZ = minZ;
    body.maxX = maxX;
    body.maxZ = maxZ;
    body.surfaceY = height;
}

// A consistent 4 x 4 map with one finite cell. Cell 5 is column 1, row 1, so it spans x from -100
// + 4 = -96 to -92 and z from -196 to -192, which is what the min and max fields hold. Tests copy
// this map and break one property at a time.
PicaWaterMap SmallMap() {
    PicaWaterMap map;
    map.originX = -100.0f;
    map.originZ = -200.0f;
    map.cellSize = 4.0f;
    map.resolution = 4;
    // The cell count has to equal resolution squared, here 16; one cell fewer makes the map
    // unusable.
    map.cells.assign(16, {NAN, 0.0f, 0.0f, 0.0f});
    map.cells[5] = {10.0f, 0.0f, 0.0f, 0.0f};
    map.levels = {10.0f};
    map.minY = 9.0f;
    map.maxY = 11.0f;
    map.minX = -96.0f;
    map.minZ = -196.0f;
    map.maxX = -92.0f;
    map.maxZ = -192.0f;
    return map;
}

TEST(BuildHiZWaterUniforms, KeepsTheEightNearestBodiesBelowTheCameraWithTiesByIndex) {
    PicaSceneWaterBodies bodies;
    // Body i lies (10 - i) units to the right of the camera, except two pairs at equal distances.
    const std::array<float, 10> offsets = {50.0f, 45.0f, 40.0f, 35.0f, 30.0f, 25.0f, 20.0f, 20.0f, 15.0f, 15.0f};
    // Ten boxes for eight slots: indices 0 and 1, at 50 and 45 units, are the farthest and must
    // drop out. The pairs 6, 7 and 8, 9 share a distance, so their order shows that the lower
    // index wins.
    for (float offset : offsets) {
        AddBody(bodies, offset, -5.0f, offset + 10.0f, 5.0f, 0.0f);
    }
    AddBody(bodies, -1.0f, -1.0f, 1.0f, 1.0f, 20.0f);   // at the camera's height: never packed
    AddBody(bodies, -1.0f, -1.0f, 1.0f, 1.0f, 30.0f);   // above it
    // The camera stands at x = 0, z = 0, inside the footprints of the last two bodies. Ranked by
    // distance they would come first, so their absence proves that the height test excludes them.
    const HiZWaterMatrix view = CameraView({0.0f, 20.0f, 0.0f});
    const HiZWaterUniforms block = BuildHiZWaterUniforms(&view, &bodies, 1.0f, false, nullptr, nullptr);

    EXPECT_EQ(block.parameters[0], 8.0f);
    const std::array<std::uint32_t, 8> expected = {8, 9, 6, 7, 5, 4, 3, 2};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& body = bodies.bodies[expected[k]];
        EXPECT_EQ(block.footprints[k], (HiZWaterVec4{body.minX, body.minZ, body.maxX, body.maxZ}));
        // Heights are packed four to a vector, so body k = 5 is read from heights[1][1].
        EXPECT_EQ(block.heights[k / 4][k % 4], 0.0f);
    }
    EXPECT_NEAR(block.view_to_world[1][3], 20.0f, 1e-5f);
}

TEST(BuildHiZWaterUniforms, NeverPacksABodyAtOrAboveTheCamera) {
    // Heights 5 and 5.5 fail against a camera at 5, because a body has to be strictly below it.
    // The body at 4 was added last yet lands in slot 0, so rejected bodies leave no gaps.
    PicaSceneWaterBodies bodies;
    AddBody(bodies, -10.0f, -10.0f, 10.0f, 10.0f, 5.0f);
    AddBody(bodies, -10.0f, -10.0f, 10.0f, 10.0f, 5.5f);
    AddBody(bodies, -10.0f, -10.0f, 10.0f, 10.0f, 4.0f);
    const HiZWaterMatrix view = CameraView({0.0f, 5.0f, 0.0f}, 0.7f);
    const HiZWaterUniforms block = BuildHiZWaterUniforms(&view, &bodies, 0.0f, false, nullptr, nullptr);
    EXPECT_EQ(block.parameters[0], 1.0f);
    EXPECT_EQ(block.heights[0][0], 4.0f);
}

TEST(BuildHiZWaterUniforms, InvertsTheViewIntoWorldRowsAndTheCameraPosition) {
    const HiZWaterMatrix view = CameraView({3.0f, 7.0f, -11.0f}, 0.5f);
    PicaSceneWaterBodies bodies;
    const HiZWaterUniforms block = BuildHiZWaterUniforms(&view, &bodies, 0.0f, false, nullptr, nullptr);
    // The inverse of a rotation is its transpose.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The block stores rows while the view stores columns, so reading view[row * 4 +
            // column] already gives the transposed element. The fourth component of each row holds
            // the camera position.
            EXPECT_NEAR(block.view_to_world[row][column], view[row * 4 + column], 1e-6f);
        }
    }
    EXPECT_NEAR(block.view_to_world[0][3], 3.0f, 1e-5f);
    EXPECT_NEAR(block.view_to_world[1][3], 7.0f, 1e-5f);
    EXPECT_NEAR(block.view_to_world[2][3], -11.0f, 1e-5f);
}

TEST(BuildHiZWaterUniforms, PacksTimeModuloAnHourAndNeverNegative) {
    const struct {
        float time;
        float packed;
    } cases[] = {{7200.5f, 0.5f}, {-3.0f, 0.0f}, {12.25f, 12.25f}, {NAN, 0.0f}, {INFINITY, 0.0f}};
    // Two whole hours come off 7200.5 to leave 0.5, and negative or non-finite times become 0.
    // Null view and bodies are accepted, and the time is still packed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const HiZWaterUniforms block = BuildHiZWaterUniforms(nullptr, nullptr, c.time, false, nullptr, nullptr);
        EXPECT_EQ(block.parameters[1], c.packed);
    }
}

TEST(BuildHiZWaterUniforms, ASingularViewLeavesNoBoxesButSetsTimeMediumAndMap) {
    HiZWaterMatrix view{};  // rotation of determinant 0
    view[12] = 5.0f;
    PicaSceneWaterBodies bodies;
    // At height -100 this body would be an easy candidate, so an empty box list comes from the
    // unusable view and not from the height test.
    AddBody(bodies, -1.0f, -1.0f, 1.0f, 1.0f, -100.0f);
    std::array<PicaWaterRing, 16> rings{};
    rings[3] = {1.0f, 2.0f, 3.0f, 0.5f};
    const PicaWaterMap map = SmallMap();
    const HiZWaterUniforms block = BuildHiZWaterUniforms(&view, &bodies, 7200.5f, true, rings.data(), &map);

    EXPECT_EQ(block.parameters, (HiZWaterVec4{0.0f, 0.5f, 0.02f, 1.0f}));
    EXPECT_EQ(block.medium, (HiZWaterVec4{0.0022f, 3.0f, 4.0f, 0.6f}));
    for (const HiZWaterVec4& row : block.view_to_world) {
        EXPECT_EQ(row, (HiZWaterVec4{}));
    }
    EXPECT_EQ(block.footprints[0], (HiZWaterVec4{}));
    EXPECT_EQ(block.rings[3], (HiZWaterVec4{1.0f, 2.0f, 3.0f, 0.5f}));
    EXPECT_EQ(block.map_info, (HiZWaterVec4{-100.0f, -200.0f, 4.0f, 4.0f}));
    EXPECT_EQ(block.map_levels[0][0], 10.0f);
    EXPECT_EQ(block.map_counts, (HiZWaterVec4{1.0f, 9.0f, 11.0f, 0.0f}));
    // The extent is the map's water bounds widened by one cell of 4 units on each side: -96 - 4 =
    // -100 and -92 + 4 = -88 in x, -196 - 4 = -200 and -192 + 4 = -188 in z.
    EXPECT_EQ(block.map_extent, (HiZWaterVec4{-100.0f, -200.0f, -88.0f, -188.0f}));

    // This determinant is tiny but not zero, so a comparison with exactly 0 would let it through.
    // Inverting would scale by 1e5 and place the camera at y = 1,000,000, above the body, and a
    // box would be packed.
    HiZWaterMatrix tiny = CameraView({0.0f, 10.0f, 0.0f});
    for (int i : {0, 5, 10}) {
        tiny[i] *= 1e-5f;  // determinant 1e-15, below the threshold
    }
    const HiZWaterUniforms nearSingular = BuildHiZWaterUniforms(&tiny, &bodies, 0.0f, false, nullptr, nullptr);
    EXPECT_EQ(nearSingular.parameters[0], 0.0f);
    EXPECT_EQ(nearSingular.view_to_world[1], (HiZWaterVec4{}));
}

TEST(BuildHiZWaterUniforms, BoundsOutsideCountsAndPacksAMalformedMapAsNoMap) {
    PicaSceneWaterBodies bodies;
    AddBody(bodies, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
    // One body is filled in and the rest keep their defaults. The expected 8 shows that the walk
    // goes on into those defaults and still stops at the end of the storage.
    bodies.count = 4000000000u;  // only the 64 stored bodies exist
    const HiZWaterMatrix view = CameraView({0.0f, 10.0f, 0.0f});
    EXPECT_EQ(BuildHiZWaterUniforms(&view, &bodies, 0.0f, false, nullptr, nullptr).parameters[0], 8.0f);

    PicaWaterMap levels = SmallMap();
    // Forty levels are cut to the sixteen that fit in four vectors, so the packed count must say
    // 16 and the last kept level is at [3][3].
    levels.levels.assign(40, 2.0f);
    const HiZWaterUniforms manyLevels = BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, false, nullptr, &levels);
    EXPECT_EQ(manyLevels.map_counts[0], 16.0f);
    EXPECT_EQ(manyLevels.map_levels[3][3], 2.0f);

    PicaWaterMap shortCells = SmallMap();
    shortCells.cells.resize(15);
    PicaWaterMap hugeSide = SmallMap();
    // 65536 squared is 2^32, which wraps to 0 in 32 bits; a check for enough cells would then
    // accept this map with its 16 cells.
    hugeSide.resolution = 65536;  // side x side overflows 32 bits
    for (const PicaWaterMap* map : {&shortCells, &hugeSide}) {
        const HiZWaterUniforms block = BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, false, nullptr, map);
        EXPECT_EQ(block.map_info, (HiZWaterVec4{}));
        EXPECT_EQ(block.map_counts, (HiZWaterVec4{}));
        EXPECT_FALSE(HiZWaterMapUsable(map));
    }
}

TEST(HiZWaterUniformsCanFindWater, NeedsABoxOrAMapAsTheShadersCountThem) {
    PicaSceneWaterBodies below;
    AddBody(below, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
    PicaSceneWaterBodies above;
    AddBody(above, -1.0f, -1.0f, 1.0f, 1.0f, 50.0f);
    // The camera at height 10 lies between the two bodies at 0 and 50, so only the lower one can
    // be packed.
    const HiZWaterMatrix view = CameraView({0.0f, 10.0f, 0.0f});
    const PicaWaterMap map = SmallMap();
    PicaWaterMap malformed = SmallMap();
    malformed.cells.resize(15);
    const HiZWaterUniforms rings = [] {
        std::array<PicaWaterRing, 16> list{};
        list[0] = {1.0f, 2.0f, 3.0f, 0.5f};
        return BuildHiZWaterUniforms(nullptr, nullptr, 1.0f, true, list.data(), nullptr);
    }();
    HiZWaterUniforms halfBox;
    halfBox.parameters[0] = 0.5f;  // int(clamp(0.5, 0, 8)) is no box
    HiZWaterUniforms nanBoxes;
    // A NaN count is expected to report water, unlike 0.5, which truncates to zero boxes.
    nanBoxes.parameters[0] = NAN;
    HiZWaterUniforms sizelessMap;
    // Resolution 4 alone is not enough: with a cell size of 0 in the third component the map does
    // not count.
    sizelessMap.map_info = {0.0f, 0.0f, 0.0f, 4.0f};
    const struct {
        const char* name;
        HiZWaterUniforms block;
        bool water;
    } cases[] = {
        {"nothing", BuildHiZWaterUniforms(&view, nullptr, 0.0f, false, nullptr, nullptr), false},
        {"a body above the camera", BuildHiZWaterUniforms(&view, &above, 0.0f, false, nullptr, nullptr), false},
        {"a body below the camera", BuildHiZWaterUniforms(&view, &below, 0.0f, false, nullptr, nullptr), true},
        {"a map", BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, false, nullptr, &map), true},
        {"a malformed map", BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, false, nullptr, &malformed), false},
        {"rings and the water-only flag alone", rings, false},
        {"a fractional box count", halfBox, false},
        {"a NaN box count", nanBoxes, true},
        {"a map of texel size 0", sizelessMap, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HiZWaterUniformsCanFindWater(c.block), c.water) << c.name;
    }
}

TEST(HiZWaterPossiblyInView, IsConservativeAboutBoxesAndTestsTheFarDistanceForTheMapOnly) {
    const HiZWaterMatrix projection = Projection();
    const HiZWaterMatrix view = CameraView({0.0f, 0.0f, 0.0f});
    PicaSceneWaterBodies ahead;
    AddBody(ahead, -5.0f, -30.0f, 5.0f, -20.0f, -2.0f);
    PicaSceneWaterBodies behind;
    AddBody(behind, -5.0f, 20.0f, 5.0f, 30.0f, -2.0f);
    // At depth 30 the view reaches x = 30, so the corner at x = 15, z = -30 is inside while x =
    // 40, z = -20 is outside. Partial overlap must count as visible.
    PicaSceneWaterBodies straddling;  // crosses the right side plane x = -z
    AddBody(straddling, 15.0f, -30.0f, 40.0f, -20.0f, -2.0f);
    // Starts at x = 40, beyond the widest reach of 30 at its far edge, so the whole box lies
    // outside one plane.
    PicaSceneWaterBodies outsideRight;
    AddBody(outsideRight, 40.0f, -30.0f, 60.0f, -20.0f, -2.0f);
    // Lies 5020 units ahead against a far distance of 1000, and is still expected to be visible,
    // since the far test applies to maps alone.
    PicaSceneWaterBodies farAhead;
    AddBody(farAhead, -5.0f, -5030.0f, 5.0f, -5020.0f, -2.0f);

    // Only the bounds move here, and the origin stays put, so the expected results follow from the
    // min and max fields. Heights 9 to 11 fit the vertical view at depth 20, which leaves depth to
    // decide.
    PicaWaterMap farMap = SmallMap();
    farMap.minX = -5.0f;
    farMap.maxX = 5.0f;
    farMap.minZ = -5030.0f;
    farMap.maxZ = -5020.0f;
    PicaWaterMap nearMap = farMap;
    nearMap.minZ = -30.0f;
    nearMap.maxZ = -20.0f;
    PicaWaterMap noLevels = nearMap;
    noLevels.levels.clear();

    const struct {
        const char* name;
        const HiZWaterMatrix* view;
        const PicaSceneWaterBodies* bodies;
        const PicaWaterMap* map;
        bool visible;
    } cases[] = {
        {"no view matrix", nullptr, &behind, nullptr, true},
        {"nothing", &view, nullptr, nullptr, false},
        {"box ahead", &view, &ahead, nullptr, true},
        {"box wholly behind", &view, &behind, nullptr, false},
        {"box straddling a side plane", &view, &straddling, nullptr, true},
        {"box outside a side plane", &view, &outsideRight, nullptr, false},
        {"box beyond the far distance", &view, &farAhead, nullptr, true},
        {"map beyond the far distance", &view, &behind, &farMap, false},
        {"map within the far distance", &view, &behind, &nearMap, true},
        {"map without levels", &view, &behind, &noLevels, false},
    };
    // Map cases also pass the box behind the camera, already shown to be invisible on its own, so
    // their result comes from the map. Without a view matrix that same box gives true, because
    // nothing can be ruled out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HiZWaterPossiblyInView(c.view, projection, 1000.0f, c.bodies, c.map), c.visible);
    }
}

}  // namespace
}  // namespace Fast::Tavro
