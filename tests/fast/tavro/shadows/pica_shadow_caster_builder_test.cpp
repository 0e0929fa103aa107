/*
 * Drives the two geometry builders, BuildPicaShadowCaster and BuildPicaGiInstance, over small
 * hand-made vertex buffers and checks boxes, meshes, identities and cache contents. The Draw
 * fixture owns the bytes, uniforms, matrices and both caches, so a second call on the same Draw
 * sees what the first one stored. Tests change an input between calls to tell a cached answer from
 * a fresh vertex walk. Failing input has to give an empty result and leave the cached state alone.
 * The last test compares a skinned pose with a Python reference script run as a child process.
 */
#include "fast/tavro/shadows/pica_shadow_caster_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "allocation_counter.h"
#include "fast/pica/pica_vertex_pose.h"
#include "fast/tavro/shadows/pica_gi_instance.h"
#include "fast/tavro/shadows/pica_shadow_capture_walk.h"
#include "pica_vertex_fixture.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace pica_vertex_fixture;

// Stored column by column, with the translation in elements 12 to 14. The uniform registers use
// three rows of four instead, with the translation as the fourth value of each row.
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Must not be zero: a rigid draw with identity 0 falls into category 2 and gets neither a stamp
// nor a cache entry.
constexpr std::uint64_t kDraw = 0x1234;

// The margin the caster adds around a box whose largest object-space |x| + |y| + |z| is `largest`.
float Margin(float extreme, float largest) { return extreme * 0.00002f + (largest / 65536.0f + 0.05f); }

// The sums |x| + |y| + |z| are 6, 5 and 8, so the third vertex supplies the 8 used for the margins
// below.
std::vector<Vertex> Triangle() {
    std::vector<Vertex> vertices(3);
    vertices[0].position = {1, 2, 3, 1};
    vertices[1].position = {-4, 0, 1, 1};
    vertices[2].position = {2, -1, 5, 1};
    return vertices;
}

// One draw with what the builders read and keep. A test can damage or move one member and call
// again; the builders see geometry.view and not the constructor's arguments.
struct Draw {
    explicit Draw(std::vector<Vertex> vertices = Triangle(), std::vector<std::uint16_t> indices = {0, 1, 2},
                  bool indexed = true)
        : geometry(vertices, indices, indexed) {}

    // The cache lives as long as the Draw, while the anchor belongs to the test. A null anchor
    // leaves only the placement cache in play.
    VirtualShadowCaster Caster(PicaShadowCasterAnchor* anchor, std::uint64_t identity = kDraw,
                               std::uint32_t booleans = kRigidBooleans) {
        return BuildPicaShadowCaster(geometry.view, layout, booleans, uniforms.bytes, viewToWorld, identity, cache, anchor);
    }
    PicaGiInstance Instance(std::uint64_t key, PicaSceneTopology topology = PicaSceneTopology::TriangleList,
                            std::uint32_t booleans = kRigidBooleans) {
        return BuildPicaGiInstance(geometry.view, topology, layout, booleans, uniforms.bytes, viewToWorld, key, giCache);
    }
    // Overwrites the position of vertex `v` in the vertex bytes.
    void Move(std::size_t v, const Float4& position) {
        // Relies on the position being the first 16-byte element of a vertex. Caches and anchors
        // are not told of the change, so a reused answer shows up as the old box.
        std::memcpy(geometry.bytes.data() + v * kElements * 16, position.data(), 16);
    }

    Geometry geometry;
    PicaVertexShaderHookLayout layout = Layout();
    Uniforms uniforms;
    std::array<float, 16> viewToWorld = kIdentity;
    PicaShadowCasterCache cache;
    PicaGiGeometryCache giCache;
};

