#pragma once

// The immutable world-space placement of one grass mesh, its element records and the input of its
// build. Element records are copied byte for byte into the persistent cache and GPU buffers, so
// their sizes are fixed.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

struct GrassWorldAnchor {
    std::array<float, 3> position{};
    float height = 0.0f;
    float halfWidth = 0.0f;
    float phase = 0.0f;
    std::uint32_t widthAxis = 0;  // two s16, x low
    std::uint32_t normal = 0;     // octahedral, two s16, x low
    std::uint32_t seed = 0;
    std::uint32_t color = 0;  // R low, then G, B, alpha 255; 0 without colour
    std::uint64_t surfaceReference = 0;
};

struct GrassWorldCullingAnchor {
    std::array<float, 3> position{};
    float visibility = 0.0f;
};

struct GrassWorldCluster {
    std::uint32_t firstAnchor = 0;
    std::uint32_t anchorCount = 0;
    std::array<float, 3> center{};
    float radius = 0.0f;
    float height = 0.0f;
    float visibility = 0.0f;
};

struct GrassClusterVisibilityNode {
    std::array<float, 3> center{};
    float radius = 0.0f;
    float maxHeight = 0.0f;
    std::uint32_t firstCluster = 0;
    std::uint32_t clusterCount = 0;  // 0 for an interior node
    std::uint32_t subtreeEnd = 0;
    float minVisibility = 1.0f;
};

struct GrassMidrangeCluster {
    std::uint32_t firstAnchor = 0;  // position in the midrange anchor order
    std::uint32_t anchorCount = 0;
    std::array<float, 3> center{};
    float radius = 0.0f;
    float maxHeight = 0.0f;
    float visibility = 0.0f;
    std::array<float, 3> representative{};
};

struct GrassShadowGridPoint {
    std::array<float, 3> position{};
    float one = 1.0f;
    std::array<float, 3> normal{};
    std::uint32_t surface = 0;
};

struct GrassShadowGridReference {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    float weight = 0.0f;  // share of `second`
};

struct GrassShadowSurface {
    std::array<float, 4> a{};
    std::array<float, 4> b{};
    std::array<float, 4> c{};
    std::array<float, 4> normal{};
};

class GrassMidrangeClusters {
public:
    struct Node {
        std::array<float, 3> center{};
        float radius = 0.0f;
        float maxHeight = 0.0f;
        float minVisibility = 1.0f;
        std::uint32_t firstCluster = 0;
        std::uint32_t clusterCount = 0;
        std::uint32_t subtreeEnd = 0;
    };

    GrassMidrangeClusters() = default;
    GrassMidrangeClusters(const GrassMidrangeClusters&) = default;
    GrassMidrangeClusters& operator=(const GrassMidrangeClusters&) = default;
    GrassMidrangeClusters(GrassMidrangeClusters&& other) noexcept { *this = std::move(other); }
    // Takes the other's arrays and counters and leaves its arrays empty.
    GrassMidrangeClusters& operator=(GrassMidrangeClusters&& other) noexcept;

    std::vector<std::uint32_t> anchorOrder;
    std::vector<GrassMidrangeCluster> clusters;
    std::vector<std::uint32_t> anchorClusters;
    std::vector<std::uint32_t> clusterOrder;
    std::vector<Node> nodes;
    std::uint32_t largeClusterCount = 0;
    std::uint32_t largestCluster = 0;
    std::uint32_t splitInteriorRanges = 0;
};

static_assert(sizeof(GrassWorldAnchor) == 48 && std::is_trivially_copyable_v<GrassWorldAnchor>);
static_assert(sizeof(GrassWorldCullingAnchor) == 16 && std::is_trivially_copyable_v<GrassWorldCullingAnchor>);
static_assert(sizeof(GrassWorldCluster) == 32 && std::is_trivially_copyable_v<GrassWorldCluster>);
static_assert(sizeof(GrassClusterVisibilityNode) == 36 && std::is_trivially_copyable_v<GrassClusterVisibilityNode>);
static_assert(sizeof(GrassMidrangeCluster) == 44 && std::is_trivially_copyable_v<GrassMidrangeCluster>);
static_assert(sizeof(GrassMidrangeClusters::Node) == 36 && std::is_trivially_copyable_v<GrassMidrangeClusters::Node>);
static_assert(sizeof(GrassShadowGridPoint) == 32 && std::is_trivially_copyable_v<GrassShadowGridPoint>);
static_assert(sizeof(GrassShadowGridReference) == 12 && std::is_trivially_copyable_v<GrassShadowGridReference>);
static_assert(sizeof(GrassShadowSurface) == 64 && std::is_trivially_copyable_v<GrassShadowSurface>);

struct GrassWorldPlacement {
    std::uint64_t world = 0;
    std::uint64_t transformVersion = 0;  // never 0
    std::uint64_t frame = 0;
    std::vector<GrassWorldAnchor> anchors;
    std::vector<GrassWorldCullingAnchor> cullingAnchors;
    std::vector<GrassWorldCluster> clusters;
    std::vector<std::uint32_t> clusterOrder;
    std::vector<GrassClusterVisibilityNode> visibilityNodes;
    GrassMidrangeClusters midrange;
    std::vector<GrassShadowGridPoint> shadowGridPoints;
    std::vector<GrassShadowGridReference> shadowGridReferences;
    std::vector<GrassShadowSurface> shadowSurfaces;
};

// The build input; it owns none of the spans, the mask or the rule.
struct GrassWorldPlacementRequest {
    GrassTextureColorSource colorSource;
    GrassTextureWrap wrapU = GrassTextureWrap::Repeat;
    GrassTextureWrap wrapV = GrassTextureWrap::Repeat;
    std::uint64_t world = 0;
    std::uint64_t transformVersion = 0;
    std::uint64_t frame = 0;
    std::span<const GrassAnchor> anchors;
    std::span<const GrassAnchorCluster> clusters;
    bool buildShadowGrid = false;
    std::span<const GrassSourceVertex> vertices;  // read by the shadow grid only
    std::array<float, 16> transform{};             // mesh to world, row-major
    bool identityTransform = true;
    float normalOffset = 0.0f;
    float heightScale = 1.0f;
    float midrangeCellExtent = 0.0f;  // 0: no midrange clusters
    bool midrangeAdaptive = false;
    std::uint32_t midrangeAdaptiveCapacity = 128;  // 50 .. 10000
    const GrassScalarMask* interiorMask = nullptr;
    const GrassPlacementRule* rule = nullptr;
};

// FNV-1a 64 over everything of the request that shapes the placement; never 0.
std::uint64_t TransformVersion(const GrassWorldPlacementRequest& request);

// The whole build. Throws std::runtime_error ("grass shadow ...") and std::invalid_argument
// ("invalid Grass ...") on bad input; nothing is returned then.
GrassWorldPlacement BuildGrassWorldPlacement(const GrassWorldPlacementRequest& request);
GrassWorldPlacement BuildPlacement(const GrassWorldPlacementRequest& request, std::uint64_t version);

// Whether a placement keeps every invariant its readers rely on: equal array lengths, cluster and
// leaf ranges in bounds, permutations, well-formed pre-order trees, anchors of a cluster in
// ascending visibility, midrange and shadow grid indices in range. False with the first broken rule
// in `message`.
bool CheckGrassWorldPlacement(const GrassWorldPlacement& placement, std::string* message);

}  // namespace Fast::Tavro
