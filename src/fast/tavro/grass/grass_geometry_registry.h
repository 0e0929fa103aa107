#pragma once

// Extracts a grass source draw's geometry from its raw PICA vertex and index bytes (positions,
// mapped texture coordinates, a triangle list, an optional per-vertex alpha) and keeps it in a
// bounded cache keyed by the draw's geometry identity. Renderer thread only; no lock.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fast/tavro/grass/pica_grass_texture_coordinates.h"

namespace Fast::Tavro {

// One vertex of a grass source. The registry fills the position and the texture coordinate.
struct GrassSourceVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{0.0f, 1.0f, 0.0f};
    std::array<float, 2> uv{};
    std::array<float, 3> auxiliary{};
};

// The 8-byte layout of one vertex stream; hashed byte for byte in this order.
struct GrassVertexStreamLayout {
    std::uint32_t stride = 0;      // bytes per vertex
    std::uint8_t format = 0;       // 0 s8, 1 u8, 2 s16, 3 f32
    std::uint8_t components = 0;
    std::uint16_t offset = 0;      // of the first component within a vertex
};

struct GrassVertexStream {
    std::span<const std::uint8_t> bytes;
    GrassVertexStreamLayout layout;
};

// One draw's grass source geometry as the guest gave it.
struct GrassGeometryRequest {
    std::uint64_t geometryId = 0;  // 0: none
    std::uint64_t contentHash = 0;
    std::uint8_t cacheable = 0;
    std::uint64_t frame = 0;
    GrassVertexStream position;
    GrassVertexStream texcoord;
    std::span<const std::uint8_t> indices;
    std::uint8_t indexed = 0;
    std::uint8_t indexType = 0;  // 0 8-bit, 1 16-bit
    std::int32_t indexBase = 0;
    std::uint32_t vertexCount = 0;  // of a draw that is not indexed
    std::uint8_t topology = 0;      // the draw's code: 0 list, 1 strip, 2 fan, 3 geometry
    PicaGrassTextureCoordinateTransform transform;
    PicaGrassTextureCoordinateEligibility eligibility = 0;
    GrassVertexStream alpha;  // absent when its bytes are empty
    float alphaScale = 1.0f;
};

struct GrassPreparedGeometry {
    std::uint64_t geometryId = 0;
    std::uint64_t positionHash = 0;
    std::uint64_t contentVersion = 0;
    std::uint64_t lastUse = 0;
    std::shared_ptr<const std::vector<GrassSourceVertex>> vertices;
    std::shared_ptr<const std::vector<std::uint32_t>> indices;
    std::shared_ptr<const std::vector<float>> alpha;  // null without an alpha stream and with scale 1
};

struct GrassGeometryResolution {
    // Valid until the next Resolve or Clear; callers copy the shared lists they keep.
    const GrassPreparedGeometry* geometry = nullptr;
    bool reused = false;
    bool cached = false;
};

struct GrassGeometryRegistryStats {
    std::uint64_t hits = 0;
    std::uint64_t builds = 0;
    std::uint64_t replacements = 0;
    std::uint64_t uncachedBuilds = 0;
    std::uint64_t evictions = 0;
    std::uint64_t entries = 0;  // at the last resolution
};

class GrassGeometryRegistry {
public:
    // A capacity of 0 is taken as 1.
    explicit GrassGeometryRegistry(std::uint64_t capacity);
    ~GrassGeometryRegistry();
    GrassGeometryRegistry(const GrassGeometryRegistry&) = delete;
    GrassGeometryRegistry& operator=(const GrassGeometryRegistry&) = delete;

    // Finds or builds the prepared geometry; a null geometry when the bytes do not make one.
    GrassGeometryResolution Resolve(const GrassGeometryRequest& request);
    GrassGeometryRegistryStats Stats() const;
    void Clear();
    std::uint64_t Size() const;
    std::uint64_t Capacity() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
