// Grass world placements: the per-blade transform and world clusters, the visibility tree, midrange
// clusters with and without adaptive mode, the mask interior, the shadow grid, the transform version
// and every failure of the build. Every placement built here must pass the invariant checker.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_mask_interior.h"
#include "fast/tavro/grass/grass_parallel_work.h"
#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace {

using namespace Fast::Tavro;

// Builds placements from small hand-made anchor sets and compares blades, cluster bounds, the
// visibility tree, midrange groups and the shadow grid with values worked out by hand. Successful
// builds go through Checked, which runs the build and then the invariant checker, and still
// returns the placement after a failed check so that the detailed comparisons can report too. The
// failure table calls the build directly because it expects exceptions. The last test turns the
// checker itself around by damaging copies of a good placement.
GrassWorldPlacement Checked(const GrassWorldPlacementRequest& request) {
    GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
    std::string message;
    EXPECT_TRUE(CheckGrassWorldPlacement(placement, &message)) << message;
    return placement;
}

// The surface reference packs three vertex indices of 16 bits, the first in the lowest bits:
// 0x0000000200010000 is triangle 0-1-2 and 0x0000000500040003 is triangle 3-4-5. Normal, size and
// texture coordinates are the same for each blade, so tests override just the fields they are
// about.
GrassAnchor At(float x, float y, float z, std::uint32_t seed, std::uint64_t triangle = 0x0000000200010000ull) {
    GrassAnchor a;
    a.position = {x, y, z};
    a.normal = {0, 1, 0};
    a.seed = seed;
    a.height = 20.0f;
    a.width = 3.0f;
    a.widthAxis = {1, 0};
    a.uv = {0.3f, 0.3f};
    a.surfaceReference = triangle;
    return a;
}

