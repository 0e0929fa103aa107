/*
 * Feeds small meshes to PicaPbrSeamCache::Resolve and checks the packed seam buffer, status text,
 * counts and revision that come back. Mesh builders supply vertices and indices, the fixture wraps
 * them in a Geometry, and Decode unpacks the result for comparison. Corners are numbered 3 *
 * triangle + corner, and edge e of a triangle runs from corner (e + 1) % 3 to corner (e + 2) % 3,
 * so it lies opposite corner e. The later tests cover reuse: the key decides whether geometry is
 * built again, and results arrive through a reference that later calls overwrite.
 */
#include "fast/pica/pica_pbr_seam_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pica_vertex_fixture.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace pica_vertex_fixture;

using Float3 = std::array<float, 3>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The seam buffer read back the way the fragment programs read it.
struct DecodedTriangle {
    // Stored as three pairs across the first two words of the record; the two elements left over
    // must be 0.
    std::array<std::array<float, 2>, 3> uv;
    std::array<Float3, 3> position;
    // Sits in the fourth element of the corner's position word as an ordinary float value, unlike
    // the integers below, which are stored as raw bits.
    std::array<float, 3> fanCount;
    // One entry per edge: 0 for no seam, otherwise 3 * triangle + edge + 1 of the edge on the
    // other side. The added 1 keeps edge 0 of triangle 0 apart from "no seam".
    std::array<std::uint32_t, 3> neighbours;
    // Offsets in single elements, not four-element words, counted from the first element after the
    // triangle records. A start of 0 is also what a corner without a fan holds, so the fan count
    // has to be looked at first.
    std::array<std::uint32_t, 3> fanStarts;
};

struct Decoded {
    std::vector<DecodedTriangle> triangles;
    std::vector<std::uint32_t> fanWords;  // every element after the triangle records, padding included
};

// Reinterprets the bits instead of converting the value. An integer such as 43 stored this way is
// a tiny denormal when seen as a float, and a numeric conversion would turn it into 0.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Reads seven four-element words per triangle, then flattens what follows into single integers.
// With 16 triangles the records fill words 0 to 111 and the fan list starts at word 112.
Decoded Decode(const PicaPbrSeamResolution& resolution) {
    Decoded out;
    const auto& w = resolution.words;
    const std::size_t records = 7 * std::size_t{resolution.triangleCount};
    EXPECT_LE(records, w.size());
    // EXPECT_LE records the failure but lets the function go on, so this return is what keeps the
    // loop below from reading past the words.
    if (records > w.size()) return out;
    for (std::size_t t = 0; t < resolution.triangleCount; ++t) {
        const auto* r = w.data() + 7 * t;
        DecodedTriangle d;
        d.uv = {{{r[0][0], r[0][1]}, {r[0][2], r[0][3]}, {r[1][0], r[1][1]}}};
        EXPECT_EQ(r[1][2], 0.0f);
        EXPECT_EQ(r[1][3], 0.0f);
        for (int c = 0; c < 3; ++c) {
            d.position[c] = {r[2 + c][0], r[2 + c][1], r[2 + c][2]};
            d.fanCount[c] = r[2 + c][3];
            d.neighbours[c] = Bits(r[5][c]);
            d.fanStarts[c] = Bits(r[6][c]);
        }
        EXPECT_EQ(Bits(r[5][3]), 0u);
        EXPECT_EQ(Bits(r[6][3]), 0u);
        out.triangles.push_back(d);
    }
    for (std::size_t i = records; i < w.size(); ++i) {
        for (const float element : w[i]) out.fanWords.push_back(Bits(element));
    }
    return out;
}

// Gives the corner codes of one corner's fan in buffer order. A range that runs past the fan list
// is reported and yields an empty fan, so a bad start or count fails the test instead of reading
// outside the vector. The triangle and corner numbers themselves are not checked.
std::vector<std::uint32_t> Fan(const Decoded& decoded, std::uint32_t triangle, std::uint32_t corner) {
    const DecodedTriangle& t = decoded.triangles[triangle];
    const auto count = static_cast<std::uint32_t>(t.fanCount[corner]);
    EXPECT_LE(t.fanStarts[corner] + count, decoded.fanWords.size());
    if (t.fanStarts[corner] + count > decoded.fanWords.size()) return {};
    return {decoded.fanWords.begin() + t.fanStarts[corner], decoded.fanWords.begin() + t.fanStarts[corner] + count};
}

// Holds one cache with the layout, uniforms and booleans of a rigid draw that resolves
// successfully. Tests change the uniforms or booleans between calls to see which changes the cache
// reacts to.
class PicaPbrSeamCacheTest : public ::testing::Test {
protected:
    // Repeated calls return the same object, so a reference taken from the first call shows the
    // result of the latest one; tests that compare before and after copy the words and the
    // revision. The default key stays 1, which means a test that passes a different mesh has to
    // pass a different key as well, or 0 to force a build.
    const PicaPbrSeamResolution& Resolve(const Mesh& mesh, std::uint32_t texcoordIndex = 0, bool strip = false,
                                         std::uint64_t key = 1) {
        // Kept in a member, so the geometry behind the view outlives this call and lasts until the
        // next one replaces it.
        geometry_ = std::make_unique<Geometry>(mesh.vertices, mesh.indices);
        return cache.Resolve(geometry_->view, layout, booleans, uniforms.bytes, texcoordIndex, strip, key);
    }

