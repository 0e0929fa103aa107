#pragma once

// The exact per-frame cluster work of a placement: the visible clusters with the prefix of their
// anchors the level of detail keeps, by walking the visibility index or by refining candidates.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fast/tavro/grass/grass_cluster_candidates.h"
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

// Ascending by the 32-bit cluster index `key` gives an entry (the indices of one list are distinct):
// a comparison sort below 1,024 entries, else a stable radix sort on 11-bit digits.
template <typename T, typename Key>
void OrderGrassClusters(std::vector<T>& list, Key key) {
    if (list.size() < 1024) {
        std::sort(list.begin(), list.end(), [&](const T& a, const T& b) {
            return static_cast<std::uint32_t>(key(a)) < static_cast<std::uint32_t>(key(b));
        });
        return;
    }
    std::uint32_t largest = 0;
    for (const T& entry : list) largest = std::max(largest, static_cast<std::uint32_t>(key(entry)));
    if (largest == 0) return;
    std::vector<T> scratch(list.size());
    std::vector<T>* from = &list;
    std::vector<T>* to = &scratch;
    for (std::uint32_t shift = 0; shift < 32; shift += 11) {
        std::array<std::uint32_t, 2048> counts{};
        for (const T& entry : *from) ++counts[(static_cast<std::uint32_t>(key(entry)) >> shift) & 2047u];
        std::uint32_t offset = 0;
        for (std::uint32_t& count : counts) {
            const std::uint32_t n = count;
            count = offset;
            offset += n;
        }
        for (const T& entry : *from) (*to)[counts[(static_cast<std::uint32_t>(key(entry)) >> shift) & 2047u]++] = entry;
        std::swap(from, to);
        if (shift + 11 >= 32 || (largest >> (shift + 11)) == 0) break;
    }
    if (from != &list) list = std::move(*from);
}

}  // namespace Fast::Tavro
