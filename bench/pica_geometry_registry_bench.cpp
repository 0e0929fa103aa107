// The geometry registry on the draw path: the content hash of a request, a cached hit, a rebuild of a
// changed geometry in place and a miss that evicts from a full cache, for a draw of three vertex streams
// (position, normal, texture coordinates) with 1,200 vertices and 3,600 16-bit indices, packed streams
// requested as NRI-owned draws ask.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fast/pica/pica_geometry_registry.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaNriSourceVertexAttribute;
using Fast::Renderer3ds::PicaNriSourceVertexStream;

// The benchmarks share one kind of draw and build requests whose vertex and index bytes are
// identical, so the key, version and frame passed to Request alone decide which case Resolve
// meets. Repeating key and version gives the hit, raising the version under one key gives the
// rebuild, and a key not used before gives the miss. The registry carries its state from one
// iteration to the next, so the hit and miss cases first bring it to a known state outside the
// timed loop.
constexpr std::uint32_t kVertices = 1200;

struct ThreeStreamDraw {
    ThreeStreamDraw()
        : positions(kVertices * 12, 0x3f), normals(kVertices * 6, 0x10), uvs(kVertices * 4, 0x22) {
        for (std::uint32_t i = 0; i < kVertices * 3; ++i) {
            // 7 and 1,200 share no factor, so the 3,600 steps visit each vertex exactly three
            // times in a scattered order. Step 100 gives 700, or 0x2BC, stored low byte first as
            // 0xBC, 0x02.
            const std::uint32_t index = (i * 7) % kVertices;
            indices.push_back(static_cast<std::uint8_t>(index & 0xFF));
            indices.push_back(static_cast<std::uint8_t>(index >> 8));
        }
        streams = {PicaNriSourceVertexStream{{0, 12, false}, positions}, PicaNriSourceVertexStream{{1, 6, false}, normals},
                   PicaNriSourceVertexStream{{2, 4, false}, uvs}};
    }
    PicaGeometryRequest Request(std::uint64_t key, std::uint64_t version, std::uint64_t frame) const {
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
        request.packedRequested = true;
        return request;
    }

    std::vector<std::uint8_t> positions;
    std::vector<std::uint8_t> normals;
    std::vector<std::uint8_t> uvs;
    std::vector<std::uint8_t> indices;
    std::vector<PicaNriSourceVertexStream> streams;
    // The third number is the component type (3 float, 2 short) and the fourth the count, so they
    // must agree with the stream strides: 3 floats fill 12 bytes, 3 shorts 6 and 2 shorts 4.
    std::vector<PicaNriSourceVertexAttribute> attributes{{0, 0, 3, 3, 0}, {1, 1, 2, 3, 0}, {2, 2, 2, 2, 0}};
};

void BM_GeometryContentHash(benchmark::State& state) {
    const ThreeStreamDraw draw;
    const PicaGeometryRequest request = draw.Request(1, 1, 1);
    for (auto _ : state) benchmark::DoNotOptimize(HashPicaGeometryRequest(request));
}
BENCHMARK(BM_GeometryContentHash);

void BM_GeometryResolveHit(benchmark::State& state) {
    const ThreeStreamDraw draw;
    PicaGeometryRegistry registry(2048);
    std::uint64_t frame = 1;
    // Builds the entry before timing starts; without it the first iteration would measure a build.
    registry.Resolve(draw.Request(7, 1, frame));
    for (auto _ : state) benchmark::DoNotOptimize(registry.Resolve(draw.Request(7, 1, ++frame)).geometry);
}
BENCHMARK(BM_GeometryResolveHit);

void BM_GeometryResolveRebuild(benchmark::State& state) {
    const ThreeStreamDraw draw;
    PicaGeometryRegistry registry(2048);
    std::uint64_t version = 1;
    for (auto _ : state) {
        // The version doubles as the frame number, so both rise together. The first iteration
        // meets an empty registry, and the later ones find key 7 under an older version.
        ++version;
        const PicaGeometryResolveResult result = registry.Resolve(draw.Request(7, version, version));
        if (result.geometry == nullptr || !result.geometry->packedAvailable) state.SkipWithError("build failed");
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(draw.positions.size() + draw.normals.size() + draw.uvs.size() +
                                                      draw.indices.size()));
}
BENCHMARK(BM_GeometryResolveRebuild);

// Every miss finds the cache full and scans its 2,048 entries for the least recently used one.
void BM_GeometryResolveMissEvicting(benchmark::State& state) {
    const ThreeStreamDraw draw;
    PicaGeometryRegistry registry(2048);
    std::uint64_t key = 1;
    // Fills the registry to its capacity and leaves key at 2049, the first key it has not seen.
    for (; key <= 2048; ++key) registry.Resolve(draw.Request(key, 1, key));
    for (auto _ : state) {
        const PicaGeometryResolveResult result = registry.Resolve(draw.Request(key, 1, key));
        if (result.geometry == nullptr || !result.geometry->packedAvailable) state.SkipWithError("build failed");
        ++key;
        benchmark::DoNotOptimize(registry.TakeEvictedIdentities());
    }
}
BENCHMARK(BM_GeometryResolveMissEvicting);

}  // namespace