    PicaPbrSeamCache cache;
    PicaVertexShaderHookLayout layout = Layout();
    Uniforms uniforms;
    std::uint32_t booleans = kRigidBooleans;
    std::unique_ptr<Geometry> geometry_;
};

// [-1, 1]^3, four vertices per face wound outwards. The four side faces unwrap into one band (u from
// 0 to 4, so only the left-to-front edge jumps) unless every face gets its own island.
Mesh Cube(bool averagedNormals, bool band) {
    const Float3 faces[6][4] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},        // front
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},        // right
        {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},    // back
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},    // left
        {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},        // top
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},    // bottom
    };
    // In the order of the faces above. Neighbouring faces differ by a right angle, which makes the
    // edges between them hard when these normals are used.
    const Float3 faceNormals[6] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Mesh mesh;
    for (int f = 0; f < 6; ++f) {
        // In the band, side face f covers u from f to f + 1, so right starts at 1 where front
        // ends; left ends at 4 while front starts at 0. Top and bottom sit far away at 40 and 50.
        // Without the band the faces start at 0, 3, 6 and so on, which leaves a gap of 2 between
        // islands.
        const float island = band ? (f < 4 ? static_cast<float>(f) : 10.0f * static_cast<float>(f)) : 3.0f * f;
        for (int c = 0; c < 4; ++c) {
            Vertex v;
            const Float3& p = faces[f][c];
            v.position = {p[0], p[1], p[2], 1};
            const float s = 1.0f / std::sqrt(3.0f);
            // The averaged normal depends on the position alone, so the three vertices that meet
            // at a cube corner get the same one and the edges there count as smooth.
            v.normal = averagedNormals ? Float4{p[0] * s, p[1] * s, p[2] * s, 0}
                                       : Float4{faceNormals[f][0], faceNormals[f][1], faceNormals[f][2], 0};
            v.texcoord = {island + corners[c][0], corners[c][1], 0, 1};
            mesh.vertices.push_back(v);
        }
        const auto base = static_cast<std::uint16_t>(4 * f);
        // Both triangles of a face use the diagonal from vertex 0 to vertex 2 with shared
        // vertices, so the coordinates are continuous across it and it cannot become a seam.
        for (const std::uint16_t i : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(static_cast<std::uint16_t>(base + i));
    }
    return mesh;
}

// An open cylinder of eight segments whose texture wraps once: column 8 repeats column 0's positions
// with u = 1. The other coordinate input wraps continuously (column 8 equal to column 0).
// Vertex 2j is the bottom of column j, 2j + 1 its top.
Mesh CylinderVertices() {
    Mesh mesh;
    for (int j = 0; j <= 8; ++j) {
        // The remainder gives column 8 the very same angle as column 0. Computing the sine of a
        // full turn instead would leave a small rounding error, and the two columns would no
        // longer have equal positions.
        const double angle = 2.0 * 3.14159265358979 * (j % 8) / 8.0;
        const auto x = static_cast<float>(std::cos(angle));
        const auto z = static_cast<float>(std::sin(angle));
        for (float y : {0.0f, 1.0f}) {
            Vertex v;
            v.position = {x, y, z, 1};
            v.normal = {x, 0, z, 0};
            v.texcoord = {static_cast<float>(j) / 8.0f, y, 0, 1};
            v.otherTexcoord = {static_cast<float>(j % 8) / 8.0f, y, 0, 1};
            mesh.vertices.push_back(v);
        }
    }
    return mesh;
}

// Quad j as the triangles (bottom j, bottom j + 1, top j + 1) and (bottom j, top j + 1, top j).
Mesh Cylinder() {
    Mesh mesh = CylinderVertices();
    for (std::uint16_t j = 0; j < 8; ++j) {
        const auto b = static_cast<std::uint16_t>(2 * j);
        // Within a quad, 0 and 1 are the bottom and top of column j, 2 and 3 those of column j +
        // 1. Quad 7 uses vertices 14 to 17 and does not return to vertices 0 and 1, so positions
        // are the only link between the two ends.
        for (const std::uint16_t i : {0, 2, 3, 0, 3, 1}) mesh.indices.push_back(static_cast<std::uint16_t>(b + i));
    }
    return mesh;
}

// Exact comparison is enough here, because the cube's vertices are copied from the same literal
// values of -1 and 1.
bool SamePosition(const Vertex& a, const Vertex& b) {
    return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}

// The coordinates jump at the cube's edges here too, yet hard edges are no seams, and the face
// diagonals are continuous. With nothing to soften, the triangle count is reported as 0 rather
// than 12.
TEST_F(PicaPbrSeamCacheTest, AFlatShadedCubeHasOnlyHardEdges) {
    const PicaPbrSeamResolution& resolution = Resolve(Cube(false, false));
    EXPECT_EQ(resolution.status, "No continuous UV seams in this native geometry");
    EXPECT_TRUE(resolution.words.empty());
    EXPECT_EQ(resolution.triangleCount, 0u);
    EXPECT_EQ(resolution.seamEdges, 0u);
}