TEST(PicaShadowCasterBuilder, RigidBoxIsTheVerticesWidenedByTheMargin) {
    Draw draw;
    draw.uniforms.Rows(kModel, {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30});
    const VirtualShadowCaster caster = draw.Caster(nullptr);
    ASSERT_EQ(caster.category, 1);
    // The translation (10, 20, 30) takes the vertices to (11, 22, 33), (6, 20, 31) and (12, 19,
    // 35), which gives these extremes.
    const std::array<float, 3> lo{6, 19, 31}, hi{12, 22, 35};
    const float largest = 8.0f;  // |2| + |-1| + |5|
    for (int a = 0; a < 3; ++a) {
        // The side farther from zero sets the margin for both sides. For x that is 12: 12 *
        // 0.00002 + 8 / 65536 + 0.05 is about 0.05036, so the box runs from about 5.9496 to
        // 12.0504.
        const float margin = Margin(std::max(std::fabs(lo[a]), std::fabs(hi[a])), largest);
        EXPECT_FLOAT_EQ(caster.bounds.min[a], lo[a] - margin) << a;
        EXPECT_FLOAT_EQ(caster.bounds.max[a], hi[a] + margin) << a;
    }
    EXPECT_TRUE(caster.bounds.valid);
    EXPECT_FALSE(caster.dynamic);
    EXPECT_NE(caster.identity, 0u);
    EXPECT_EQ(caster.contentStamp, caster.identity);  // no anchor: the placement is the stamp
    EXPECT_EQ(draw.cache.key, caster.identity);
    EXPECT_EQ(draw.cache.bounds, caster.bounds);

    // The cache answers the same placement without a walk: vertices moved on the CPU do not show.
    draw.Move(0, {100, 100, 100, 1});
    EXPECT_EQ(draw.Caster(nullptr), caster);
}

TEST(PicaShadowCasterBuilder, FailuresGiveTheUnavailableCasterAndKeepCacheAndAnchor) {
    struct Case {
        const char* name;
        void (*change)(Draw&);
    };
    // Three model registers need 48 bytes and the cut leaves 47. Three indices take 6 bytes, so a
    // count of 4 asks for two more than there are. With the offset at 2^64 - 2, offset plus 6
    // wraps round to 4, which would look in range; the bounds check must not rely on that sum. An
    // element of 2^40 is too large for a placement signature.
    const Case cases[] = {
        {"count 0", [](Draw& d) { d.geometry.view.count = 0; }},
        {"transform absent", [](Draw& d) { d.layout.transform = PicaVertexTransformLayout::Absent(); }},
        {"model registers cut off", [](Draw& d) { d.uniforms.bytes.resize(16 * kModel + 47); }},
        {"NaN view register", [](Draw& d) { d.uniforms.Set(kView + 1, {0, NAN, 0, 0}); }},
        {"base vertex -1", [](Draw& d) { d.geometry.view.baseVertex = -1; }},
        {"index past the bytes", [](Draw& d) { d.geometry.view.count = 4; }},
        {"index list starting past the bytes", [](Draw& d) { d.geometry.view.indexOffset = d.geometry.bytes.size() + 2; }},
        {"index list near the top of the address range", [](Draw& d) { d.geometry.view.indexOffset = ~std::uint64_t{0} - 1; }},
        {"non-finite position", [](Draw& d) { d.Move(1, {INFINITY, 0, 0, 1}); }},
        {"no position attribute", [](Draw& d) { d.layout.transform.bytes[7] = 9; }},
        {"transform element 2^40", [](Draw& d) { d.uniforms.Rows(kModel, {1099511627776.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}); }},
    };
    for (const Case& c : cases) {
        Draw draw;
        c.change(draw);
        // Stands for an older entry: a failed build must neither be answered by it nor overwrite
        // it.
        draw.cache.key = 77;
        PicaShadowCasterAnchor anchor;
        anchor.valid = true;
        anchor.revision = 5;
        anchor.drawIdentity = 99;  // another draw: the anchor test does not apply
        const PicaShadowCasterAnchor before = anchor;
        EXPECT_EQ(draw.Caster(&anchor), VirtualShadowCaster{}) << c.name;
        EXPECT_EQ(draw.Caster(nullptr), VirtualShadowCaster{}) << c.name;
        EXPECT_EQ(anchor, before) << c.name;
        EXPECT_EQ(draw.cache.key, 77u) << c.name;
    }
}

