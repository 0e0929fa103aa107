#pragma once

// The anchors of one surface regrouped into spatial clusters of a cubic cell grid, so the frame
// pass culls and selects whole clusters. Runs on a placement worker.

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "fast/tavro/grass/grass_source_surface.h"

namespace Fast::Tavro {

struct GrassAnchorCluster {
    std::uint32_t firstAnchor = 0;
    std::uint32_t anchorCount = 0;  // 1 .. 65,535
    std::array<float, 3> center{};
    float radius = 0.0f;
    float height = 0.0f;  // tallest blade, at least 0
};
static_assert(std::is_trivially_copyable_v<GrassAnchorCluster>);

struct GrassPlacementSet {
    std::vector<GrassAnchor> anchors;  // each cluster's anchors contiguous, by ascending stable value
    std::vector<GrassAnchorCluster> clusters;  // ascending cell order, covering `anchors` without gaps
};

// Largest anchor count of one cluster: the GPU selection counts a cluster's blades in 16 bits.
inline constexpr std::uint32_t kGrassClusterAnchorLimit = 65535;

// Clusters of the cells of edge max(1, cellSize); a cell holding more than the limit becomes
// consecutive clusters in sorted order. Throws std::runtime_error for 2^32 or more anchors or a
// position whose cell does not fit 32 bits. The result does not depend on the thread count.
GrassPlacementSet BuildGrassPlacementSet(std::vector<GrassAnchor> anchors, float cellSize);

}  // namespace Fast::Tavro