TEST_F(PicaPbrSeamCacheTest, ASmoothCubeHasSeamsExactlyWhereTheCoordinatesJump) {
    const Mesh mesh = Cube(true, true);
    const PicaPbrSeamResolution& resolution = Resolve(mesh);
    ASSERT_EQ(resolution.status, "UV seams ready");
    EXPECT_EQ(resolution.triangleCount, 12u);
    // Four edges round the top, four round the bottom and one in the band. A seam counts once,
    // although the triangles on both of its sides name each other.
    EXPECT_EQ(resolution.seamEdges, 9u);  // top and bottom all round, and the band's one jump
    const Decoded decoded = Decode(resolution);
    ASSERT_EQ(decoded.triangles.size(), 12u);

    const auto corner = [&](std::uint32_t code) -> const Vertex& {
        return mesh.vertices[mesh.indices[code]];  // a list: corner code = index position
    };
    for (std::uint32_t t = 0; t < 12; ++t) {
        for (std::uint32_t e = 0; e < 3; ++e) {
            // The expected neighbours are found by searching the mesh itself, independent of the
            // cache. For edge 0 the run is from corner 1 to corner 2, for edge 2 from corner 0 to
            // corner 1.
            const Vertex& start = corner(3 * t + (e + 1) % 3);
            const Vertex& end = corner(3 * t + (e + 2) % 3);
            // The one other triangle edge that runs between the same points the other way.
            std::uint32_t across = 0;
            bool jump = false;
            for (std::uint32_t u = 0; u < 12; ++u) {
                for (std::uint32_t f = 0; f < 3 && u != t; ++f) {
                    const Vertex& otherStart = corner(3 * u + (f + 1) % 3);
                    const Vertex& otherEnd = corner(3 * u + (f + 2) % 3);
                    if (SamePosition(start, otherEnd) && SamePosition(end, otherStart)) {
                        across = 3 * u + f + 1;
                        // The matching edge runs the other way, so this start meets the other end.
                        // A difference at one of the two points is enough to make a jump.
                        jump = start.texcoord != otherEnd.texcoord || end.texcoord != otherStart.texcoord;
                    }
                }
            }
            // The cube is closed, so an edge without a partner would mean that the mesh or the
            // search is wrong.
            ASSERT_NE(across, 0u);
            // Continuous edges, the face diagonals among them, must hold 0 even though they do
            // have a triangle on the other side.
            EXPECT_EQ(decoded.triangles[t].neighbours[e], jump ? across : 0u) << t << " edge " << e;

            if (!jump) continue;
            // Every corner at a seam point is in its fan: all edges of the cube are smooth.
            for (const std::uint32_t c : {(e + 1) % 3, (e + 2) % 3}) {
                std::vector<std::uint32_t> expected;
                // Walking the codes upwards also fixes the expected order: a fan lists its corners
                // in ascending code.
                for (std::uint32_t code = 0; code < 36; ++code) {
                    if (SamePosition(corner(code), corner(3 * t + c))) expected.push_back(code);
                }
                EXPECT_EQ(Fan(decoded, t, c), expected) << t << " corner " << c;
            }
        }
    }
}

