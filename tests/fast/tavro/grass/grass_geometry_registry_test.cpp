// The grass geometry registry: its hashes against python3, the cache's hits, replacements and
// evictions, and the builds that must fail.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_geometry_registry.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;

// Four vertices of stride 12: s16 x, y, z at offset 0, s16 u, v at offset 6, two bytes of padding.
std::vector<std::uint8_t> QuadVertices(std::int16_t lift = 0) {
    // The fourth corner sits 5 higher than the others, so the second triangle is tilted. That lets
    // the hash test tell a fixed upward normal from one computed from the triangle.
    const std::int16_t values[4][5] = {{0, lift, 0, 0, 0}, {100, lift, 0, 1, 0}, {0, lift, -100, 0, 1},
                                       {100, static_cast<std::int16_t>(lift + 5), -100, 1, 1}};
    std::vector<std::uint8_t> bytes(4 * 12, 0);
    // Copies 10 bytes into each 12-byte vertex and leaves the two padding bytes at zero.
    for (int v = 0; v < 4; ++v) std::memcpy(bytes.data() + v * 12, values[v], sizeof values[v]);
    return bytes;
}

// One byte per index. The two triangles share the edge between vertices 1 and 2.
const std::vector<std::uint8_t> kQuadIndices{0, 1, 2, 2, 1, 3};

// A draw that is valid as constructed, together with the bytes its request points at. The tests
// change a list or a request field and then call Refresh, because a span keeps its old address and
// length when a vector is resized or reassigned. A copied RegistryDraw would also still point at
// the lists of the original until refreshed.
struct RegistryDraw {
    std::vector<std::uint8_t> vertices = QuadVertices();
    std::vector<std::uint8_t> indices = kQuadIndices;
    std::vector<std::uint8_t> alpha;
    GrassGeometryRequest request;

    explicit RegistryDraw(std::uint64_t geometryId = 77, std::uint64_t contentHash = 0xABCDEF) {
        request.geometryId = geometryId;
        request.contentHash = contentHash;
        request.cacheable = 1;
        request.indexed = 1;
        Refresh();
        // The layout order is stride, format, component count, offset. Format 2 reads the 16-bit
        // integers here, and the alpha tests use format 3 for floats.
        request.position.layout = {12, 2, 3, 0};
        request.texcoord.layout = {12, 2, 2, 6};
    }
    // Points the request's spans at the current byte lists.
    GrassGeometryRequest& Refresh() {
        // Position and texture coordinates are interleaved, so both streams view the same bytes
        // and differ in their offset, 0 and 6.
        request.position.bytes = vertices;
        request.texcoord.bytes = vertices;
        request.indices = indices;
        request.alpha.bytes = alpha;
        return request;
    }
};

// Two digits per byte, so the bytes can be passed to the reference script as one command-line
// argument.
std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

// Expects the output to be pairs of a name and a hexadecimal value separated by white space. A
// missing name is recorded as a failure and returns 0, so the calling test carries on to its own
// comparison.
std::uint64_t ReferenceValue(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string tag;
    std::string value;
    while (lines >> tag >> value) {
        if (tag == name) return std::stoull(value, nullptr, 16);
    }
    ADD_FAILURE() << "no " << name << " in the reference output";
    return 0;
}

