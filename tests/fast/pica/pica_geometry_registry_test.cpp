/*
 * Checks how a geometry registry turns a draw request into one prepared byte buffer, and when it
 * keeps that buffer under an identity key. Draw owns the vertex and index bytes and builds
 * requests from them; the tests pass these to Resolve, then inspect the returned geometry, the
 * counters and the list of evicted keys. The geometry pointer refers to storage that the registry
 * reuses, so a later Resolve can change what an earlier result points to. The cases run from
 * caching and eviction through buffer layout and padding to refused input.
 */
#include "fast/pica/pica_geometry_registry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaNriSourceVertexAttribute;
using Renderer3ds::PicaNriSourceVertexStream;

// One float3 position stream of `vertices` vertices (stride 12) and 16-bit indices.
struct Draw {
    // Vertex v gets the position (v, 1, 2), so vertices differ in their first float. Each index is
    // stored low byte first: 0x0102 becomes the bytes 02 01.
    explicit Draw(std::uint32_t vertices, std::vector<std::uint16_t> indexList = {0, 1, 2}) {
        for (std::uint32_t v = 0; v < vertices; ++v) {
            const std::array<float, 3> position{static_cast<float>(v), 1.0f, 2.0f};
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(position.data());
            positions.insert(positions.end(), bytes, bytes + sizeof(position));
        }
        for (const std::uint16_t index : indexList) {
            indices.push_back(static_cast<std::uint8_t>(index & 0xFF));
            indices.push_back(static_cast<std::uint8_t>(index >> 8));
        }
        // Built after positions is filled. NewVersionRebuildsInPlace edits positions later and
        // expects the registry to read the new bytes through this stream, so the stream has to
        // refer to the same storage as the member.
        streams = {PicaNriSourceVertexStream{{0, 12, false}, positions}};
    }

    // The defaults describe a cacheable request: the tests expect version 0 or kind 0 to use the
    // scratch slot instead. The frame ends up in lastUse, which decides who is evicted.
    PicaGeometryRequest Request(std::uint64_t key, std::uint64_t version = 1, std::uint64_t frame = 1) const {
        PicaGeometryRequest request;
        request.identityKey = key;
        request.identityVersion = version;
        request.identityKind = 1;
        request.frame = frame;
        request.streams = streams;
        request.attributes = attributes;
        request.indexData = indices;
        request.indexed = true;
        request.indices16 = true;
        return request;
    }

    std::vector<std::uint8_t> positions;
    std::vector<std::uint8_t> indices;
    std::vector<PicaNriSourceVertexStream> streams;
    std::vector<PicaNriSourceVertexAttribute> attributes{{0, 0, 3, 3, 0}};
};