TEST_F(PicaPbrSeamCacheTest, AWrappedCylinderPacksTheSeamColumnIntoTheBuffer) {
    // An identity rotation with a translation of 10, 20 and 30, which shows that the buffer holds
    // positions after the transform and not the raw vertex input.
    uniforms.Rows(kView, {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30});
    const Mesh mesh = Cylinder();
    const PicaPbrSeamResolution& resolution = Resolve(mesh, 1);  // coordinate 1 doubles u and v
    ASSERT_EQ(resolution.status, "UV seams ready");
    EXPECT_EQ(resolution.triangleCount, 16u);
    EXPECT_EQ(resolution.seamEdges, 1u);
    // 7 words per triangle, then the fan list of two fans of three corners in two words.
    ASSERT_EQ(resolution.words.size(), 16u * 7 + 2);
    const Decoded decoded = Decode(resolution);

    for (std::uint32_t t = 0; t < 16; ++t) {
        const DecodedTriangle& d = decoded.triangles[t];
        for (std::uint32_t c = 0; c < 3; ++c) {
            const Vertex& v = mesh.vertices[mesh.indices[3 * t + c]];
            EXPECT_EQ(d.position[c], (Float3{v.position[0] + 10, v.position[1] + 20, v.position[2] + 30}));
            EXPECT_EQ(d.uv[c][0], 2 * v.texcoord[0]);
            EXPECT_EQ(d.uv[c][1], 2 * v.texcoord[1]);
        }
        // Only triangle 1 (left side of quad 0) and triangle 14 (right side of quad 7) touch the seam.
        const std::array<std::uint32_t, 3> neighbours = t == 1 ? std::array<std::uint32_t, 3>{0, 14 * 3 + 0 + 1, 0}
                                                        : t == 14 ? std::array<std::uint32_t, 3>{1 * 3 + 1 + 1, 0, 0}
                                                                  : std::array<std::uint32_t, 3>{};
        // The seam joins edge 1 of triangle 1 (top 0 to bottom 0) to edge 0 of triangle 14 (bottom
        // 8 to top 8). Triangle 1 therefore stores 14 * 3 + 0 + 1 = 43, and triangle 14 stores 1 *
        // 3 + 1 + 1 = 5.
        EXPECT_EQ(d.neighbours, neighbours) << t;
        if (t != 1 && t != 14) {
            EXPECT_EQ(d.fanCount, (std::array<float, 3>{})) << t;
        }
    }
    // Triangle 1's edge 1 runs from its corner 2 (top of column 0) to corner 0 (bottom): the top's fan
    // comes first. Each fan holds the corners of both sides.
    EXPECT_EQ(decoded.fanWords, (std::vector<std::uint32_t>{5, 44, 46, 0, 3, 43, 0, 0}));
    EXPECT_EQ(decoded.triangles[1].fanStarts, (std::array<std::uint32_t, 3>{3, 0, 0}));
    EXPECT_EQ(decoded.triangles[1].fanCount, (std::array<float, 3>{3, 0, 3}));
    // Triangle 14 points at the same two fans as triangle 1, bottom at 3 and top at 0, so a fan is
    // stored once and shared by the corners on both sides.
    EXPECT_EQ(decoded.triangles[14].fanStarts, (std::array<std::uint32_t, 3>{0, 3, 0}));
    EXPECT_EQ(decoded.triangles[14].fanCount, (std::array<float, 3>{0, 3, 3}));
}

TEST_F(PicaPbrSeamCacheTest, AStripSwapsTheFirstTwoCornersOfEveryOddTriangle) {
    // The cylinder as one strip: bottom 0, top 0, bottom 1, top 1, ... bottom 8, top 8.
    Mesh mesh = CylinderVertices();
    // Eighteen indices in a strip make 18 - 2 = 16 triangles, as many as the list version has.
    for (std::uint16_t i = 0; i < 18; ++i) mesh.indices.push_back(i);
    const PicaPbrSeamResolution& resolution = Resolve(mesh, 0, true);
    ASSERT_EQ(resolution.status, "UV seams ready");
    ASSERT_EQ(resolution.triangleCount, 16u);
    EXPECT_EQ(resolution.seamEdges, 1u);
    const Decoded decoded = Decode(resolution);
    for (std::uint32_t t = 0; t < 16; ++t) {
        // Triangle 0 takes vertices 0, 1, 2 and triangle 1 takes 2, 1, 3. The expected corner
        // numbers follow this swapped order, so corner codes of a strip are not index positions as
        // they are in a list.
        const std::uint32_t order[3] = {t % 2 ? t + 1 : t, t % 2 ? t : t + 1, t + 2};
        for (std::uint32_t c = 0; c < 3; ++c) {
            const Vertex& v = mesh.vertices[order[c]];
            EXPECT_EQ(decoded.triangles[t].uv[c][0], v.texcoord[0]) << t << " corner " << c;
            EXPECT_EQ(decoded.triangles[t].uv[c][1], v.texcoord[1]) << t << " corner " << c;
        }
    }
    // Column 0 joins the first triangle (bottom 0, top 0, bottom 1), edge 2 from bottom 0 to top 0, and
    // the last (bottom 8, top 7, top 8 once swapped), edge 1 from top 8 to bottom 8. Without the swap
    // neighbouring triangles would run their shared edges the same way and pair with nothing.
    EXPECT_EQ(decoded.triangles[0].neighbours, (std::array<std::uint32_t, 3>{0, 0, 15 * 3 + 1 + 1}));
    EXPECT_EQ(decoded.triangles[15].neighbours, (std::array<std::uint32_t, 3>{0, 0 * 3 + 2 + 1, 0}));
}

// Triangles with vertices of their own: only positions join them.
struct SoupTriangle {
    std::array<Float3, 3> p;
    std::array<std::array<float, 2>, 3> uv;
    // Facing +z suits triangles in the xy plane. The values are passed on as given, without
    // normalising, which lets a case supply a normal of almost no length.
    Float3 normal{0, 0, 1};
};

Mesh Soup(const std::vector<SoupTriangle>& triangles) {
    Mesh mesh;
    for (const SoupTriangle& t : triangles) {
        for (int c = 0; c < 3; ++c) {
            Vertex v;
            v.position = {t.p[c][0], t.p[c][1], t.p[c][2], 1};
            v.normal = {t.normal[0], t.normal[1], t.normal[2], 0};
            v.texcoord = {t.uv[c][0], t.uv[c][1], 0, 1};
            // Taken before the vertex is appended, so the index list counts 0, 1, 2 and so on, and
            // a corner code equals its vertex number.
            mesh.indices.push_back(static_cast<std::uint16_t>(mesh.vertices.size()));
            mesh.vertices.push_back(v);
        }
    }
    return mesh;
}