TEST(GrassWorldPlacement, RecordsTransformAndClusters) {
    // Scale 2 and a translation; the zero normal becomes +y, also for the offset.
    std::vector<GrassAnchor> anchors{At(1, 0, 1, 5), At(2, 0, 2, 6)};
    anchors[1].normal = {0, 0, 0};
    anchors[0].widthAxis = {-2.0f, 0.5f};
    // With two anchors, the first cluster fits, the second starts at 1 and asks for 5, and the
    // third starts past the end.
    const std::vector<GrassAnchorCluster> clusters{{0, 2, {1.5f, 0, 1.5f}, 0.8f, 20.0f}, {1, 5, {0, 0, 0}, 1, 1}, {7, 1, {}, 0, 0}};
    GrassWorldPlacementRequest request;
    request.anchors = anchors;
    request.clusters = clusters;
    request.identityTransform = false;
    // The matrix is stored row by row with the translation in the fourth column, so x becomes 2x +
    // 10 while y and z are doubled.
    request.transform = {2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    request.normalOffset = 0.5f;
    request.heightScale = 1.5f;
    const GrassWorldPlacement p = Checked(request);
    ASSERT_EQ(p.anchors.size(), 2u);
    // x is 2 * 1 + 10 = 12 and z is 2 * 1 = 2. The y value is the normal offset of 0.5 as given,
    // so the offset is applied after the matrix and is not scaled by it.
    EXPECT_EQ(p.anchors[0].position, (std::array<float, 3>{12, 0.5f, 2}));
    EXPECT_EQ(p.anchors[1].position, (std::array<float, 3>{14, 0.5f, 4}));
    // The height is 20 * 1.5 and the half width is 3 / 2. The matrix scale of 2 enters neither of
    // them.
    EXPECT_EQ(p.anchors[0].height, 30.0f);
    EXPECT_EQ(p.anchors[0].halfWidth, 1.5f);
    // Each component is clamped to the range -1 to 1 and stored as a signed 16-bit value: -2
    // becomes -1, which is -32767 or 0x8001, and 0.5 * 32767 = 16383.5 rounds to 16384 in the
    // upper half.
    EXPECT_EQ(p.anchors[0].widthAxis, 0x8001u | (16384u << 16));
    EXPECT_EQ(p.anchors[1].normal, 0u | (32767u << 16));  // octahedral +y
    EXPECT_EQ(p.cullingAnchors[1].visibility, GrassStableVisibilityValue(6));
    ASSERT_EQ(p.clusters.size(), 3u);
    EXPECT_EQ(p.clusters[0].center, (std::array<float, 3>{13, 0, 3}));
    // The centre is moved by the matrix alone, so the radius must make room for the rest: 0.5 for
    // the normal offset, 0.8 * 2 for the scaled radius and 20 * 1.5 for the blades.
    EXPECT_FLOAT_EQ(p.clusters[0].radius, 0.5f + 0.8f * 2.0f + 30.0f);
    EXPECT_EQ(p.clusters[1].anchorCount, 1u);  // cut to the anchor count
    EXPECT_EQ(p.clusters[2].anchorCount, 0u);
    EXPECT_EQ(p.clusters[2].visibility, 1.0f);
    EXPECT_NE(p.transformVersion, 0u);

    // An infinite matrix entry would make a point cluster's bound NaN; it becomes unbounded.
    GrassWorldPlacementRequest infinite = request;
    // Infinity times the zero centre is NaN, and a NaN bound would fail each comparison in a
    // culling test. An infinite radius keeps the cluster visible instead.
    infinite.transform[0] = std::numeric_limits<float>::infinity();
    const std::vector<GrassAnchorCluster> point{{0, 1, {0, 0, 0}, 0.0f, 0.0f}};
    infinite.clusters = point;
    infinite.normalOffset = 0.0f;
    EXPECT_EQ(Checked(infinite).clusters[0].radius, std::numeric_limits<float>::infinity());

    // No anchors: every cluster is empty with visibility 1.
    request.anchors = {};
    const GrassWorldPlacement empty = Checked(request);
    for (const GrassWorldCluster& c : empty.clusters) {
        EXPECT_EQ(c.anchorCount, 0u);
        EXPECT_EQ(c.visibility, 1.0f);
    }
}

TEST(GrassWorldPlacement, VisibilityTreeShapes) {
    // The count of 1000 has no expectations of its own below; it is there to send a deeper tree
    // through the invariant checker.
    for (const std::size_t count : {1u, 17u, 1000u}) {
        std::vector<GrassAnchorCluster> clusters(count);
        // The clusters hold no anchors, so the tree is shaped by the centres alone, which lie one
        // unit apart along x.
        for (std::size_t c = 0; c < count; ++c) clusters[c] = {0, 0, {static_cast<float>(c), 0, 0}, 0.5f, 1};
        GrassWorldPlacementRequest request;
        request.clusters = clusters;
        const GrassWorldPlacement p = Checked(request);
        if (count == 1) {
            ASSERT_EQ(p.visibilityNodes.size(), 1u);
            EXPECT_EQ(p.visibilityNodes[0].clusterCount, 1u);
            EXPECT_EQ(p.visibilityNodes[0].subtreeEnd, 1u);
        }
        if (count == 17) {
            // Seventeen clusters no longer fit one leaf and split into 8 and 9, which makes a root
            // and two leaves.
            ASSERT_EQ(p.visibilityNodes.size(), 3u);
            // Nodes are stored with a parent before its children, and subtreeEnd is the index just
            // past the last node below it. The root covers nodes 0 to 2 and ends at 3, the left
            // leaf ends at 2, so a traversal can skip a subtree by jumping to that index.
            EXPECT_EQ(p.visibilityNodes[0].subtreeEnd, 3u);
            // A cluster count of 0 marks an inner node.
            EXPECT_EQ(p.visibilityNodes[0].clusterCount, 0u);
            EXPECT_EQ(p.visibilityNodes[1].clusterCount, 8u);
            EXPECT_EQ(p.visibilityNodes[1].subtreeEnd, 2u);
            EXPECT_EQ(p.visibilityNodes[2].clusterCount, 9u);
            EXPECT_EQ(p.visibilityNodes[2].subtreeEnd, 3u);
            // The centre of cluster c lies at x = c, so the left half must be clusters 0 to 7.
            // Their order within the leaf is left open.
            for (std::uint32_t k = 0; k < 8; ++k) EXPECT_LT(p.clusterOrder[k], 8u);  // the smaller half on the left
        }
    }
}

TEST(GrassWorldPlacement, MidrangeClusters) {
    // 120 anchors of one cell on one triangle: 50, 50 and 20, each in seed order.
    std::vector<GrassAnchor> anchors;
    // Seeds fall from 1000 to 881 as i rises, so the input is in reverse seed order and the
    // ascending check below passes only if the build sorts. The x values stay between 0.1 and
    // 0.22, well inside one cell of extent 10.
    for (std::uint32_t i = 0; i < 120; ++i) anchors.push_back(At(0.1f + 0.001f * i, 0, 0.2f, 1000 - i));
    // Two more on another triangle in the same cell never join them.
    anchors.push_back(At(0.5f, 0, 0.5f, 7, 0x0000000500040003ull));
    GrassWorldPlacementRequest request;
    request.anchors = anchors;
    request.midrangeCellExtent = 10.0f;
    const GrassWorldPlacement p = Checked(request);
    const GrassMidrangeClusters& m = p.midrange;
    ASSERT_EQ(m.clusters.size(), 4u);
    std::vector<std::uint32_t> sizes;
    for (const GrassMidrangeCluster& c : m.clusters) sizes.push_back(c.anchorCount);
    // The order of the clusters is not part of what this test fixes, so the sizes are sorted
    // before the comparison.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{1, 20, 50, 50}));
    EXPECT_EQ(m.largestCluster, 50u);
    // A cluster filled to exactly 50 does not yet count as large.
    EXPECT_EQ(m.largeClusterCount, 0u);
    for (std::uint32_t k = 0; k < m.clusterOrder.size(); ++k) EXPECT_EQ(m.clusterOrder[k], k);
    for (const GrassMidrangeCluster& c : m.clusters) {
        for (std::uint32_t a = c.firstAnchor + 1; a < c.firstAnchor + c.anchorCount; ++a) {
            EXPECT_LT(p.anchors[m.anchorOrder[a - 1]].seed, p.anchors[m.anchorOrder[a]].seed);
        }
        // The representative is the position of a real blade, the one with the lowest seed in the
        // cluster, and not an average.
        EXPECT_EQ(c.representative, p.anchors[m.anchorOrder[c.firstAnchor]].position);
        EXPECT_EQ(c.maxHeight, 23.0f);
    }
}

TEST(GrassWorldPlacement, AdaptiveMidrangeGroupsByRootAndInterior) {
    // Cells -1 and -4 share root -1; cells -1 and 0 do not. Inside a fully active mask a group within
    // the capacity stays one cluster; without the mask it is split by octant.
    GrassScalarMask mask;
    // A single texel of 255 makes each texture coordinate land on an active texel, so the interior
    // test cannot fail because of where the blades sit.
    mask.width = 1;
    mask.height = 1;
    mask.values = {255};
    GrassPlacementRule rule;
    rule.InputBlack = 0.0f;
    struct Case {
        const char* what;
        float secondX;
        bool withMask;
        std::size_t clusters;
    } const cases[] = {
        {"same root, interior", -3.5f, true, 1},
        {"other root, interior", 0.5f, true, 2},
        {"same root, octants differ", -3.5f, false, 2},
    };
    // With an extent of 1 the x values -0.5, -3.5 and 0.5 fall in cells -1, -4 and 0. Roots must
    // be found by rounding down: rounding toward zero would put cell -1 in root 0 and merge it
    // with cell 0.
    for (const Case& c : cases) {
        const std::vector<GrassAnchor> anchors{At(-0.5f, 0.5f, 0.5f, 3), At(c.secondX, 0.5f, 0.5f, 4)};
        GrassWorldPlacementRequest request;
        request.anchors = anchors;
        request.midrangeCellExtent = 1.0f;
        request.midrangeAdaptive = true;
        request.midrangeAdaptiveCapacity = 50;
        // Adaptive mode also runs without a mask. No group can then be proven interior, so the
        // third case falls back to the octant split.
        if (c.withMask) {
            request.interiorMask = &mask;
            request.rule = &rule;
        }
        EXPECT_EQ(Checked(request).midrange.clusters.size(), c.clusters) << c.what;
    }
}

TEST(GrassMaskInterior, TilesAndContains) {
    GrassPlacementRule rule;
    rule.InputBlack = 0.0f;
    struct Case {
        std::uint16_t width, height;
        std::uint32_t tile, tilesX, tilesY;
    } const cases[] = {{1, 1, 1, 1, 1}, {1024, 300, 2, 512, 150}, {513, 1, 2, 257, 1}};
    // One tile size serves both axes. A width of 1024 takes tiles of 2 texels and gives 512 by 150
    // tiles; a width of 513 rounds up to 257 because the last tile covers a single texel, and a
    // height of 1 still gets one tile.
    for (const Case& c : cases) {
        GrassScalarMask mask;
        mask.width = c.width;
        mask.height = c.height;
        mask.values.assign(std::size_t{c.width} * c.height, 255);
        GrassMaskInterior interior;
        interior.Build(mask, rule);
        EXPECT_TRUE(interior.valid);
        EXPECT_EQ(interior.tileSize, c.tile);
        EXPECT_EQ(interior.tilesX, c.tilesX);
        EXPECT_EQ(interior.tilesY, c.tilesY);
        EXPECT_TRUE(interior.Contains({0, 0}, {1, 1}));
    }
    // A blocked texel at the right edge: rectangles that touch its tile are not interior.
    GrassScalarMask mask;
    mask.width = 4;
    mask.height = 1;
    mask.values = {255, 255, 255, 0};
    GrassMaskInterior interior;
    interior.Build(mask, rule);
    // The four texels are tiles of their own. The range 0.1 to 0.7 covers texels 0 to 2, as 0.7 *
    // 4 = 2.8, while 0.8 * 4 = 3.2 reaches the blocked texel 3.
    EXPECT_TRUE(interior.Contains({0.1f, 0.5f}, {0.7f, 0.5f}));
    EXPECT_FALSE(interior.Contains({0.1f, 0.5f}, {0.8f, 0.5f}));
    EXPECT_FALSE(interior.Contains({0.9f, 0.5f}, {0.9f, 0.5f}));
    EXPECT_FALSE(interior.Contains({2.0f, 0.0f}, {3.0f, 1.0f}));  // clamped to the edge tile
    // Coordinates below zero are clamped to tile 0, which is fully active.
    EXPECT_TRUE(interior.Contains({-2.0f, -1.0f}, {-1.0f, 0.0f}));
    // A reversed range and a NaN both answer false. That is the cautious result, since a group
    // that is not interior is merely split further.
    EXPECT_FALSE(interior.Contains({0.5f, 0.5f}, {0.1f, 0.5f}));
    EXPECT_FALSE(interior.Contains({std::nanf(""), 0.5f}, {0.5f, 0.5f}));
}

TEST(GrassWorldPlacement, ShadowGrid) {
    // Triangle 0-1-2 with a usable mapping, triangle 3-4-5 with collinear texture coordinates.
    std::vector<GrassSourceVertex> vertices(6);
    vertices[0].position = {0, 0, 0};
    vertices[1].position = {100, 0, 0};
    vertices[2].position = {0, 0, 100};
    vertices[0].uv = {0, 0};
    vertices[1].uv = {1, 0};
    vertices[2].uv = {0, 1};
    for (std::size_t v = 3; v < 6; ++v) {
        // The corners are (200, 0, 0), (250, 0, 0) and (300, 0, 60), which gives the centroid x =
        // 250 and z = 20 expected below. The texture coordinates lie on the line u = v and
        // therefore span no area.
        vertices[v].position = {200.0f + 50.0f * static_cast<float>(v - 3), 0, static_cast<float>(v == 5) * 60.0f};
        vertices[v].uv = {0.1f * static_cast<float>(v - 3), 0.1f * static_cast<float>(v - 3)};
    }
    std::vector<GrassAnchor> anchors{At(10, 0, 10, 1), At(11, 0, 10, 2), At(210, 0, 5, 3, 0x0000000500040003ull),
                                     At(220, 0, 8, 4, 0x0000000500040003ull)};
    anchors[0].uv = {0.125f, 0.125f};  // on a cell centre: weight 0
    // This blade lies close to the first one in texture space, so its nearest grid point is the
    // same, though its weight need not be 0.
    anchors[1].uv = {0.13f, 0.12f};
    anchors[2].uv = {0.15f, 0.15f};
    anchors[3].uv = {0.05f, 0.05f};
    GrassWorldPlacementRequest request;
    request.anchors = anchors;
    request.vertices = vertices;
    request.buildShadowGrid = true;
    const GrassWorldPlacement p = Checked(request);
    ASSERT_EQ(p.shadowSurfaces.size(), 2u);
    ASSERT_EQ(p.shadowGridReferences.size(), 4u);
    EXPECT_EQ(p.shadowGridReferences[0].weight, 0.0f);
    EXPECT_EQ(p.shadowGridReferences[0].first, p.shadowGridReferences[1].first);
    // The collinear triangle has one point, at its centroid, for both references of both blades.
    const GrassShadowGridReference& r2 = p.shadowGridReferences[2];
    const GrassShadowGridReference& r3 = p.shadowGridReferences[3];
    EXPECT_EQ(r2.first, r2.second);
    EXPECT_EQ(r2.first, r3.first);
    EXPECT_EQ(r3.first, r3.second);
    const GrassShadowGridPoint& centroid = p.shadowGridPoints[r2.first];
    EXPECT_FLOAT_EQ(centroid.position[0], 250.0f);
    EXPECT_FLOAT_EQ(centroid.position[2], 20.0f);
    EXPECT_EQ(centroid.surface, 1u);
    // Every point of the first triangle lies on it.
    for (const GrassShadowGridPoint& point : p.shadowGridPoints) {
        if (point.surface != 0) continue;
        EXPECT_GE(point.position[0], -1e-3f);
        EXPECT_GE(point.position[2], -1e-3f);
        // The mapping is x = 100u and z = 100v, so the triangle is x >= 0, z >= 0 and x + z <=
        // 100. The margin of 1e-3 absorbs rounding.
        EXPECT_LE(point.position[0] + point.position[2], 100.0f + 1e-3f);
        // The normal comes from the triangle's winding: (100, 0, 0) cross (0, 0, 100) points along
        // -y, although the blades themselves have +y normals.
        EXPECT_EQ(point.normal, (std::array<float, 3>{0, -1, 0}));
    }
}

TEST(GrassWorldPlacement, TransformVersion) {
    GrassWorldPlacementRequest a;
    GrassWorldPlacementRequest b = a;
    b.midrangeAdaptiveCapacity = 200;
    // The capacity has no effect while adaptive mode is off, so it must not change the version
    // then; with the mode on it must.
    EXPECT_EQ(TransformVersion(a), TransformVersion(b));
    a.midrangeAdaptive = b.midrangeAdaptive = true;
    EXPECT_NE(TransformVersion(a), TransformVersion(b));
    GrassWorldPlacementRequest c;
    c.normalOffset = 1.0f;
    EXPECT_NE(TransformVersion(c), TransformVersion(GrassWorldPlacementRequest{}));
    EXPECT_NE(TransformVersion(c), 0u);
}

TEST(GrassWorldPlacement, FailuresAndTheirTexts) {
    std::vector<GrassSourceVertex> vertices(3);
    GrassScalarMask badMask;
    badMask.width = 2;
    // Two by two texels need four values, so three make the mask invalid.
    badMask.height = 2;
    badMask.values = {1, 2, 3};
    const GrassPlacementRule rule;
    struct Case {
        const char* text;
        bool invalidArgument;
        void (*edit)(GrassWorldPlacementRequest&, std::vector<GrassAnchor>&);
    } const cases[] = {
        {"grass shadow grid requires finite texture coordinates", false,
         [](GrassWorldPlacementRequest& r, std::vector<GrassAnchor>& a) {
             r.buildShadowGrid = true;
             a[0].uv = {std::nanf(""), 0};
         }},
        {"grass shadow grid source triangle is unavailable", false,
         [](GrassWorldPlacementRequest& r, std::vector<GrassAnchor>& a) {
             r.buildShadowGrid = true;
             a[0].surfaceReference = 0x0000000300010000ull;  // vertex 2 is fine, 3 is the count
         }},
        {"invalid Grass interior mask", true,
         [](GrassWorldPlacementRequest& r, std::vector<GrassAnchor>&) {
             r.midrangeCellExtent = 10.0f;
             r.midrangeAdaptive = true;
         }},
        {"invalid Grass adaptive cluster capacity", true,
         [](GrassWorldPlacementRequest& r, std::vector<GrassAnchor>&) {
             r.midrangeCellExtent = 10.0f;
             // The capacity is checked although this row leaves adaptive mode off; 50 is accepted
             // elsewhere, 49 is not.
             r.midrangeAdaptiveCapacity = 49;
         }},
        {"invalid Grass midrange cluster extent/count", true,
         [](GrassWorldPlacementRequest& r, std::vector<GrassAnchor>&) { r.midrangeCellExtent = -1.0f; }},
        {"invalid Grass midrange cluster extent/count", true,
         [](GrassWorldPlacementRequest& r, std::vector<GrassAnchor>&) {
             // NaN is neither below nor above zero, so a test for negative extents alone would let
             // it through.
             r.midrangeCellExtent = std::numeric_limits<float>::quiet_NaN();
         }},
        {"invalid Grass midrange root coordinate", true,
         [](GrassWorldPlacementRequest& r, std::vector<GrassAnchor>& a) {
             // 1e12 / 1e-30 = 1e42 is beyond the largest float, about 3.4e38, and beyond any
             // integer cell index. The extent itself is positive and finite, so the failure has to
             // come from the coordinate.
             r.midrangeCellExtent = 1e-30f;
             a[0].position = {1e12f, 0, 0};
         }},
    };
    for (const Case& c : cases) {
        std::vector<GrassAnchor> anchors{At(1, 0, 1, 3)};
        GrassWorldPlacementRequest request;
        request.vertices = vertices;
        request.rule = &rule;
        c.edit(request, anchors);
        // The broken mask is attached just for the row that turns adaptive mode on, so the other
        // rows cannot fail because of it.
        if (request.midrangeAdaptive) request.interiorMask = &badMask;
        // The anchors are assigned after the edit so that the request sees the changed values.
        request.anchors = anchors;
        try {
            (void)BuildGrassWorldPlacement(request);
            ADD_FAILURE() << "no error: " << c.text;
        } catch (const std::invalid_argument& error) {
            // std::invalid_argument is a logic_error and not a runtime_error, so each handler sees
            // one kind and the flag confirms which one was thrown. An exception of another type
            // leaves the loop and fails the test.
            EXPECT_TRUE(c.invalidArgument) << c.text;
            EXPECT_STREQ(error.what(), c.text);
        } catch (const std::runtime_error& error) {
            EXPECT_FALSE(c.invalidArgument) << c.text;
            EXPECT_STREQ(error.what(), c.text);
        }
    }
}

TEST(GrassWorldPlacement, LargePlacementsDoNotDependOnTheThreadCount) {
    std::vector<GrassAnchor> anchors;
    for (std::uint32_t i = 0; i < 70000; ++i) {
        // The multiplier is odd, so the seeds are distinct modulo 2^32 and no two blades tie when
        // they are ordered by seed. The blades fill a grid 300 wide and 234 rows deep.
        anchors.push_back(At(static_cast<float>(i % 300), 0, static_cast<float>(i / 300), 1 + i * 2654435761u));
    }
    const GrassPlacementSet set = BuildGrassPlacementSet(anchors, 40.0f);
    GrassWorldPlacementRequest request;
    request.anchors = set.anchors;
    request.clusters = set.clusters;
    request.midrangeCellExtent = 60.0f;
    request.identityTransform = false;
    request.transform = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GrassWorldPlacement one, sixteen;
    {
        // The override is global, so the same request is built with 1 and then 16 threads, and the
        // value goes back to 0 to keep the forced count out of later tests.
        GrassHardwareThreadOverride().store(1);
        one = Checked(request);
        GrassHardwareThreadOverride().store(16);
        sixteen = Checked(request);
        GrassHardwareThreadOverride().store(0);
    }
    ASSERT_EQ(one.anchors.size(), sixteen.anchors.size());
    // The comparison is bit for bit, which also tells 0 from -0. The size check above must come
    // first, or memcmp could read past the shorter array.
    EXPECT_EQ(std::memcmp(one.anchors.data(), sixteen.anchors.data(), one.anchors.size() * sizeof(GrassWorldAnchor)), 0);
    EXPECT_EQ(one.clusterOrder, sixteen.clusterOrder);
    EXPECT_EQ(one.midrange.anchorOrder, sixteen.midrange.anchorOrder);
}

TEST(GrassWorldPlacement, CheckerRejectsBrokenPlacements) {
    std::vector<GrassAnchor> anchors;
    for (std::uint32_t i = 0; i < 400; ++i) anchors.push_back(At(static_cast<float>(i % 20), 0, static_cast<float>(i / 20), 1 + i * 40503u));
    const GrassPlacementSet set = BuildGrassPlacementSet(anchors, 2.0f);
    GrassWorldPlacementRequest request;
    request.anchors = set.anchors;
    request.clusters = set.clusters;
    request.midrangeCellExtent = 5.0f;
    const GrassWorldPlacement good = Checked(request);
    // The edits below need a root with more beneath it than one node: setting the root's end to 2
    // leaves just node 1 inside and pushes the second child out.
    ASSERT_GT(good.visibilityNodes.size(), 3u);
    struct Case {
        const char* what;
        void (*edit)(GrassWorldPlacement&);
    } const cases[] = {
        {"short culling list", [](GrassWorldPlacement& p) { p.cullingAnchors.pop_back(); }},
        {"cluster past the end", [](GrassWorldPlacement& p) { p.clusters.back().anchorCount += 1; }},
        {"repeated cluster order", [](GrassWorldPlacement& p) { p.clusterOrder[1] = p.clusterOrder[0]; }},
        {"subtree end too far", [](GrassWorldPlacement& p) { p.visibilityNodes[1].subtreeEnd += 100; }},
        {"child outside the subtree", [](GrassWorldPlacement& p) { p.visibilityNodes[0].subtreeEnd = 2; }},
        {"leaf outside the order", [](GrassWorldPlacement& p) { p.visibilityNodes.back().firstCluster += 1000; }},
        {"visibility out of order", [](GrassWorldPlacement& p) {
             for (GrassWorldCluster& c : p.clusters) {
                 // A cluster with a single anchor cannot be out of order, so the first one with at
                 // least two is used. Swapping its first and last entries breaks the visibility
                 // order and nothing else.
                 if (c.anchorCount > 1) {
                     std::swap(p.cullingAnchors[c.firstAnchor], p.cullingAnchors[c.firstAnchor + c.anchorCount - 1]);
                     return;
                 }
             }
         }},
        {"midrange anchor in another cluster", [](GrassWorldPlacement& p) { p.midrange.anchorClusters[0] += 1; }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so one edit cannot hide behind another.
        GrassWorldPlacement broken = good;
        c.edit(broken);
        std::string message;
        EXPECT_FALSE(CheckGrassWorldPlacement(broken, &message)) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
    }
}

}  // namespace
