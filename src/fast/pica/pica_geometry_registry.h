#pragma once

// A draw's vertex streams and indices as one byte image ready for a GPU buffer, kept across frames for
// geometry with a stable identity (least recently used evicted) and rebuilt per draw otherwise.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fast/pica/pica_nri_vertex_layout.h"

namespace Fast::Tavro {

struct PicaGeometryRequest {
    std::uint64_t identityKey = 0;
    std::uint64_t identityVersion = 0;  // stands for the vertex and index bytes
    std::uint8_t identityKind = 0;      // 1 when the identity is stable across frames
    std::uint64_t frame = 0;
    std::span<const Renderer3ds::PicaNriSourceVertexStream> streams;
    std::span<const Renderer3ds::PicaNriSourceVertexAttribute> attributes;
    std::span<const std::uint8_t> indexData;
    bool indexed = false;
    bool indices16 = false;  // else 8-bit
    std::uint32_t vertexCount = 0;  // of a non-indexed draw
    std::int32_t baseVertex = 0;    // added to every index
    bool packedRequested = false;
};

struct PicaPreparedGeometryBinding {
    std::uint32_t binding = 0;
    std::uint64_t offset = 0;  // into the byte image
    std::uint64_t size = 0;
    std::uint32_t stride = 0;
};

struct PicaPreparedGeometry {
    std::uint64_t identityKey = 0;
    std::uint64_t identityVersion = 0;
    std::uint64_t contentHash = 0;  // never 0
    std::uint64_t lastUse = 0;
    // Streams at 16-byte aligned offsets, then the packed streams (16-byte aligned), then the 16-bit
    // indices (4-byte aligned).
    std::vector<std::uint8_t> bytes;
    std::vector<PicaPreparedGeometryBinding> bindings;
    std::vector<PicaPreparedGeometryBinding> packedBindings;
    std::uint64_t indexOffset = 0;
    std::uint32_t elementCount = 0;  // indices of an indexed draw, else vertices
    bool indexed = false;
    bool packedAvailable = false;
    std::string packedError;
};

struct PicaGeometryResolveResult {
    const PicaPreparedGeometry* geometry = nullptr;  // null when the build failed
    bool cacheHit = false;
    bool persistent = false;  // lives in the cache, not in the scratch slot
};

struct PicaGeometryRegistryStats {
    std::uint64_t hits = 0;
    std::uint64_t cacheBuilds = 0;
    std::uint64_t rebuilds = 0;  // in place, for a new version or content hash
    std::uint64_t uncachedBuilds = 0;
    std::uint64_t evictions = 0;
    std::uint64_t packedFailures = 0;
    std::uint64_t entries = 0;
};

// FNV-1a over the request's shape (flags, counts, stream and attribute layout, index byte count, base
// vertex); never 0. The vertex and index bytes are left out: the identity version stands for them.
std::uint64_t HashPicaGeometryRequest(const PicaGeometryRequest& request);

// Builds `request` into `out`; false (with `out` in an unspecified state) when the geometry is unusable.
// Every stream is zero-padded so that the draw's highest element (largest index plus the base vertex, or
// the last vertex) lies inside it; an element below 0 fails.
bool BuildPicaPreparedGeometry(const PicaGeometryRequest& request, std::uint64_t contentHash,
                               PicaPreparedGeometry& out);

// Single-threaded: the frame-recording thread alone uses it.
class PicaGeometryRegistry {
public:
    explicit PicaGeometryRegistry(std::uint64_t capacity);  // 0 is taken as 1
    ~PicaGeometryRegistry();
    PicaGeometryRegistry(const PicaGeometryRegistry&) = delete;
    PicaGeometryRegistry& operator=(const PicaGeometryRegistry&) = delete;

    // The scratch geometry stays valid until the next Resolve, a cached one until it is evicted or the
    // registry cleared.
    PicaGeometryResolveResult Resolve(const PicaGeometryRequest& request);
    // Identity keys evicted since the last call.
    std::vector<std::uint64_t> TakeEvictedIdentities();
    PicaGeometryRegistryStats Stats() const;
    // Forgets everything without recording evictions.
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
