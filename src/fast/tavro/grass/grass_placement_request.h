#pragma once

// What the grass pass asks of the placement builder for one grass mesh under one rule, the answer
// it gets back, and the version hashes that decide when an earlier placement can be reused.

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_overlay_records.h"
#include "fast/tavro/grass/grass_placement_view.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_texture_wrap.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fast/tavro/settings/grass_generation_settings.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

struct GrassPlacementKey {
    std::uint64_t geometry = 0;
    std::uint64_t placementVersion = 0;
    std::uint64_t texture = 0;
    std::uint32_t ruleId = 0;

    friend bool operator==(const GrassPlacementKey&, const GrassPlacementKey&) = default;
};

struct GrassPlacementKeyHash {
    std::uint64_t operator()(const GrassPlacementKey& key) const;
};

struct GrassAsyncPlacementRequest {
    GrassPlacementKey key;
    std::uint64_t sourceVersion = 0;
    std::uint64_t world = 0;
    std::uint64_t frame = 0;
    std::uint64_t meshHash = 0;
    std::uint64_t textureHash = 0;
    std::uint8_t textureSlot = 0;
    GrassTextureWrap wrapU = GrassTextureWrap::Repeat;
    GrassTextureWrap wrapV = GrassTextureWrap::Repeat;
    std::array<float, 16> transform{};  // row-major; row 4 is the projective w
    bool identity = true;
    std::shared_ptr<const std::vector<GrassSourceVertex>> vertices;
    std::shared_ptr<const std::vector<std::uint32_t>> indices;
    std::shared_ptr<GrassScalarMask> mask;  // acquired by the builder's worker
    GrassTextureColorSource color;          // acquired by the builder's worker
    std::uint64_t maskTexture = 0;
    std::uint64_t colorTexture = 0;
    GrassPlacementRule rule;
    GrassGenerationSettings generation;
    std::uint32_t budget = 0;
    float cullingClusterSize = 1.0f;
    float normalOffset = 0.0f;
    float heightScale = 1.0f;
    float midrangeCellExtent = 0.0f;
    bool midrangeAdaptive = false;
    std::uint32_t midrangeAdaptiveCapacity = 128;
    GrassPlacementView view;
    bool shadow = false;
    std::shared_ptr<const GrassOverlaySet> overlays;
};

struct GrassPlacementCompletion {
    std::shared_ptr<const GrassWorldPlacement> placement;  // null when failed or discarded
    double buildMilliseconds = 0.0;
};

struct GrassAsyncPlacementResult {
    enum : std::uint8_t { Unavailable = 0, Pending = 1, Ready = 2, Failed = 3 };

    std::uint8_t state = Unavailable;
    std::shared_ptr<const GrassWorldPlacement> placement;  // set only when Ready
    bool queued = false;                                   // this call queued the build
    double buildMilliseconds = 0.0;
    std::shared_future<GrassPlacementCompletion> future;  // set only when Pending

    // Blocks until a pending result settles; a dropped job gives Failed.
    void WaitUntilReady();
};

// The placement-shape version the pass stores in the key: the geometry version folded with the
// rule version and the cluster cell size. May be 0.
std::uint64_t GrassPlacementVersion(std::uint64_t geometryVersion, const GrassPlacementRule& rule,
                                    const GrassGenerationSettings& generation, float cullingClusterSize);

// The identity of one placement in the world; `meshKey` 0 falls back to `meshHash`. Never 0.
std::uint64_t GrassPlacementWorldIdentity(std::uint64_t meshKey, std::uint64_t meshHash,
                                          const GrassPlacementKey& key, std::uint8_t textureSlot);

// Everything that shapes the placement except the budget, the shadow flag and the view. Never 0.
std::uint64_t GrassPlacementSourceVersion(const GrassAsyncPlacementRequest& request);

}  // namespace Fast::Tavro