// Starts from one pair that does form a seam and spoils one condition at a time, so a case that
// expects 0 points at the condition it breaks.
TEST_F(PicaPbrSeamCacheTest, OnlyTwoSmoothOppositelyWoundUnfoldedTrianglesMakeASeam) {
    const Float3 a{0, 0, 0}, b{1, 0, 0}, c{0.5f, 1, 0}, below{0.5f, -1, 0};
    // At a the coordinates are (0, 0) in the first triangle and (2, 0) here; at b they are (1, 0)
    // and (3, 0). Both ends jump.
    const SoupTriangle first{{a, b, c}, {{{0, 0}, {1, 0}, {0.5f, 1}}}};
    // Across the edge from b to a, on an island of its own.
    const SoupTriangle across{{b, a, below}, {{{3, 0}, {2, 0}, {2.5f, -1}}}};
    // Takes the triangle by value, so a change made for one case does not carry over into the
    // next.
    const auto with = [&](SoupTriangle t, auto change) {
        change(t);
        return t;
    };
    struct Case {
        const char* name;
        std::vector<SoupTriangle> triangles;
        std::uint32_t seams;
    };
    // The two tilted normals bracket the smoothness limit: an x of 0.001 is about 0.06 degrees off
    // and still smooth, 0.1 is about 5.7 degrees off and already hard. The folded case puts the
    // second triangle on the same three points as the first with opposite winding, and the
    // degenerate one places its third point on the shared edge, leaving no area.
    const Case cases[] = {
        {"opposite", {first, across}, 1},
        {"nearly parallel normals", {first, with(across, [](auto& t) { t.normal = {0.001f, 0, 1}; })}, 1},
        {"wound alike", {first, with(across, [&](auto& t) { t.p = {a, b, Float3{0.5f, 0, 1}}; })}, 0},
        {"three on one edge", {first, across, with(across, [](auto& t) { t.p[2] = {0.5f, 0, -1}; })}, 0},
        {"folded", {first, with(across, [&](auto& t) { t.p = {b, a, c}; })}, 0},
        {"hard", {first, with(across, [](auto& t) { t.normal = {0.1f, 0, 1}; })}, 0},
        {"no normal", {first, with(across, [](auto& t) { t.normal = {0, 0, 1e-11f}; })}, 0},
        {"degenerate", {first, with(across, [](auto& t) { t.p[2] = {0.5f, 0, 0}; })}, 0},
    };
    for (const Case& test : cases) {
        // The cases share key 1, so a cache carried over from the previous case could answer with
        // that case's geometry.
        PicaPbrSeamCache fresh;
        Geometry geometry(Soup(test.triangles).vertices, Soup(test.triangles).indices);
        const PicaPbrSeamResolution& resolution =
            fresh.Resolve(geometry.view, layout, booleans, uniforms.bytes, 0, false, 1);
        EXPECT_EQ(resolution.seamEdges, test.seams) << test.name;
        EXPECT_EQ(resolution.status, test.seams ? "UV seams ready" : "No continuous UV seams in this native geometry")
            << test.name;
        if (test.seams == 0) {
            EXPECT_TRUE(resolution.words.empty()) << test.name;
        }
    }
}

TEST_F(PicaPbrSeamCacheTest, ContinuousEdgesMergeCornersIntoFansWithoutASeam) {
    // Three triangles round a centre; the first two share the centre and the point above it with the
    // same coordinates, the third takes the point on the left with other coordinates.
    const Float3 centre{0, 0, 0}, right{1, 0, 0}, up{0, 1, 0}, left{-1, 0, 0}, down{0, -1, 0};
    // Derives the coordinates from the position, so equal shifts agree at shared points. A shift
    // of 5 moves the third triangle onto another island.
    const auto uv = [](const Float3& p, float shift) { return std::array<float, 2>{p[0] + shift, p[1]}; };
    const SoupTriangle t0{{centre, right, up}, {uv(centre, 0), uv(right, 0), uv(up, 0)}};
    const SoupTriangle t1{{centre, up, left}, {uv(centre, 0), uv(up, 0), uv(left, 0)}};
    const SoupTriangle t2{{centre, left, down}, {uv(centre, 5), uv(left, 5), uv(down, 5)}};

    EXPECT_EQ(Resolve(Soup({t0, t1})).status, "No continuous UV seams in this native geometry");

    // Key 2 because the mesh differs from the one resolved under key 1 just above.
    const PicaPbrSeamResolution& resolution = Resolve(Soup({t0, t1, t2}), 0, false, 2);
    ASSERT_EQ(resolution.status, "UV seams ready");
    EXPECT_EQ(resolution.seamEdges, 1u);
    const Decoded decoded = Decode(resolution);
    // The seam runs between centre and left. It is edge 1 of triangle 1 and edge 2 of triangle 2,
    // which gives the codes 9 and 5.
    EXPECT_EQ(decoded.triangles[1].neighbours, (std::array<std::uint32_t, 3>{0, 2 * 3 + 2 + 1, 0}));
    EXPECT_EQ(decoded.triangles[2].neighbours, (std::array<std::uint32_t, 3>{0, 0, 1 * 3 + 1 + 1}));
    // The centre's fan reaches the first triangle only through the continuous edge.
    EXPECT_EQ(Fan(decoded, 2, 0), (std::vector<std::uint32_t>{0, 3, 6}));
    EXPECT_EQ(Fan(decoded, 1, 0), (std::vector<std::uint32_t>{0, 3, 6}));
    EXPECT_EQ(Fan(decoded, 2, 1), (std::vector<std::uint32_t>{5, 7}));
    // Triangle 0 has no seam edge and so gets no fan of its own, although its centre corner, code
    // 0, is listed in the fan its neighbours use.
    EXPECT_EQ(decoded.triangles[0].fanCount, (std::array<float, 3>{}));
    // The fan at the left point comes first, since edge 1 of triangle 1 starts there. Five codes
    // need two words, so three zeros of padding follow.
    EXPECT_EQ(decoded.fanWords, (std::vector<std::uint32_t>{5, 7, 0, 3, 6, 0, 0, 0}));
}

