#pragma once

// The exact per-frame cluster work of a placement: the visible clusters with the prefix of their
// anchors the level of detail keeps, by walking the visibility index or by refining candidates.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fast/tavro/grass/grass_cluster_candidates.h"
#include "fast/tavro/grass/grass_cluster_order.h"
#include "fast/tavro/grass/grass_frustum.h"
#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

struct GrassClusterWork {
    std::uint32_t cluster = 0;
    std::uint32_t anchorEnd = 0;  // absolute; the range starts at the cluster's first anchor
    bool partial = false;         // the sphere crosses the frustum boundary
};

// The whole index, ordered by cluster index.
GrassClusterSelectionStats SelectGrassClusterWork(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                                                  const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                                  float bladeRadiusScale, bool frustumCulling,
                                                  std::vector<GrassClusterWork>& out);
// One subtree, in traversal order.
GrassClusterSelectionStats SelectGrassClusterSubtreeWork(const GrassWorldPlacement& placement,
                                                         const std::array<float, 16>& m,
                                                         const std::array<float, 3>& camera,
                                                         const GrassLodPolicy& policy, float bladeRadiusScale,
                                                         bool frustumCulling, std::uint32_t startNode,
                                                         std::vector<GrassClusterWork>& out);
// Subtree roots for about `parts` parallel jobs; returns the nodes classified.
std::uint32_t SplitGrassClusterSelection(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                                         const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                         float bladeRadiusScale, bool frustumCulling, std::uint32_t parts,
                                         std::vector<std::uint32_t>& roots);

// Refines candidates of an envelope for one frame; usable from several threads at once.
class GrassClusterRefiner {
public:
    static constexpr std::uint8_t kDropped = 0;
    static constexpr std::uint8_t kSelected = 1;
    static constexpr std::uint8_t kRangeTooShort = 2;

    GrassClusterRefiner(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                        const std::array<float, 3>& camera, const GrassLodPolicy& policy, float bladeRadiusScale,
                        bool frustumCulling);
    // A candidate naming a cluster the placement does not have is dropped.
    std::uint8_t Refine(const GrassClusterCandidate& candidate, GrassClusterWork& work) const;

private:
    const GrassWorldPlacement& placement_;
    std::array<float, 16> matrix_;
    std::array<float, 3> camera_;
    const GrassLodPolicy& policy_;
    float bladeRadiusScale_;
    bool frustumCulling_;
    GrassFrustumRadiusScale radiusScale_;
};

// False at the first candidate whose range is too short; `out` then holds the items refined so far.
bool RefineGrassClusterCandidates(const GrassWorldPlacement& placement, std::span<const GrassClusterCandidate> candidates,
                                  const std::array<float, 16>& m, const std::array<float, 3>& camera,
                                  const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling,
                                  std::vector<GrassClusterWork>& out, std::uint64_t& anchors);

}  // namespace Fast::Tavro