// The cached and the uncached route use the same bytes but report different ids: the caller's 77
// when cached, a hash of the draw when not.
TEST(GrassGeometryRegistry, HashesOfTheFixtureQuadEqualPython) {
    RegistryDraw draw;
    const std::string output =
        grass_test::RunReference(std::string(TAVRO_GRASS_GEOMETRY_REFERENCE) + " " + HexBytes(draw.vertices) + " " +
                                 HexBytes(draw.indices) + " 0xABCDEF");
    GrassGeometryRegistry registry(4);
    const GrassGeometryResolution cached = registry.Resolve(draw.Refresh());
    ASSERT_NE(cached.geometry, nullptr);
    EXPECT_EQ(cached.geometry->geometryId, 77u);
    EXPECT_EQ(cached.geometry->contentVersion, ReferenceValue(output, "combined"));
    EXPECT_EQ(cached.geometry->positionHash, ReferenceValue(output, "position"));
    EXPECT_EQ(*cached.geometry->indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(cached.geometry->vertices->size(), 4u);
    const GrassSourceVertex& corner = (*cached.geometry->vertices)[3];
    EXPECT_EQ(corner.position, (std::array<float, 3>{100, 5, -100}));
    EXPECT_EQ(corner.uv, (std::array<float, 2>{1, 1}));
    // The draw has no normal stream. Vertex 3 belongs to the tilted triangle alone, so an exact
    // (0, 1, 0) is a default and not a face normal.
    EXPECT_EQ(corner.normal, (std::array<float, 3>{0, 1, 0}));
    // Without an alpha stream and with the default scale there is no alpha list at all, so users
    // of the geometry have to handle null.
    EXPECT_EQ(cached.geometry->alpha, nullptr);

    draw.request.cacheable = 0;
    const GrassGeometryResolution uncached = registry.Resolve(draw.Refresh());
    ASSERT_NE(uncached.geometry, nullptr);
    EXPECT_FALSE(uncached.cached);
    EXPECT_EQ(uncached.geometry->geometryId, ReferenceValue(output, "dynamic"));
}

TEST(GrassGeometryRegistry, CachesByIdentityAndEvictsTheLeastRecentlyUsed) {
    {
        // A requested capacity of 0 is raised to 1. The second geometry then pushes out the first,
        // which has to be built again when it returns.
        GrassGeometryRegistry one(0);
        EXPECT_EQ(one.Capacity(), 1u);
        RegistryDraw a(1);
        RegistryDraw b(2);
        EXPECT_TRUE(one.Resolve(a.Refresh()).cached);
        EXPECT_TRUE(one.Resolve(b.Refresh()).cached);
        EXPECT_EQ(one.Size(), 1u);
        EXPECT_EQ(one.Stats().evictions, 1u);
        EXPECT_FALSE(one.Resolve(a.Refresh()).reused);
    }
    GrassGeometryRegistry registry(2);
    RegistryDraw a(1), b(2), c(3);
    a.request.frame = 1;
    b.request.frame = 2;
    registry.Resolve(a.Refresh());
    registry.Resolve(b.Refresh());
    // Using geometry 1 again in frame 3 makes geometry 2, last used in frame 2, the oldest entry
    // when geometry 3 needs room.
    a.request.frame = 3;
    const GrassGeometryResolution again = registry.Resolve(a.Refresh());
    const GrassGeometryResolution repeated = registry.Resolve(a.Refresh());
    EXPECT_TRUE(repeated.reused);
    EXPECT_EQ(repeated.geometry, again.geometry);
    c.request.frame = 4;
    registry.Resolve(c.Refresh());
    // This check has to come before the one for geometry 2, whose miss builds an entry in a full
    // cache and so evicts another, possibly this one.
    EXPECT_TRUE(registry.Resolve(a.Refresh()).reused);
    EXPECT_FALSE(registry.Resolve(b.Refresh()).reused);  // B was the one evicted
    const GrassGeometryRegistryStats stats = registry.Stats();
    // The three hits are all on geometry 1. The four builds are 1, 2, 3 and 2 again, and the last
    // two of them each evicted an entry.
    EXPECT_EQ(stats.hits, 3u);
    EXPECT_EQ(stats.builds, 4u);
    EXPECT_EQ(stats.evictions, 2u);
    EXPECT_EQ(stats.entries, 2u);
    registry.Clear();
    EXPECT_EQ(registry.Size(), 0u);
    EXPECT_EQ(registry.Stats().builds, 0u);
}

// The same geometryId with another contentHash replaces the entry and is not counted as an
// eviction. Lists handed out earlier must stay as they were, because their holders may still be
// reading them.
TEST(GrassGeometryRegistry, NewContentRebuildsInPlaceWithFreshLists) {
    GrassGeometryRegistry registry(8);
    RegistryDraw draw;
    const GrassGeometryResolution first = registry.Resolve(draw.Refresh());
    const auto published = first.geometry->vertices;  // as a grass mesh would hold it
    // A deep copy of the values, since comparing the shared list with itself would prove nothing.
    const std::vector<GrassSourceVertex> before = *published;

    draw.vertices = QuadVertices(40);
    draw.request.contentHash = 0x1234;
    const GrassGeometryResolution second = registry.Resolve(draw.Refresh());
    ASSERT_NE(second.geometry, nullptr);
    EXPECT_FALSE(second.reused);
    EXPECT_EQ(registry.Size(), 1u);
    EXPECT_EQ(registry.Stats().replacements, 1u);
    EXPECT_EQ(registry.Stats().evictions, 0u);
    EXPECT_EQ((*second.geometry->vertices)[0].position[1], 40.0f);
    EXPECT_NE(second.geometry->positionHash, 0u);
    ASSERT_EQ(published->size(), before.size());
    EXPECT_EQ((*published)[0].position, before[0].position);  // the shared list was not refilled

    // A failed build leaves the stale entry where it was.
    draw.indices = {0, 1, 9};
    draw.request.contentHash = 0x5678;
    EXPECT_EQ(registry.Resolve(draw.Refresh()).geometry, nullptr);
    EXPECT_EQ(registry.Size(), 1u);
}

// The dynamic id is derived from the draw's content, so two builds of the same bytes agree on it
// although nothing is stored in between.
TEST(GrassGeometryRegistry, UncachedRequestsAreBuiltEveryTimeUnderTheirDynamicId) {
    GrassGeometryRegistry registry(8);
    RegistryDraw draw;
    draw.request.cacheable = 0;
    const std::uint64_t first = registry.Resolve(draw.Refresh()).geometry->geometryId;
    const GrassGeometryResolution again = registry.Resolve(draw.Refresh());
    EXPECT_EQ(again.geometry->geometryId, first);
    EXPECT_NE(first, 77u);
    EXPECT_EQ(registry.Size(), 0u);
    EXPECT_EQ(registry.Stats().uncachedBuilds, 2u);
    // A zero geometryId or a zero contentHash is enough to bypass the cache, even though cacheable
    // is still 1.
    for (const auto clear : {&GrassGeometryRequest::geometryId, &GrassGeometryRequest::contentHash}) {
        RegistryDraw other;
        other.request.*clear = 0;
        EXPECT_FALSE(registry.Resolve(other.Refresh()).cached);
    }
    EXPECT_EQ(registry.Size(), 0u);
}

TEST(GrassGeometryRegistry, DrawsWithoutIndicesUseTheirVertexCount) {
    GrassGeometryRegistry registry(8);
    RegistryDraw draw;
    draw.vertices.clear();
    for (int v = 0; v < 10; ++v) {
        const std::vector<std::uint8_t> quad = QuadVertices(static_cast<std::int16_t>(v));
        // Takes the first vertex of each lifted quad, which gives ten vertices with y running from
        // 0 to 9.
        draw.vertices.insert(draw.vertices.end(), quad.begin(), quad.begin() + 12);
    }
    draw.request.indexed = 0;
    // The vertex count sets how many indices are generated, here 0 to 5. It does not limit the
    // decoding: all ten vertices in the buffer are kept.
    draw.request.vertexCount = 6;
    draw.indices.clear();
    const GrassGeometryResolution strip = registry.Resolve(draw.Refresh());
    ASSERT_NE(strip.geometry, nullptr);
    EXPECT_EQ(*strip.geometry->indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(strip.geometry->vertices->size(), 10u);
}

// Each value is multiplied by the scale, made positive and capped at 1: -0.5 * 3 = -1.5 becomes
// 1.5 and then 1, 0.2 * 3 gives 0.6, and 1 * 3 is capped to 1. The exact comparison works because
// 0.2f * 3.0f rounds to 0.6f.
TEST(GrassGeometryRegistry, AlphaIsScaledFoldedAndCapped) {
    GrassGeometryRegistry registry(8);
    RegistryDraw draw;
    const float values[4] = {-0.5f, 0.2f, 1.0f, 0.0f};
    draw.alpha.resize(sizeof values);
    std::memcpy(draw.alpha.data(), values, sizeof values);
    draw.request.alpha.layout = {4, 3, 1, 0};
    draw.request.alphaScale = 3.0f;
    const GrassGeometryResolution scaled = registry.Resolve(draw.Refresh());
    ASSERT_NE(scaled.geometry, nullptr);
    ASSERT_NE(scaled.geometry->alpha, nullptr);
    EXPECT_EQ(*scaled.geometry->alpha, (std::vector<float>{1.0f, 0.6f, 1.0f, 0.0f}));

    RegistryDraw plain;
    plain.request.alphaScale = 0.5f;  // no stream: every vertex 1 x 0.5
    const GrassGeometryResolution constant = registry.Resolve(plain.Refresh());
    // A scale other than the default is enough to produce a list, unlike the plain draw in the
    // hash test, whose alpha stays null.
    ASSERT_NE(constant.geometry->alpha, nullptr);
    EXPECT_EQ(*constant.geometry->alpha, (std::vector<float>(4, 0.5f)));
}

// Each case spoils one aspect of a draw that would otherwise build. The texture offset of 10 makes
// the last vertex read end at byte 36 + 10 + 4 = 50 of 48. The negative base turns index 0 into
// -1. With an infinite scale the check has to precede the cap, since capping infinity would give a
// harmless-looking 1.
TEST(GrassGeometryRegistry, InconsistentDrawsBuildNothing) {
    struct Case {
        const char* name;
        void (*spoil)(RegistryDraw&);
    } const cases[] = {
        {"not eligible", [](RegistryDraw& d) { d.request.eligibility = 3; }},
        {"two position components", [](RegistryDraw& d) { d.request.position.layout.components = 2; }},
        {"position stride 0", [](RegistryDraw& d) { d.request.position.layout.stride = 0; }},
        {"one texture component", [](RegistryDraw& d) { d.request.texcoord.layout.components = 1; }},
        {"format 4", [](RegistryDraw& d) { d.request.position.layout.format = 4; }},
        {"last vertex read past the bytes", [](RegistryDraw& d) { d.request.texcoord.layout.offset = 10; }},
        {"two vertices", [](RegistryDraw& d) { d.vertices.resize(24); }},
        {"65,537 vertices",
         [](RegistryDraw& d) {
             // One vertex more than a 16-bit index can address.
             d.vertices.assign(std::size_t{65537} * 12, 0);
         }},
        {"odd 16-bit index bytes",
         [](RegistryDraw& d) {
             d.request.indexType = 1;
             // Five bytes, where three 16-bit indices need six.
             d.indices = {0, 0, 1, 0, 2};
         }},
        {"index reaches the vertex count", [](RegistryDraw& d) { d.indices = {0, 1, 4}; }},
        {"base pushes past the end",
         [](RegistryDraw& d) {
             // Index 3 is valid by itself, but 3 + 1 = 4 lies past the last vertex, so the range
             // check has to include the base.
             d.request.indexBase = 1;
             d.indices = {0, 1, 3};
         }},
        {"negative base", [](RegistryDraw& d) { d.request.indexBase = -1; }},
        {"no index bytes", [](RegistryDraw& d) { d.indices.clear(); }},
        {"fewer than three indices", [](RegistryDraw& d) { d.indices = {0, 1}; }},
        {"topology above 3", [](RegistryDraw& d) { d.request.topology = 4; }},
        {"alpha stride 0",
         [](RegistryDraw& d) {
             // 16 bytes are enough for four floats, which leaves the stride as the one thing
             // wrong.
             d.alpha.assign(16, 0);
             d.request.alpha.layout = {0, 3, 1, 0};
         }},
        {"alpha too short",
         [](RegistryDraw& d) {
             // 12 bytes hold three floats, one short of the four vertices.
             d.alpha.assign(12, 0);
             d.request.alpha.layout = {4, 3, 1, 0};
         }},
        {"alpha not finite", [](RegistryDraw& d) { d.request.alphaScale = std::numeric_limits<float>::infinity(); }},
    };
    for (const Case& c : cases) {
        GrassGeometryRegistry registry(8);
        RegistryDraw draw;
        c.spoil(draw);
        // Refresh follows the spoiling, so that changed byte lists reach the request. It resets
        // the spans alone and leaves spoiled layouts and other fields in place.
        const GrassGeometryResolution result = registry.Resolve(draw.Refresh());
        EXPECT_EQ(result.geometry, nullptr) << c.name;
        EXPECT_EQ(registry.Size(), 0u) << c.name;
    }
    // The last good index and a base that brings a negative-looking list into range both build.
    GrassGeometryRegistry registry(8);
    RegistryDraw good;
    good.indices = {0, 1, 3};
    EXPECT_NE(registry.Resolve(good.Refresh()).geometry, nullptr);
    RegistryDraw based;
    based.request.indexType = 1;
    based.request.indexBase = -1;
    // Little-endian 16-bit values 1, 2 and 4. The raw 4 is out of range for four vertices, but
    // with the base of -1 the list becomes 0, 1, 3, so the check has to apply to the sum and not
    // to the raw index.
    based.indices = {1, 0, 2, 0, 4, 0};
    const GrassGeometryResolution shifted = registry.Resolve(based.Refresh());
    ASSERT_NE(shifted.geometry, nullptr);
    EXPECT_EQ(*shifted.geometry->indices, (std::vector<std::uint32_t>{0, 1, 3}));
}

}  // namespace