TEST_F(PicaPbrSeamCacheTest, RevisionFollowsOnlyTheUniformsThePoseReads) {
    const Mesh mesh = Cylinder();
    const PicaPbrSeamResolution& resolution = Resolve(mesh);
    ASSERT_EQ(resolution.status, "UV seams ready");
    // Copied, since the calls below overwrite the object that the reference names.
    const std::uint64_t revision = resolution.revision;
    const std::vector<Float4> words = resolution.words;

    EXPECT_EQ(Resolve(mesh).revision, revision);
    uniforms.Set(kIgnoredRegister, {9, 9, 9, 9});
    uniforms.Set(kUnusedRegister, {9, 9, 9, 9});
    EXPECT_EQ(Resolve(mesh).revision, revision);
    EXPECT_EQ(resolution.words, words);

    uniforms.Rows(kModel, {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(Resolve(mesh).revision, revision + 1);
    ASSERT_EQ(resolution.words.size(), words.size());
    // Word 2 of a record is the position of corner 0, so the model's shift of 0.5 shows up in its
    // x, while coordinate word 0 stays as it was.
    EXPECT_EQ(resolution.words[2][0], words[2][0] + 0.5f);
    EXPECT_EQ(resolution.words[0], words[0]);
    const std::vector<Float4> moved = resolution.words;

    // The same input through another matrix: only the coordinate words change.
    EXPECT_EQ(Resolve(mesh, 1).revision, revision + 2);
    ASSERT_EQ(resolution.status, "UV seams ready");
    ASSERT_EQ(resolution.words.size(), moved.size());
    for (std::size_t i = 0; i < moved.size(); ++i) {
        // The 16 records take the first 112 words, and words 0 and 1 of a record hold coordinates.
        // Positions, neighbours and the fan list have to stay equal.
        const bool coordinates = i < 7 * 16 && i % 7 <= 1;
        if (!coordinates) {
            EXPECT_EQ(resolution.words[i], moved[i]) << i;
        } else if (i % 7 == 0) {
            EXPECT_EQ(resolution.words[i], (Float4{2 * moved[i][0], 2 * moved[i][1], 2 * moved[i][2], 2 * moved[i][3]}));
        } else {
            EXPECT_EQ(resolution.words[i], (Float4{2 * moved[i][0], 2 * moved[i][1], 0, 0}));
        }
    }

    // Another input register rebuilds: that coordinate wraps without a jump.
    EXPECT_EQ(Resolve(mesh, 2).status, "No continuous UV seams in this native geometry");
    EXPECT_TRUE(resolution.words.empty());
    EXPECT_EQ(Resolve(mesh, 0).status, "UV seams ready");
    // The seamless result and the return to coordinate 0 raise the revision by one between them,
    // from revision + 2 to revision + 3.
    EXPECT_EQ(resolution.revision, revision + 3);
    EXPECT_EQ(resolution.words, moved);
}

TEST_F(PicaPbrSeamCacheTest, ASkinnedMeshFollowsItsPalette) {
    // Fills 18 bones of three rows with identity matrices, so the skinned cylinder starts out
    // finite and in its unskinned place.
    for (std::uint32_t bone = 0; bone < 18; ++bone) {
        uniforms.Rows(kBoneBase + 3 * bone, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    }
    const Mesh mesh = Cylinder();
    booleans = kSkinnedBooleans;
    const PicaPbrSeamResolution& resolution = Resolve(mesh);
    ASSERT_EQ(resolution.status, "UV seams ready");
    const std::uint64_t revision = resolution.revision;
    uniforms.Set(kIgnoredRegister, {9, 9, 9, 9});
    EXPECT_EQ(Resolve(mesh).revision, revision);
    uniforms.Set(kUnusedRegister, {9, 9, 9, 9});  // a bone no vertex uses still belongs to the palette
    EXPECT_EQ(Resolve(mesh).revision, revision + 1);
    // Puts a translation of 4 in x into the first row of the first bone, which the last check
    // finds in the position of vertex 0.
    uniforms.Set(kBoneBase, {1, 0, 0, 4});
    EXPECT_EQ(Resolve(mesh).revision, revision + 2);
    const Decoded decoded = Decode(resolution);
    EXPECT_EQ(decoded.triangles[0].position[0][0], mesh.vertices[0].position[0] + 4);
}

// Key 0 turns reuse off: the revision rises even though mesh, uniforms and coordinate are the same
// as in the call before.
TEST_F(PicaPbrSeamCacheTest, WithoutAKeyEveryCallRebuilds) {
    const Mesh mesh = Cylinder();
    const std::uint64_t revision = Resolve(mesh, 0, false, 0).revision;
    EXPECT_EQ(Resolve(mesh, 0, false, 0).revision, revision + 1);
    EXPECT_EQ(Resolve(mesh, 0, false, 0).status, "UV seams ready");
}

TEST_F(PicaPbrSeamCacheTest, EveryFailureEmptiesTheWordsWithItsOwnText) {
    using Change = std::function<void(Mesh&, PicaVertexShaderHookLayout&, Uniforms&, std::uint32_t&, std::uint32_t&)>;
    // The change edits the inputs before a Geometry is made from the mesh; the geometry function
    // then edits the finished view, attributes, bindings or streams, for faults a mesh cannot
    // express.
    struct Case {
        const char* name;
        Change change;
        std::function<void(Geometry&)> geometry;
        const char* status;
    };
    const char* affine = "UV seam softening requires typed affine texture coordinates";
    const char* pose = "UV seam softening requires valid native transform/skinning data";
    const char* incomplete = "UV seam geometry inputs are incomplete";
    const char* posing = "UV seam pose evaluation failed";
    // Generic in its arguments, so it serves both as a change with five parameters and as a
    // geometry edit with one.
    const auto none = [](auto&...) {};
    const Case cases[] = {
        {"coordinate 3", [](auto&, auto&, auto&, auto&, auto& index) { index = 3; }, none, affine},
        {"coordinate absent",
         [](auto&, auto& l, auto&, auto&, auto&) { l.texture_coordinates[0] = PicaVertexTextureCoordinateLayout::Absent(); },
         none, affine},
        {"coordinate boolean off", [](auto&, auto&, auto&, auto& b, auto&) { b &= ~(1u << kCoordinateEnable); }, none, affine},
        {"other mapping mode", [](auto&, auto&, auto& u, auto&, auto&) { u.Set(kModeSelector, {2, 0, 0, 0}); }, none, affine},
        {"NaN view row", [](auto&, auto&, auto& u, auto&, auto&) { u.Set(kView + 1, {0, kNaN, 0, 0}); }, none, pose},
        {"skinned without a position scale",
         [](auto&, auto& l, auto&, auto& b, auto&) {
             l.surface.bytes[19] = 255;
             b = kSkinnedBooleans;
         },
         none, pose},
        {"two indices", [](auto& m, auto&, auto&, auto&, auto&) { m.indices.resize(2); }, none, incomplete},
        {"index past the vertices", [](auto& m, auto&, auto&, auto&, auto&) { m.indices[4] = 18; }, none, incomplete},
        {"index list past the bytes", none, [](Geometry& g) { g.view.count += 1; }, incomplete},
        {"index offset past the bytes", none, [](Geometry& g) { g.view.indexOffset = ~std::uint64_t{0} - 1; }, incomplete},
        {"negative base vertex", none, [](Geometry& g) { g.view.baseVertex = -1; }, incomplete},
        {"base vertex past the vertices", none, [](Geometry& g) { g.view.baseVertex = 1; }, incomplete},
        {"NaN normal", [](auto& m, auto&, auto&, auto&, auto&) { m.vertices[3].normal[1] = kNaN; }, none, incomplete},
        {"no normal input", none, [](Geometry& g) { g.attributes[kNormalInput].input_register = 12; }, incomplete},
        {"buffer below the base", none, [](Geometry& g) { g.streams[0].address = Geometry::kBase - 16; }, incomplete},
        {"buffer shorter than its vertices", none, [](Geometry& g) { g.streams[0].size = 96 * 10; }, incomplete},
        {"huge unindexed count", none,
         [](Geometry& g) {
             g.bindings[0].rate = 1;
             g.view.indexed = false;
             g.view.count = 0xFFFFFFFFu;
         },
         incomplete},
        {"skinned without bone indices",
         [](auto&, auto&, auto&, auto& b, auto&) { b = kSkinnedBooleans; },
         [](Geometry& g) { g.attributes[kBoneIndexInput].input_register = 12; }, incomplete},
        {"bone beyond the palette",
         [](auto& m, auto&, auto&, auto& b, auto&) {
             b = kSkinnedBooleans;
             // The attribute data is present and readable here; the bone number fails when
             // positions are worked out, hence the text about pose evaluation and not the one
             // about incomplete inputs.
             m.vertices[5].boneIndices = {96, 0, 0, 0};
         },
         none, posing},
        {"NaN bone row",
         [](auto&, auto&, auto& u, auto& b, auto&) {
             b = kSkinnedBooleans;
             // A NaN in the palette is reported as a failed evaluation, whereas a NaN in the view
             // rows above is rejected as invalid transform data.
             u.Set(kBoneBase + 2, {kNaN, 0, 0, 0});
         },
         none, posing},
        {"coordinate overflowing its transform",
         [](auto& m, auto&, auto&, auto&, auto& index) {
             // Finite as an input, but coordinate 1 doubles it to 6e38, beyond the largest float
             // of about 3.4e38.
             m.vertices[2].texcoord[0] = 3e38f;
             index = 1;
         },
         none, posing},
    };
    for (const Case& c : cases) {
        PicaPbrSeamCache fresh;
        const Mesh good = Cylinder();
        Uniforms goodUniforms;
        // The words are copied out because the failing call empties the vector inside the cache.
        // The first Geometry is gone by then, at the end of the block below.
        std::vector<Float4> words;
        {
            Geometry geometry(good.vertices, good.indices);
            const PicaPbrSeamResolution& first =
                fresh.Resolve(geometry.view, layout, booleans, goodUniforms.bytes, 0, false, 1);
            ASSERT_EQ(first.status, "UV seams ready");
            words = first.words;
        }

        Mesh mesh = good;
        PicaVertexShaderHookLayout badLayout = layout;
        Uniforms badUniforms;
        std::uint32_t badBooleans = booleans;
        std::uint32_t index = 0;
        // Has to run before the Geometry is constructed, because the changed mesh goes into its
        // constructor.
        c.change(mesh, badLayout, badUniforms, badBooleans, index);
        Geometry geometry(mesh.vertices, mesh.indices);
        c.geometry(geometry);
        // Key 0: the changed geometry is built afresh.
        const PicaPbrSeamResolution& failed =
            fresh.Resolve(geometry.view, badLayout, badBooleans, badUniforms.bytes, index, false, 0);
        EXPECT_EQ(failed.status, c.status) << c.name;
        EXPECT_TRUE(failed.words.empty()) << c.name;
        EXPECT_EQ(failed.triangleCount, 0u) << c.name;

        // The same cache must recover from the failure: the original inputs under key 1 have to
        // give words equal to those of the first call.
        Geometry again(good.vertices, good.indices);
        const PicaPbrSeamResolution& recovered = fresh.Resolve(again.view, layout, booleans, goodUniforms.bytes, 0, false, 1);
        EXPECT_EQ(recovered.status, "UV seams ready") << c.name;
        EXPECT_EQ(recovered.words, words) << c.name;
    }
}

TEST_F(PicaPbrSeamCacheTest, AFailureBetweenTwoGoodCallsResumesWithoutARebuild) {
    const Mesh mesh = Cylinder();
    const PicaPbrSeamResolution& resolution = Resolve(mesh);
    const std::uint64_t revision = resolution.revision;
    const std::vector<Float4> words = resolution.words;
    Uniforms good = uniforms;
    // One NaN in the model rows is enough to refuse the draw before the geometry is looked at.
    uniforms.Set(kModel, {kNaN, 0, 0, 0});
    EXPECT_EQ(Resolve(mesh).status, "UV seam softening requires valid native transform/skinning data");
    uniforms = good;
    // Same key: nothing is rebuilt, so even an emptied index list is not looked at again.
    Mesh empty = mesh;
    empty.indices.clear();
    EXPECT_EQ(Resolve(empty).status, "UV seams ready");
    // The failure had emptied the words, so filling them again counts as one new revision even
    // though their content is the same.
    EXPECT_EQ(resolution.revision, revision + 1);
    EXPECT_EQ(resolution.words, words);

    // A geometry without seams gets its own status back after a failure.
    EXPECT_EQ(Resolve(Cube(false, false), 0, false, 7).status, "No continuous UV seams in this native geometry");
    // Coordinate 3 is refused for its index alone. The next call shows that the finding of no
    // seams under key 7 is given again instead of the error text.
    EXPECT_EQ(Resolve(Cube(false, false), 3, false, 7).status,
              "UV seam softening requires typed affine texture coordinates");
    EXPECT_EQ(Resolve(Cube(false, false), 0, false, 7).status, "No continuous UV seams in this native geometry");
}

// An unchanged revision after a move shows that the built geometry and its pose came along, since
// a rebuild would have raised it. Construction and assignment are both covered.
TEST_F(PicaPbrSeamCacheTest, MovingTheCacheKeepsWhatItBuilt) {
    const Mesh mesh = Cylinder();
    const std::uint64_t revision = Resolve(mesh).revision;
    PicaPbrSeamCache moved(std::move(cache));
    Geometry geometry(mesh.vertices, mesh.indices);
    EXPECT_EQ(moved.Resolve(geometry.view, layout, booleans, uniforms.bytes, 0, false, 1).revision, revision);
    // Moves the state back into the fixture's cache, which had been moved from, and the last call
    // shows that it can be used again.
    cache = std::move(moved);
    EXPECT_EQ(Resolve(mesh).revision, revision);
}

}  // namespace
