/*
 * Builds depth hierarchies from small images and checks the cells at level 0 and the parents
 * merged from them. Plane makes an input image that goes through PrepareGeometry, while HandMade
 * writes the prepared record directly, so one texel can be changed at a time. BuildDepthHierarchy
 * then stores the levels one after another in a flat cell array, with spherical harmonics values
 * in a parallel array. Several tests run in both single and double precision, and one takes its
 * expected plane from a separate reference script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fast/tavro/gi/reference/depth_hierarchy.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"
#include "fast/tavro/gi/reference/sh_radiance.h"
#include "../gi_test_reference.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

// Linear encoding stores (depth - near) / (far - near). Test planes must stay between these two
// depths for the stored value to lie in 0 to 1.
constexpr double kNear = 1.0;
constexpr double kFar = 100.0;

DepthCamera LinearCamera() {
    DepthCamera camera;
    camera.encoding = DepthEncoding::Linear;
    camera.near = kNear;
    camera.far = kFar;
    camera.uvToRay = {1.2, 0.0, -0.6, 0.0, -0.9, 0.45};
    return camera;
}

GatherInput Blank(std::uint32_t w, std::uint32_t h) {
    GatherInput input;
    input.bufferWidth = input.viewportWidth = w;
    input.bufferHeight = input.viewportHeight = h;
    input.camera = LinearCamera();
    // The three arrays must cover the full extent, with three radiance floats per texel. Class 0
    // everywhere means that a caller has to mark its geometry texels itself.
    input.depth.assign(static_cast<std::size_t>(w) * h, 0.0f);
    input.classes.assign(static_cast<std::size_t>(w) * h, 0);
    input.radiance.assign(static_cast<std::size_t>(w) * h * 3, 0.0f);
    return input;
}

// The plane n . P = c, every texel of class `cls`, radiance rising with the texel index.
GatherInput Plane(std::uint32_t w, std::uint32_t h, Vec3 n, double c, std::uint8_t cls = 1) {
    GatherInput input = Blank(w, h);
    // The empty arrays are enough because this record serves only to turn pixel positions into
    // rays, which takes the extent and the camera.
    const PreparedGeometry shape{{w, h}, {}, {}, {}, {}};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const Vec3 ray = shape.Ray(input.camera, x + 0.5, y + 0.5);
            // The point depth * ray lies on the plane when depth = c / (n . ray). The normal need
            // not have unit length, but c and n . ray must share a sign to give a positive depth.
            // A depth of 4 is stored as 3 / 99, rounded to 32 bits.
            input.depth[i] = static_cast<float>((c / Dot(n, ray) - kNear) / (kFar - kNear));
            input.classes[i] = cls;
            // Steps of 0.125 are exact in binary, so means of a few texels can be compared with
            // very tight tolerances.
            input.radiance[i * 3] = 0.25f + 0.125f * static_cast<float>(i);
            input.radiance[i * 3 + 1] = 0.5f;
            input.radiance[i * 3 + 2] = 1.0f;
        }
    }
    return input;
}

HierarchySettings Settings(std::uint32_t levels, std::uint32_t shOrder) {
    HierarchySettings s;
    s.levels = levels;
    s.shOrder = shOrder;
    return s;
}

const HierarchyCell& Cell(const DepthHierarchy& h, std::uint32_t l, std::uint32_t x, std::uint32_t y) {
    // Cells lie row by row within a level, after the cells of the finer levels. Nothing here
    // checks the range, so x and y must lie inside the level.
    return h.cells[h.levels[l].firstCell + static_cast<std::uint64_t>(y) * h.levels[l].width + x];
}

TEST(DepthHierarchyBuild, LevelsShCountsAndPixelCounts) {
    const GatherInput input = Plane(5, 3, {0.0, 0.2, 1.0}, -4.0);
    const PreparedGeometry geometry = PrepareGeometry(input);
    struct Case {
        std::uint32_t levels, shOrder;
        std::size_t levelCount;
        std::uint32_t shCount;
    };
    // The level count is held to 1 to 8 and the order to at most 2. Order 0 stores no
    // coefficients; orders 1 and 2 store (order + 1)^2, so 4 and 9.
    const Case cases[] = {{0, 0, 1, 0}, {12, 1, 8, 4}, {3, 2, 3, 9}, {3, 5, 3, 9}};
    for (const Case& c : cases) {
        for (const bool single : {false, true}) {
            const DepthHierarchy h = BuildDepthHierarchy(input, geometry, Settings(c.levels, c.shOrder), single);
            EXPECT_EQ(h.levels.size(), c.levelCount) << c.levels;
            EXPECT_EQ(h.shCount, c.shCount) << c.shOrder;
            // There are four values per coefficient in each cell, so 36 per cell at order 2.
            EXPECT_EQ(h.sh.size(), h.cells.size() * c.shCount * 4);
            // The record keeps the settings as requested, so the number of levels must be read
            // from the level list and not from here.
            EXPECT_EQ(h.settings.levels, c.levels);
            EXPECT_EQ(h.settings.shOrder, c.shOrder);
            EXPECT_EQ(h.singlePrecision, single);
            EXPECT_EQ(h.width, 5u);
            EXPECT_EQ(h.height, 3u);
        }
    }
    const DepthHierarchy h = BuildDepthHierarchy(input, geometry, Settings(3, 2), false);
    // The levels are 5x3, 3x2 and 2x1, so 15 + 6 + 2 cells.
    ASSERT_EQ(h.cells.size(), 23u);
    EXPECT_EQ(h.levels[1].firstCell, 15u);
    EXPECT_EQ(h.levels[2].firstCell, 21u);
    // A count is the number of texels under a cell, not of its children. The last column and row
    // are cut by the 5x3 extent: 2 texels at the right edge, 2 at the bottom and 1 in the corner.
    // The next level adds these up to 4 + 4 + 2 + 2 = 12 and 2 + 1 = 3.
    const std::uint32_t level1[6] = {4, 4, 2, 2, 2, 1};
    for (std::uint32_t i = 0; i < 15; ++i) EXPECT_EQ(h.cells[i].count, 1u);
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(h.cells[15 + i].count, level1[i]) << i;
    EXPECT_EQ(h.cells[21].count, 12u);
    EXPECT_EQ(h.cells[22].count, 3u);
    // A plane facing the camera: every cell is planar, and the edge cells average only the children they have.
    for (const HierarchyCell& cell : h.cells) EXPECT_EQ(cell.flags, CELL_GEOMETRY | CELL_PLANAR);
    // The corner cell has texel 14 as its single child and takes over its radiance.
    EXPECT_NEAR(Cell(h, 1, 2, 1).radiance.r, input.radiance[14 * 3], 1e-15);
    // Texels 4 and 9 hold red values of 0.75 and 1.375, so the mean is 1.0625. Dividing by four
    // instead of by the children present would darken the edges.
    EXPECT_NEAR(Cell(h, 1, 2, 0).radiance.r, (input.radiance[4 * 3] + input.radiance[9 * 3]) / 2.0, 1e-15);
}

// A hand-made geometry record: every texel geometry of class `cls` at depth 2 with normal (0, 0, 1).
struct Hand {
    GatherInput input;
    PreparedGeometry geometry;
};

Hand HandMade(std::uint32_t w, std::uint32_t h) {
    // The input's own depth and classes stay zero. The flags expected below come from the geometry
    // record, and the input contributes the radiance.
    Hand hand{Blank(w, h), {}};
    hand.geometry.extent = {w, h};
    hand.geometry.classes.assign(static_cast<std::size_t>(w) * h, 1);
    hand.geometry.depth.assign(static_cast<std::size_t>(w) * h, 2.0);
    hand.geometry.normals.assign(static_cast<std::size_t>(w) * h, Vec3{0.0, 0.0, 1.0});
    for (std::size_t i = 0; i < hand.input.radiance.size(); ++i) hand.input.radiance[i] = 0.5f;
    return hand;
}

TEST(DepthHierarchyBuild, FlagsTable) {
    constexpr std::uint32_t G = CELL_GEOMETRY, P = CELL_PLANAR, T = CELL_TWO_SIDED, S = CELL_SKY,
                            U = CELL_UNAVAILABLE;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(Hand&);
        std::uint32_t texel0, parent;
    };
    // A parent is planar only if its children are planar, agree on sidedness and lie close to one
    // plane. One two-sided child out of four costs the parent both flags, while a single sky or
    // unavailable child replaces its geometry flag. For the reversed normal, the point at depth 2
    // has z = -2, so n . P is +2 and the texel is not planar.
    const Case cases[] = {
        {"all one-sided", [](Hand&) {}, G | P, G | P},
        {"all two-sided", [](Hand& h) { h.geometry.classes.assign(4, 2); }, G | P | T, G | P | T},
        {"one two-sided child", [](Hand& h) { h.geometry.classes[0] = 2; }, G | P | T, G},
        {"sky texel", [](Hand& h) { h.geometry.classes[0] = 3; }, S, S},
        {"unavailable texel", [](Hand& h) { h.geometry.classes[0] = 0; }, U, U},
        {"geometry without a normal", [](Hand& h) { h.geometry.normals[0] = {}; }, U, U},
        {"plane offset not negative", [](Hand& h) { h.geometry.normals[0] = {0.0, 0.0, -1.0}; }, G, G},
        {"infinite radiance", [](Hand& h) { h.input.radiance[0] = INFINITY; }, G, G},
        {"normals apart", [](Hand& h) { h.geometry.normals[0] = Normalize({0.1, 0.0, 1.0}); }, G | P, G},
        {"depths off the plane", [](Hand& h) { h.geometry.depth[0] = 2.1; }, G | P, G},
    };
    for (const Case& c : cases) {
        for (const bool single : {false, true}) {
            Hand hand = HandMade(2, 2);
            c.change(hand);
            const DepthHierarchy h = BuildDepthHierarchy(hand.input, hand.geometry, Settings(2, 2), single);
            // Four texels come first and their single parent is cell 4.
            ASSERT_EQ(h.cells.size(), 5u);
            EXPECT_EQ(h.cells[0].flags, c.texel0) << c.name;
            EXPECT_EQ(h.cells[4].flags, c.parent) << c.name;
            // Sky and unavailable texels still count towards the texels covered.
            EXPECT_EQ(h.cells[4].count, 4u) << c.name;
            for (const HierarchyCell& cell : h.cells) {
                if ((cell.flags & CELL_PLANAR) != 0) continue;
                // Non-planar cells read zero plane, normal and radiance, the level-0 kernel's radiance included.
                EXPECT_EQ(cell.inverseDepth, 0.0) << c.name;
                EXPECT_EQ(cell.gradientX, 0.0) << c.name;
                EXPECT_EQ(cell.normal.z, 0.0) << c.name;
                EXPECT_EQ(cell.radiance.r, 0.0) << c.name;
                EXPECT_EQ(cell.radiance.g, 0.0) << c.name;
            }
        }
    }
    // Depth ranges: a sky texel has none, the parent spans its geometry texels.
    Hand hand = HandMade(2, 2);
    hand.geometry.classes[0] = 3;
    hand.geometry.depth[3] = 2.0001;
    const DepthHierarchy h = BuildDepthHierarchy(hand.input, hand.geometry, Settings(2, 0), false);
    // An empty range is stored as +infinity to -infinity, so taking the minimum and maximum with
    // it changes nothing in the parent.
    EXPECT_EQ(h.cells[0].minDepth, INFINITY);
    EXPECT_EQ(h.cells[0].maxDepth, -INFINITY);
    EXPECT_EQ(h.cells[4].minDepth, 2.0);
    EXPECT_EQ(h.cells[4].maxDepth, 2.0001);
    // A geometry texel without a normal is unavailable with its depth range set.
    hand = HandMade(2, 2);
    hand.geometry.normals[1] = {};
    // With a single level, cell 1 is texel 1 itself.
    EXPECT_EQ(BuildDepthHierarchy(hand.input, hand.geometry, Settings(1, 0), false).cells[1].minDepth, 2.0);
}

TEST(DepthHierarchyBuild, PlaneAndNormalOfAHandComputedPlane) {
    const Vec3 n{0.3, -0.2, 1.0};
    const double c = -3.0;
    const GatherInput input = Plane(2, 2, n, c);
    const auto& m = input.camera.uvToRay;
    // The script gets the extent, the six camera values and then the plane. std::to_string writes
    // six decimals, so the numbers used here must be exact at that length or both sides would
    // compute different planes.
    std::string arguments = "2 2";
    for (double v : m) arguments += " " + std::to_string(v);
    for (double v : {n.x, n.y, n.z, c}) arguments += " " + std::to_string(v);
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/hierarchy_plane_reference.py", arguments);
    ASSERT_EQ(reference.status, 0);
    const auto rows = gi_test::NumberRows(reference.text);
    ASSERT_EQ(rows.size(), 1u);
    // One row: inverse depth, its x and y gradients, then the three components of the normal.
    ASSERT_EQ(rows[0].size(), 6u);
    const auto& e = rows[0];
    for (const bool single : {false, true}) {
        const DepthHierarchy h = BuildDepthHierarchy(input, PrepareGeometry(input), Settings(2, 1), single);
        const HierarchyCell& cell = Cell(h, 1, 0, 0);
        ASSERT_EQ(cell.flags, CELL_GEOMETRY | CELL_PLANAR);
        // The stored depths are 32-bit: the plane holds to their rounding.
        EXPECT_NEAR(cell.inverseDepth, e[0], 2e-6 * std::abs(e[0])) << single;
        // The gradient tolerance scales with the inverse depth, because a gradient can be close to
        // zero and would then leave no room for rounding.
        EXPECT_NEAR(cell.gradientX, e[1], 2e-5 * std::abs(e[0])) << single;
        EXPECT_NEAR(cell.gradientY, e[2], 2e-5 * std::abs(e[0])) << single;
        EXPECT_NEAR(cell.normal.x, e[3], 1e-5) << single;
        EXPECT_NEAR(cell.normal.y, e[4], 1e-5) << single;
        EXPECT_NEAR(cell.normal.z, e[5], 1e-5) << single;
        const double mean = (0.25 + 0.375 + 0.5 + 0.625) / 4.0;
        EXPECT_NEAR(cell.radiance.r, mean, 1e-7);
        EXPECT_NEAR(cell.radiance.b, 1.0, 1e-7);
    }
}

TEST(DepthHierarchyBuild, ShValuesAreTexelProjectionsAndTheirSums) {
    const GatherInput input = Plane(4, 4, {0.4, 0.3, 1.0}, -5.0);
    const PreparedGeometry geometry = PrepareGeometry(input);
    const DepthHierarchy h = BuildDepthHierarchy(input, geometry, Settings(3, 2), false);
    ASSERT_EQ(h.shCount, 9u);
    for (std::uint32_t t = 0; t < 16; ++t) {
        double expected[36] = {};
        const Rgb radiance{input.radiance[t * 3], input.radiance[t * 3 + 1], input.radiance[t * 3 + 2]};
        // Level 0 starts at cell 0, so texel t and cell t share an index and the same 36 values.
        ProjectSourceTexel(radiance, geometry.normals[t], 2, expected);
        for (int k = 0; k < 36; ++k) EXPECT_NEAR(h.sh[t * 36 + k], expected[k], 1e-14) << t << " " << k;
    }
    // A parent holds the sums of its children's values, not their means.
    for (std::uint32_t l = 1; l < 3; ++l) {
        for (std::uint32_t y = 0; y < h.levels[l].height; ++y) {
            for (std::uint32_t x = 0; x < h.levels[l].width; ++x) {
                const std::uint64_t parent = h.levels[l].firstCell + y * h.levels[l].width + x;
                for (int k = 0; k < 36; ++k) {
                    double sum = 0.0;
                    for (std::uint32_t b = 0; b < 2; ++b) {
                        for (std::uint32_t a = 0; a < 2; ++a) {
                            // The extent of 4x4 halves evenly to 2x2 and 1x1, so all four children
                            // exist. An odd extent would need a bounds check here.
                            const std::uint64_t child =
                                h.levels[l - 1].firstCell + (2 * y + b) * h.levels[l - 1].width + 2 * x + a;
                            sum += h.sh[child * 36 + k];
                        }
                    }
                    EXPECT_NEAR(h.sh[parent * 36 + k], sum, 1e-13);
                }
            }
        }
    }
}

TEST(DepthHierarchyBuild, SingleAndDoublePrecisionAgree) {
    const GatherInput input = Plane(9, 7, {-0.3, 0.5, 1.0}, -6.0, 2);
    // Both builds share this single-precision geometry, so differences come from building the
    // hierarchy and not from preparing it.
    const PreparedGeometry geometry = PrepareGeometryF32(input);
    const DepthHierarchy d = BuildDepthHierarchy(input, geometry, Settings(4, 2), false);
    const DepthHierarchy f = BuildDepthHierarchy(input, geometry, Settings(4, 2), true);
    ASSERT_EQ(d.cells.size(), f.cells.size());
    for (std::size_t i = 0; i < d.cells.size(); ++i) {
        EXPECT_EQ(d.cells[i].flags, f.cells[i].flags) << i;
        EXPECT_EQ(d.cells[i].count, f.cells[i].count) << i;
        // The minimum picks an existing depth without arithmetic, so it must match exactly after
        // the cast; the averaged values below get a tolerance.
        EXPECT_EQ(static_cast<float>(d.cells[i].minDepth), f.cells[i].minDepth) << i;
        EXPECT_NEAR(d.cells[i].inverseDepth, f.cells[i].inverseDepth, 1e-6 * d.cells[i].inverseDepth) << i;
        EXPECT_NEAR(d.cells[i].normal.x, f.cells[i].normal.x, 1e-6) << i;
        EXPECT_NEAR(d.cells[i].radiance.r, f.cells[i].radiance.r, 1e-6 * d.cells[i].radiance.r) << i;
    }
    // Coefficients can be near zero, so the tolerance has a fixed part besides the relative one.
    for (std::size_t i = 0; i < d.sh.size(); ++i) EXPECT_NEAR(d.sh[i], f.sh[i], 1e-5 * (1.0 + std::abs(d.sh[i])));
    // Cells that are not planar hold zeros, and comparing zeros would prove nothing about the
    // values above.
    for (const HierarchyCell& cell : d.cells) EXPECT_NE(cell.flags & CELL_PLANAR, 0u);
}

TEST(DepthHierarchyBuild, RecordsThatDoNotCoverTheExtentBuildNothing) {
    Hand hand = HandMade(3, 3);
    // The radiance covers 8 of the 9 texels. A record that is too short is reported by an empty
    // cell array, so a caller has to check for that before indexing.
    hand.input.radiance.resize(8 * 3);
    EXPECT_TRUE(BuildDepthHierarchy(hand.input, hand.geometry, Settings(2, 2), false).cells.empty());
    hand = HandMade(3, 3);
    // The same rule for the geometry record, here with 4 normals for 9 texels and in single
    // precision.
    hand.geometry.normals.resize(4);
    EXPECT_TRUE(BuildDepthHierarchy(hand.input, hand.geometry, Settings(2, 2), true).cells.empty());
}

}  // namespace