// Copies the half-open range [offset, offset + size). Nothing checks the bounds, so the range must
// lie inside geometry.bytes.
std::vector<std::uint8_t> Slice(const PicaPreparedGeometry& geometry, std::uint64_t offset, std::uint64_t size) {
    return {geometry.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            geometry.bytes.begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

TEST(PicaGeometryRegistry, EvictsExactlyTheLeastRecentlyUsedEntry) {
    PicaGeometryRegistry registry(3);
    const Draw draw(3);
    // The key doubles as the frame number, so keys 1, 2 and 3 start with last uses 1, 2 and 3 and
    // fill the capacity of three.
    for (std::uint64_t key = 1; key <= 3; ++key) ASSERT_TRUE(registry.Resolve(draw.Request(key, 1, key)).persistent);
    // Key 1 is used again, so key 2 is now the oldest.
    const PicaGeometryResolveResult hit = registry.Resolve(draw.Request(1, 1, 4));
    EXPECT_TRUE(hit.cacheHit);
    EXPECT_EQ(hit.geometry->lastUse, 4u);
    EXPECT_TRUE(registry.TakeEvictedIdentities().empty());

    // The entries now have last uses 1:4, 2:2 and 3:3, so adding key 4 must push out key 2.
    // Bringing key 2 back at frame 6 then pushes out key 3, whose last use is still 3.
    ASSERT_NE(registry.Resolve(draw.Request(4, 1, 5)).geometry, nullptr);
    EXPECT_EQ(registry.TakeEvictedIdentities(), std::vector<std::uint64_t>{2});
    // Taking the list also empties it, so an eviction is reported once.
    EXPECT_TRUE(registry.TakeEvictedIdentities().empty());
    EXPECT_FALSE(registry.Resolve(draw.Request(2, 1, 6)).cacheHit);
    EXPECT_EQ(registry.TakeEvictedIdentities(), std::vector<std::uint64_t>{3});
    EXPECT_TRUE(registry.Resolve(draw.Request(1, 1, 7)).cacheHit);
    EXPECT_TRUE(registry.Resolve(draw.Request(4, 1, 7)).cacheHit);

    const PicaGeometryRegistryStats stats = registry.Stats();
    // The three hits are key 1 at frame 4 and keys 1 and 4 at frame 7. The five builds are keys 1,
    // 2, 3 and 4, plus key 2 again after its eviction; that second build is not a rebuild, because
    // the old entry was gone.
    EXPECT_EQ(stats.hits, 3u);
    EXPECT_EQ(stats.cacheBuilds, 5u);
    EXPECT_EQ(stats.evictions, 2u);
    EXPECT_EQ(stats.rebuilds, 0u);
    EXPECT_EQ(stats.entries, 3u);

    // Clear resets the counters as well as the entries, and the dropped entries are not reported
    // as evicted.
    registry.Clear();
    EXPECT_EQ(registry.Stats().entries, 0u);
    EXPECT_EQ(registry.Stats().hits, 0u);
    EXPECT_TRUE(registry.TakeEvictedIdentities().empty());
}

TEST(PicaGeometryRegistry, NewVersionRebuildsInPlace) {
    PicaGeometryRegistry registry(2048);
    Draw draw(3);
    const PicaPreparedGeometry* first = registry.Resolve(draw.Request(7, 1)).geometry;
    ASSERT_NE(first, nullptr);
    std::array<float, 3> moved{9.0f, 9.0f, 9.0f};
    std::memcpy(draw.positions.data(), moved.data(), sizeof(moved));
    // The same version stands for the same bytes: nothing is rebuilt.
    EXPECT_TRUE(registry.Resolve(draw.Request(7, 1)).cacheHit);

    const PicaGeometryResolveResult rebuilt = registry.Resolve(draw.Request(7, 2));
    EXPECT_FALSE(rebuilt.cacheHit);
    EXPECT_TRUE(rebuilt.persistent);
    // The entry keeps its address across a rebuild, so a pointer held from version 1 now shows the
    // version 2 bytes. The key was never evicted, which is why the eviction list stays empty
    // below.
    EXPECT_EQ(rebuilt.geometry, first);
    EXPECT_EQ(rebuilt.geometry->identityVersion, 2u);
    float x = 0.0f;
    std::memcpy(&x, rebuilt.geometry->bytes.data(), sizeof(x));
    EXPECT_EQ(x, 9.0f);
    EXPECT_EQ(registry.Stats().rebuilds, 1u);
    EXPECT_EQ(registry.Stats().entries, 1u);
    EXPECT_TRUE(registry.TakeEvictedIdentities().empty());
}

TEST(PicaGeometryRegistry, UncachedRequestsShareTheScratchSlot) {
    PicaGeometryRegistry registry(2048);
    const Draw three(3);
    const Draw four(4, {0, 1, 3});
    // Version 0 alone makes the request uncacheable, even with a nonzero key and kind.
    PicaGeometryRequest versionZero = three.Request(5, 0);
    const PicaGeometryResolveResult first = registry.Resolve(versionZero);
    ASSERT_NE(first.geometry, nullptr);
    EXPECT_FALSE(first.persistent);
    EXPECT_EQ(first.geometry->bindings[0].size, 36u);

    PicaGeometryRequest unstable = four.Request(5, 3);
    // Here the version is usable and kind 0 is what rules out caching. The buffer grows from 3 *
    // 12 = 36 to 4 * 12 = 48 bytes, which shows that the shared slot was refilled.
    unstable.identityKind = 0;
    const PicaGeometryResolveResult second = registry.Resolve(unstable);
    EXPECT_EQ(second.geometry, first.geometry);  // the first result is overwritten
    EXPECT_EQ(second.geometry->bindings[0].size, 48u);
    EXPECT_EQ(registry.Stats().uncachedBuilds, 2u);
    EXPECT_EQ(registry.Stats().entries, 0u);
}

TEST(PicaGeometryRegistry, LaysOutStreamsPackedStreamsAndWidenedIndices) {
    PicaGeometryRegistry registry(2048);
    Draw draw(3);
    std::vector<std::uint8_t> colours(4 * 3, 0x80);
    draw.streams.push_back({{1, 4, false}, colours});
    draw.attributes.push_back({1, 1, 1, 4, 0});
    // Four 8-bit indices whose highest value is 2, so each vertex stream needs three elements.
    const std::vector<std::uint8_t> narrow{2, 0, 1, 1};
    PicaGeometryRequest request = draw.Request(3);
    request.indexData = narrow;
    request.indices16 = false;
    request.packedRequested = true;

    const PicaPreparedGeometry* geometry = registry.Resolve(request).geometry;
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->bindings.size(), 2u);
    EXPECT_EQ(geometry->bindings[0].offset, 0u);
    EXPECT_EQ(geometry->bindings[1].offset, 48u);  // 36 bytes, padded to 16
    EXPECT_EQ(geometry->bindings[1].stride, 4u);
    EXPECT_EQ(Slice(*geometry, 48, 12), colours);
    ASSERT_TRUE(geometry->packedAvailable) << geometry->packedError;
    ASSERT_EQ(geometry->packedBindings.size(), 2u);
    for (const PicaPreparedGeometryBinding& packed : geometry->packedBindings) {
        EXPECT_EQ(packed.offset % 16, 0u);
        EXPECT_EQ(packed.size, 3u * packed.stride);
    }
    // The index block comes last in the buffer. Each 8-bit index widens to two bytes, low byte
    // first, so 2, 0, 1, 1 takes 8 bytes and the buffer ends at indexOffset + 8.
    EXPECT_EQ(geometry->indexOffset % 4, 0u);
    EXPECT_EQ(geometry->elementCount, 4u);
    EXPECT_EQ(Slice(*geometry, geometry->indexOffset, 8), (std::vector<std::uint8_t>{2, 0, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(geometry->bytes.size(), geometry->indexOffset + 8);
    EXPECT_NE(geometry->contentHash, 0u);
}

TEST(PicaGeometryRegistry, PadsShortStreamsToTheHighestElementRead) {
    PicaGeometryRegistry registry(2048);
    Draw draw(2, {0, 3, 1});  // index 3 plus base vertex 1 reads vertex 4 of a 2-vertex stream
    std::vector<std::uint8_t> instance{1, 2, 3, 4};
    draw.streams.push_back({{1, 12, true}, instance});
    PicaGeometryRequest request = draw.Request(9);
    request.baseVertex = 1;
    request.packedRequested = true;

    const PicaPreparedGeometry* geometry = registry.Resolve(request).geometry;
    ASSERT_NE(geometry, nullptr);
    // The highest element read is 3 + 1 = 4, so the stream must hold five vertices, or 60 bytes.
    // The source supplies 24 and the other 36 are zeros.
    EXPECT_EQ(geometry->bindings[0].size, 5u * 12u);
    EXPECT_EQ(Slice(*geometry, 0, 24), draw.positions);
    EXPECT_EQ(Slice(*geometry, 24, 36), std::vector<std::uint8_t>(36, 0));
    // An instance stream does not grow with the vertex indices. It keeps one 12-byte record, here
    // 4 source bytes followed by 8 zeros.
    EXPECT_EQ(geometry->bindings[1].size, 12u);  // one instance record
    EXPECT_EQ(Slice(*geometry, geometry->bindings[1].offset, 12),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(geometry->packedAvailable) << geometry->packedError;
    EXPECT_EQ(geometry->packedBindings[0].size, 5u * geometry->packedBindings[0].stride);

    // The same draw without the base vertex is another shape: it must not hit the padded entry.
    PicaGeometryRequest plain = draw.Request(9);
    // Packing is requested here too, so the base vertex is the one setting that differs between
    // the two hashes.
    plain.packedRequested = true;
    EXPECT_NE(HashPicaGeometryRequest(plain), HashPicaGeometryRequest(request));

    Draw loose(1);
    PicaGeometryRequest vertices = loose.Request(10);
    // Without indices the vertex count sets the size: 3 * 12 = 36 bytes, although the source holds
    // a single vertex.
    vertices.indexed = false;
    vertices.indexData = {};
    vertices.vertexCount = 3;
    const PicaPreparedGeometry* unindexed = registry.Resolve(vertices).geometry;
    ASSERT_NE(unindexed, nullptr);
    EXPECT_EQ(unindexed->bindings[0].size, 36u);
    EXPECT_EQ(unindexed->elementCount, 3u);
}

TEST(PicaGeometryRegistry, UnusableGeometryFailsAndLeavesTheCacheAlone) {
    struct Case {
        const char* name;
        void (*change)(PicaGeometryRequest&, Draw&);
    };
    // Static, so that the lambda below can use it without a capture; a lambda with captures would
    // not convert to the plain function pointer in Case.
    static const std::vector<std::uint8_t> odd{0, 0, 1};
    const std::array<Case, 6> cases{{
        {"odd 16-bit byte count", [](PicaGeometryRequest& r, Draw&) { r.indexData = odd; }},
        {"no index bytes", [](PicaGeometryRequest& r, Draw&) { r.indexData = {}; }},
        {"stride 0", [](PicaGeometryRequest& r, Draw& d) {
             d.streams.push_back({{1, 0, false}, d.positions});
             // The request was filled in before this change, so its streams must be assigned again
             // to include the new one.
             r.streams = d.streams;
         }},
        {"empty stream", [](PicaGeometryRequest& r, Draw& d) {
             d.streams[0].bytes = {};
             r.streams = d.streams;
         }},
        {"vertex count 0", [](PicaGeometryRequest& r, Draw&) {
             r.indexed = false;
             r.vertexCount = 0;
         }},
        {"negative element", [](PicaGeometryRequest& r, Draw&) { r.baseVertex = -1; }},
    }};
    for (const Case& c : cases) {
        PicaGeometryRegistry registry(2048);
        Draw draw(3);
        ASSERT_TRUE(registry.Resolve(draw.Request(1)).persistent);
        // Same key with a newer version, so a usable request would rebuild the existing entry. A
        // refusal has to come before that entry is touched.
        PicaGeometryRequest request = draw.Request(1, 2);
        c.change(request, draw);
        const PicaGeometryResolveResult result = registry.Resolve(request);
        EXPECT_EQ(result.geometry, nullptr) << c.name;
        EXPECT_FALSE(result.persistent) << c.name;
        // The old version is still there and still hits.
        Draw original(3);
        EXPECT_TRUE(registry.Resolve(original.Request(1)).cacheHit) << c.name;
        EXPECT_EQ(registry.Stats().rebuilds, 0u) << c.name;

        request.identityVersion = 0;  // the scratch path refuses it too
        EXPECT_EQ(registry.Resolve(request).geometry, nullptr) << c.name;
    }
}

TEST(PicaGeometryRegistry, PackingFailureIsCountedButNotABuildFailure) {
    PicaGeometryRegistry registry(2048);
    Draw draw(3);
    draw.attributes = {{0, 0, 3, 4, 0}};  // four floats do not fit a 12-byte vertex
    PicaGeometryRequest request = draw.Request(4);
    request.packedRequested = true;
    const PicaPreparedGeometry* geometry = registry.Resolve(request).geometry;
    ASSERT_NE(geometry, nullptr);
    // Packing is an optional extra: the plain buffer is still returned, and the failure shows in
    // packedAvailable, packedError and the counter.
    EXPECT_FALSE(geometry->packedAvailable);
    EXPECT_EQ(geometry->packedError, "invalid PICA vertex attribute");
    EXPECT_TRUE(geometry->packedBindings.empty());
    EXPECT_EQ(registry.Stats().packedFailures, 1u);
}

}  // namespace
}  // namespace Fast::Tavro