TEST(PicaShadowCasterBuilder, CategoriesOfUnidentifiedSkinnedAndNonhomogeneousDraws) {
    struct Case {
        const char* name;
        std::uint64_t identity;
        std::uint32_t booleans;
        float w;
        std::uint8_t category;
    };
    // Each row breaks one condition of category 1: a non-zero identity, no skinning, and w = 1 at
    // the vertices. Such draws still get a valid box, but with no identity or stamp there is
    // nothing to reuse them by.
    const Case cases[] = {
        {"rigid without identity", 0, kRigidBooleans, 1.0f, 2},
        {"skinned", kDraw, kSkinnedBooleans, 1.0f, 3},
        {"w = 0.5", kDraw, kRigidBooleans, 0.5f, 4},
    };
    for (const Case& c : cases) {
        std::vector<Vertex> vertices = Triangle();
        vertices[2].position[3] = c.w;
        Draw draw(vertices);
        // The skinned row is posed by this bone instead of the model rows, so it needs a real
        // matrix.
        draw.uniforms.Rows(kBoneBase, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
        draw.cache = {55, {{1, 1, 1}, {2, 2, 2}, true}};
        const PicaShadowCasterCache cacheBefore = draw.cache;
        PicaShadowCasterAnchor anchor;
        anchor.valid = true;
        const VirtualShadowCaster caster = draw.Caster(&anchor, c.identity, c.booleans);
        EXPECT_EQ(caster.category, c.category) << c.name;
        EXPECT_TRUE(caster.bounds.valid) << c.name;
        EXPECT_EQ(caster.contentStamp, 0u) << c.name;
        EXPECT_EQ(caster.identity, 0u) << c.name;
        // A failed build leaves the anchor as it was, but a successful one in these categories
        // clears it, so a later rigid draw cannot pick up an old box. The placement cache stays
        // untouched either way.
        EXPECT_FALSE(anchor.valid) << c.name;
        EXPECT_EQ(anchor.revision, 0u) << c.name;
        EXPECT_EQ(draw.cache, cacheBefore) << c.name;
    }
}

TEST(PicaShadowCasterBuilder, AnchorTakesRevisionsAndSkipsTheWalkWithinTolerance) {
    Draw draw;
    PicaShadowCasterAnchor anchor;
    const VirtualShadowCaster first = draw.Caster(&anchor);
    ASSERT_EQ(first.category, 1);
    EXPECT_TRUE(anchor.valid);
    EXPECT_EQ(anchor.revision, 1u);
    EXPECT_EQ(anchor.drawIdentity, kDraw);
    EXPECT_EQ(anchor.bounds, first.bounds);
    // The stamp joins the identity at the time of the walk with the anchor's revision. It changes
    // with a new walk and stays put while the anchor answers, even when the identity moves on.
    EXPECT_EQ(first.contentStamp, ShadowCapture::Hash(first.identity, 1));
    EXPECT_EQ(anchor.contentStamp, first.contentStamp);

    // Translation by exactly 1/128 and a moved vertex: the anchor answers, with no vertex read.
    draw.uniforms.Rows(kModel, {1, 0, 0, 0.0078125f, 0, 1, 0, 0, 0, 0, 1, 0});
    // The far vertex is a probe: a walk would push the box past 500, so unchanged bounds prove
    // that the anchor answered. The tolerance includes its limit of 1/128.
    draw.Move(0, {500, 500, 500, 1});
    const VirtualShadowCaster kept = draw.Caster(&anchor);
    EXPECT_EQ(kept.bounds, first.bounds);
    EXPECT_EQ(kept.contentStamp, first.contentStamp);
    EXPECT_EQ(kept.category, 1);
    EXPECT_NE(kept.identity, first.identity);  // the placement identity follows the transform
    EXPECT_EQ(anchor.revision, 1u);

    // Any change of element 15 walks again: revision 2, a new stamp and the moved vertex's box.
    draw.viewToWorld[15] = std::nextafter(1.0f, 2.0f);
    const VirtualShadowCaster second = draw.Caster(&anchor);
    EXPECT_EQ(anchor.revision, 2u);
    EXPECT_EQ(second.category, 1);
    EXPECT_NE(second.contentStamp, first.contentStamp);
    EXPECT_EQ(second.contentStamp, ShadowCapture::Hash(second.identity, 2));
    EXPECT_GT(second.bounds.max[0], 500.0f);

    // A move beyond the tolerance walks too.
    draw.uniforms.Rows(kModel, {1, 0, 0, 0.0079f, 0, 1, 0, 0, 0, 0, 1, 0});
    draw.viewToWorld[15] = 1.0f;
    draw.Caster(&anchor);
    EXPECT_EQ(anchor.revision, 3u);
}

TEST(PicaShadowCasterBuilder, PerInstancePositionGivesOnePointAndHugeCountsReadItOnce) {
    Draw draw(Triangle(), {}, false);
    // With rate 1 the vertex number no longer picks the record, so 2^32 - 1 corners need one read
    // instead of a loop over them.
    draw.geometry.bindings[0].rate = 1;
    draw.geometry.view.count = 0xFFFFFFFFu;  // every corner would read record 0
    const VirtualShadowCaster caster = draw.Caster(nullptr);
    ASSERT_EQ(caster.category, 1);
    const Float4 p = Triangle()[0].position;
    for (int a = 0; a < 3; ++a) {
        const float margin = Margin(std::fabs(p[a]), 6.0f);
        EXPECT_FLOAT_EQ(caster.bounds.min[a], p[a] - margin);
        EXPECT_FLOAT_EQ(caster.bounds.max[a], p[a] + margin);
    }
    // The last vertex number is checked too: 0xFFFFFFFE + 1 is the largest that passes.
    draw.cache = {};
    draw.geometry.view.baseVertex = 1;
    EXPECT_EQ(draw.Caster(nullptr).category, 1);
    // The placement is unchanged, so without this reset the cache would answer with the old box
    // and hide the failure. Base 2 makes the last vertex number 2 + 0xFFFFFFFE = 2^32, one more
    // than 32 bits can hold.
    draw.cache = {};
    draw.geometry.view.baseVertex = 2;
    EXPECT_EQ(draw.Caster(nullptr), VirtualShadowCaster{});
}

TEST(PicaShadowCasterBuilder, PlacementSignatureQuantizesAndRefusesHugeElements) {
    std::array<float, 16> t = kIdentity;
    const std::uint64_t base = ShadowCapture::PlacementSignature(7, t);
    // Zero stands for "no signature", so an ordinary placement has to give another value.
    EXPECT_NE(base, 0u);
    EXPECT_NE(ShadowCapture::PlacementSignature(8, t), base);
    t[12] = 1.0f / 256.0f;  // below a translation step of 1/64: rounds to the same value
    EXPECT_EQ(ShadowCapture::PlacementSignature(7, t), base);
    // One whole step; the 1/256 above is a quarter of a step and rounds to 0.
    t[12] = 1.0f / 64.0f;
    EXPECT_NE(ShadowCapture::PlacementSignature(7, t), base);
    t = kIdentity;
    t[5] = 1099511627776.0f;  // 2^40 · 65536 is past 9e15
    EXPECT_EQ(ShadowCapture::PlacementSignature(7, t), 0u);
    // With the last argument false the size limit does not apply, and the matrix that just gave 0
    // gets a signature.
    EXPECT_NE(ShadowCapture::PlacementSignature(7, t, false), 0u);
    t[5] = NAN;
    EXPECT_EQ(ShadowCapture::PlacementSignature(7, t), 0u);
}

TEST(PicaGiInstance, ObjectSpaceMeshIsCachedAndPlaced) {
    Draw draw;
    draw.uniforms.Rows(kModel, {2, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0});
    const PicaGiInstance instance = draw.Instance(42);
    ASSERT_TRUE(instance.mesh);
    EXPECT_EQ(instance.mesh->vertices.size(), 3u);
    EXPECT_EQ(instance.mesh->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(instance.mesh->vertices[1], (std::array<float, 3>{-4, 0, 1}));  // object space
    EXPECT_EQ(instance.objectToWorld[0], 2.0f);
    EXPECT_EQ(instance.objectToWorld[12], 10.0f);
    EXPECT_EQ(instance.placementSignature, ShadowCapture::PlacementSignature(42, instance.objectToWorld));
    // The x row 2x + 10 maps 1, -4 and 2 to 12, 2 and 14. This is the exact box of the vertices,
    // without the margin that a caster's box gets.
    EXPECT_EQ(instance.worldBounds, (ShadowBounds{{2, -1, 1}, {14, 2, 5}, true}));
    EXPECT_EQ(draw.giCache.key, 42u);
    EXPECT_EQ(draw.giCache.mesh, instance.mesh);

    // Next frame: the same mesh under a new placement, even though the bytes changed.
    draw.Move(0, {900, 0, 0, 1});
    draw.uniforms.Rows(kModel, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    // The mesh cache goes by the caller's key and not by the placement. A key must therefore stand
    // for one fixed set of vertices: under key 42 the new x of 900 is not noticed.
    const PicaGiInstance moved = draw.Instance(42);
    EXPECT_EQ(moved.mesh, instance.mesh);
    EXPECT_NE(moved.placementSignature, instance.placementSignature);

    // A 2^40 element keeps the mesh, without a signature.
    draw.uniforms.Rows(kModel, {1099511627776.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    const PicaGiInstance huge = draw.Instance(42);
    EXPECT_EQ(huge.mesh, instance.mesh);
    EXPECT_EQ(huge.placementSignature, 0u);
}

TEST(PicaGiInstance, NonhomogeneousSkinnedAndUnkeyedDrawsGetAWorldSpaceMesh) {
    struct Case {
        const char* name;
        std::uint64_t key;
        std::uint32_t booleans;
        float w;
    };
    const Case cases[] = {
        {"w = 0.5 with a key", 42, kRigidBooleans, 0.5f},
        {"skinned", 42, kSkinnedBooleans, 1.0f},
        {"no key", 0, kRigidBooleans, 1.0f},
    };
    for (const Case& c : cases) {
        std::vector<Vertex> vertices = Triangle();
        vertices[1].position[3] = c.w;
        Draw draw(vertices);
        // Model and first bone both move x by 10, so the rigid and skinned rows share the expected
        // vertex (11, 2, 3). If skinning applied the model as well, x would be 21.
        draw.uniforms.Rows(kModel, {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0});
        draw.uniforms.Rows(kBoneBase, {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0});
        auto kept = std::make_shared<PicaGiTriangleMesh>();
        // A known entry makes a write visible. A world-space mesh holds for one pose only and must
        // not replace a cached object-space mesh.
        draw.giCache = {5, kept};
        const PicaGiInstance instance = draw.Instance(c.key, PicaSceneTopology::TriangleList, c.booleans);
        ASSERT_TRUE(instance.mesh) << c.name;
        // The vertices already carry the transform, so the placement is the identity and the
        // mesh's own bounds serve as world bounds.
        EXPECT_EQ(instance.objectToWorld, kIdentity) << c.name;
        EXPECT_EQ(instance.placementSignature, 0u) << c.name;
        EXPECT_EQ(instance.mesh->vertices[0], (std::array<float, 3>{11, 2, 3})) << c.name;  // world space
        EXPECT_EQ(instance.worldBounds, instance.mesh->bounds) << c.name;
        EXPECT_EQ(draw.giCache.key, 5u) << c.name;
        EXPECT_EQ(draw.giCache.mesh, kept) << c.name;
    }
}

TEST(PicaGiInstance, TrianglesFromStripsAndLists) {
    struct Case {
        const char* name;
        PicaSceneTopology topology;
        std::vector<std::uint16_t> indices;
        std::vector<std::uint32_t> triangles;
    };
    // The strip's windows are 0 1 2, 1 2 2, 2 2 3 and 2 3 4; the middle two repeat an index and
    // drop out, and the last keeps its order. The list of 7 loses its leftover corner. In the
    // other lists 0 1 1 and 4 3 4 are dropped for the same repeat.
    const Case cases[] = {
        {"strip 0 1 2 2 3 4", PicaSceneTopology::TriangleStrip, {0, 1, 2, 2, 3, 4}, {0, 1, 2, 2, 3, 4}},
        {"list of 7 corners", PicaSceneTopology::TriangleList, {0, 1, 2, 2, 3, 4, 1}, {0, 1, 2, 2, 3, 4}},
        {"list with a repeated index", PicaSceneTopology::TriangleList, {0, 1, 1, 2, 3, 4}, {2, 3, 4}},
        {"welded by vertex number", PicaSceneTopology::TriangleList, {4, 3, 4, 3, 2, 1, 4, 2, 1}, {3, 2, 1, 4, 2, 1}},
    };
    std::vector<Vertex> vertices(5);
    // Making x equal to the vertex number lets a position name its vertex after welding has
    // renumbered it.
    for (std::size_t v = 0; v < vertices.size(); ++v) vertices[v].position = {float(v), float(v * v), 0, 1};
    for (const Case& c : cases) {
        Draw draw(vertices, c.indices);
        const PicaGiInstance instance = draw.Instance(0, c.topology);
        ASSERT_TRUE(instance.mesh) << c.name;
        std::vector<std::uint32_t> triangles;
        for (const std::uint32_t index : instance.mesh->indices) {
            // Back to vertex numbers through the welded positions.
            triangles.push_back(static_cast<std::uint32_t>(instance.mesh->vertices[index][0]));
        }
        EXPECT_EQ(triangles, c.triangles) << c.name;
        // Vertices of a dropped triangle stay in the mesh: 0 1 1 2 3 4 leaves one triangle but
        // five vertices.
        std::set<std::uint16_t> distinct(c.indices.begin(), c.indices.end());
        EXPECT_EQ(instance.mesh->vertices.size(), distinct.size()) << c.name;
    }
}

TEST(PicaGiInstance, EmptyInstancesAndCountsTheBytesCannotBack) {
    struct Case {
        const char* name;
        void (*change)(Draw&);
    };
    const Case cases[] = {
        {"count 1", [](Draw& d) { d.geometry.view.count = 1; }},
        {"count 2", [](Draw& d) { d.geometry.view.count = 2; }},
        {"base vertex -1", [](Draw& d) { d.geometry.view.baseVertex = -1; }},
        {"transform absent", [](Draw& d) { d.layout.transform = PicaVertexTransformLayout::Absent(); }},
        {"a huge indexed count", [](Draw& d) { d.geometry.view.count = 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        Draw draw;
        c.change(draw);
        const PicaGiInstance instance = draw.Instance(42);
        EXPECT_FALSE(instance.mesh) << c.name;
        // An empty instance has a zero matrix and not the identity. No mesh is cached for it, so a
        // later call with usable data can still build one under the same key.
        EXPECT_EQ(instance.objectToWorld, (std::array<float, 16>{})) << c.name;
        EXPECT_FALSE(draw.giCache.mesh) << c.name;
    }

    // 0xFFFFFFFF corners over 12 bytes: both builders return at once with no large allocation.
    std::array<std::uint8_t, 12> bytes{};
    // Twelve bytes are less than one 16-byte position, so even at rate 1, where the corners share
    // record 0, there is no complete vertex to read.
    const std::array<PicaShadowVertexStream, 1> streams{{{0, 0, 12, 16}}};
    const std::array<PicaShadowVertexAttribute, 1> attributes{{{kPositionInput, 0, 0}}};
    for (const std::uint8_t rate : {std::uint8_t{0}, std::uint8_t{1}}) {
        const std::array<PicaShadowVertexBinding, 1> bindings{{{0, rate}}};
        PicaShadowGeometryView view;
        view.bytes = bytes;
        view.streams = streams;
        view.attributes = attributes;
        view.bindings = bindings;
        view.count = 0xFFFFFFFFu;
        Uniforms uniforms;
        PicaGiGeometryCache cache;
        PicaShadowCasterCache casterCache;
        // Created after the views and caches, so that their setup is not counted. Four-byte
        // indices sized from the count would take about 16 GiB; the 4096-byte limit catches that
        // in either builder.
        tavro_test::AllocationCounter counter;
        EXPECT_FALSE(BuildPicaGiInstance(view, PicaSceneTopology::TriangleList, Layout(), kRigidBooleans,
                                         uniforms.bytes, kIdentity, 42, cache)
                         .mesh);
        EXPECT_EQ(BuildPicaShadowCaster(view, Layout(), kRigidBooleans, uniforms.bytes, kIdentity, kDraw, casterCache,
                                        nullptr),
                  VirtualShadowCaster{});
        EXPECT_LT(counter.LargestBytes(), 4096u) << "rate " << int(rate);
    }
}

TEST(PicaGiInstance, PerInstancePositionWeldsOneVertexPerNumber) {
    Draw draw(Triangle(), {0, 1, 2, 2, 2, 1, 1, 0, 2});
    draw.geometry.bindings[0].rate = 1;
    const PicaGiInstance instance = draw.Instance(42);
    ASSERT_TRUE(instance.mesh);
    // The vertices share one position yet stay apart, because welding goes by vertex number and
    // not by position. The middle triangle 2 2 1 repeats a number and is dropped, which leaves 0 1
    // 2 and 1 0 2.
    ASSERT_EQ(instance.mesh->vertices.size(), 3u);
    for (const auto& v : instance.mesh->vertices) EXPECT_EQ(v, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(instance.mesh->indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 0, 2}));
}

// A skinned triangle of two weighted bones against the numpy pose model: the caster's box before its
// margin and the world-space mesh.
TEST(PicaShadowCasterBuilder, TwoBoneSkinnedTriangleAgreesWithTheReferenceModel) {
    std::vector<Vertex> vertices = Triangle();
    // Two influences per vertex, with weights that add up to 1. The first two vertices blend two
    // bones, the third follows bone 2 alone.
    const Float4 indices[3] = {{0, 1, 0, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}};
    const Float4 weights[3] = {{0.25f, 0.75f, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}};
    for (int v = 0; v < 3; ++v) {
        vertices[v].boneIndices = indices[v];
        vertices[v].boneWeights = weights[v];
    }
    Draw draw(vertices);
    draw.layout = Layout(2);
    draw.uniforms.Set(kSkinScales, {3, 1, 1, 1});  // bone slot = 3 × index
    // Worked by hand, the third vertex (2, -1, 5) goes through bone 2 to (4, -0.5, 14), through
    // this view to (18, -2.5, 3) and through viewToWorld to (21, 7, 7.5). The last two matrices
    // are not inverses of each other, so a skipped step would show.
    draw.uniforms.Rows(kView, {0, 0, 1, 4, 0, 1, 0, -2, -1, 0, 0, 7});
    const std::array<float, 12> bones[3] = {{1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0},
                                            {0, -1, 0, 0, 1, 0, 0, 3, 0, 0, 1, -1},
                                            {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 9}};
    for (int b = 0; b < 3; ++b) draw.uniforms.Rows(kBoneBase + 3 * b, bones[b]);
    draw.viewToWorld = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 3, 4, 5, 1};

    const VirtualShadowCaster caster = draw.Caster(nullptr, kDraw, kWeightedBooleans);
    ASSERT_EQ(caster.category, 3);
    const PicaGiInstance instance = draw.Instance(42, PicaSceneTopology::TriangleList, kWeightedBooleans);
    ASSERT_TRUE(instance.mesh);

    nlohmann::json document;
    std::vector<std::array<float, 4>> registers(96);
    // Needs a uniform block of at most 96 registers, or 1536 bytes; a larger one would run past
    // the vector.
    std::memcpy(registers.data(), draw.uniforms.bytes.data(), draw.uniforms.bytes.size());
    nlohmann::json inputs = nlohmann::json::array();
    for (const Vertex& v : vertices) {
        inputs.push_back({{"position", v.position}, {"boneIndices", v.boneIndices}, {"boneWeights", v.boneWeights}});
    }
    // The first push_back turns the null value into an array. The script answers with one entry
    // per case, hence the [0] when its output is parsed.
    document["cases"].push_back({{"registers", registers}, {"booleans", kWeightedBooleans}, {"matrix", draw.viewToWorld},
                                 {"view", kView}, {"model", kModel}, {"skinningBoolean", kSkinning},
                                 {"blendingBoolean", kBlending}, {"skinScales", kSkinScales},
                                 {"influenceControl", kInfluenceControl}, {"influences", 2}, {"boneBase", kBoneBase},
                                 {"vertices", inputs}});
    tavro_test::TempDir dir;
    const std::string input = (dir.Path() / "cases.json").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script opens it. The directory object has to stay alive until the script is done.
    std::ofstream(input) << document.dump();
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_VERTEX_POSE_REFERENCE) + " \"" + input + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose waits for the script and returns its exit status. Checking it first reports a failed
    // script as such, not as a parse error on partial output.
    ASSERT_EQ(pclose(pipe), 0) << command;
    const nlohmann::json expected = nlohmann::json::parse(output)[0];

    // Welding numbers the vertices by first use, here 0, 1, 2, so mesh vertex v can be compared
    // with reference vertex v directly.
    ASSERT_EQ(instance.mesh->vertices.size(), 3u);
    std::array<double, 3> lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (int v = 0; v < 3; ++v) {
        for (int a = 0; a < 3; ++a) {
            const double reference = expected[v][a].get<double>();
            // The tolerance is 1e-4 up to a magnitude of 1 and grows with the value beyond that,
            // as float error does.
            EXPECT_NEAR(instance.mesh->vertices[v][a], reference, 1e-4 * std::max(1.0, std::fabs(reference)));
            lo[a] = std::min(lo[a], reference);
            hi[a] = std::max(hi[a], reference);
        }
    }
    // Taken from the vertices before posing: this part of the margin depends on object-space size,
    // while the extreme comes from the posed box.
    const float largest = 8.0f;
    for (int a = 0; a < 3; ++a) {
        const double margin = Margin(static_cast<float>(std::max(std::fabs(lo[a]), std::fabs(hi[a]))), largest);
        EXPECT_NEAR(caster.bounds.min[a], lo[a] - margin, 1e-4 * std::max(1.0, std::fabs(lo[a])));
        EXPECT_NEAR(caster.bounds.max[a], hi[a] + margin, 1e-4 * std::max(1.0, std::fabs(hi[a])));
    }
}

}  // namespace
