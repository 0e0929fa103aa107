#include "fast/tavro/grass/grass_cluster_selection.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

struct VisibilityQuery {
    const std::array<float, 16>& matrix;
    const std::array<float, 3>& camera;
    float maxDistance;
    float scale;
    bool frustum;
    const GrassLodPolicy* policy;
    bool distanceCut;
    GrassFrustumRadiusScale radiusScale;

    struct Visibility {
        std::uint8_t relation = kGrassSphereOutside;
        float retentionBound = 0.0f;
    };

    Visibility Classify(const std::array<float, 3>& center, float radius, float height, float minVisibility) const {
        const float dx = center[0] - camera[0], dy = center[1] - camera[1], dz = center[2] - camera[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float r = radius + height * std::max(scale - 1.0f, 0.0f);
        if (d2 > (r + maxDistance) * (r + maxDistance)) return {};
        const float surface = std::max(std::sqrt(d2) - r, 0.0f);
        if (distanceCut && surface > maxDistance) return {};
        std::uint8_t relation = kGrassSphereInside;
        if (frustum) {
            relation = ClassifyGrassSphereInFrustum(matrix, radiusScale, center, r);
            if (relation == kGrassSphereOutside) return {};
        }
        const float bound = policy != nullptr ? GrassLodRetentionUpperBound(*policy, surface) : 1.0f;
        if (minVisibility > bound) return {};
        return {relation, bound};
    }
    Visibility Classify(const GrassWorldCluster& c) const { return Classify(c.center, c.radius, c.height, c.visibility); }
    Visibility Classify(const GrassClusterVisibilityNode& n) const {
        return Classify(n.center, n.radius, n.maxHeight, n.minVisibility);
    }
};

VisibilityQuery MakeQuery(const std::array<float, 16>& m, const std::array<float, 3>& camera, float maxDistance,
                          float scale, bool frustum, const GrassLodPolicy* policy, bool distanceCut) {
    return {m, camera, maxDistance, scale, frustum, policy, distanceCut, BuildGrassFrustumRadiusScale(m)};
}

GrassClusterSelectionStats SelectGrassVisibility(const GrassWorldPlacement& p, const VisibilityQuery& query,
                                                 std::vector<std::uint32_t>* indices,
                                                 std::vector<GrassClusterWork>* work, std::uint32_t startNode,
                                                 bool ordered) {
    if (indices != nullptr) indices->clear();
    if (work != nullptr) work->clear();
    GrassClusterSelectionStats stats;
    const std::size_t anchorCount = p.cullingAnchors.size();
    auto clusterStep = [&](std::uint32_t c) {
        const GrassWorldCluster& cluster = p.clusters[c];
        const VisibilityQuery::Visibility v = query.Classify(cluster);
        if (v.relation == kGrassSphereOutside) return;
        if (indices != nullptr) {
            indices->push_back(c);
            stats.anchors += cluster.anchorCount;
        }
        if (work == nullptr) return;
        const std::uint32_t first = cluster.firstAnchor;
        if (first >= anchorCount) return;
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(cluster.anchorCount, anchorCount - first));
        const std::uint32_t end = GrassRetainedAnchorEnd(p, first, first + n, v.retentionBound);
        if (end == first) return;
        work->push_back({c, end, v.relation != kGrassSphereInside});
        stats.anchors += end - first;
    };
    const auto& nodes = p.visibilityNodes;
    if (!nodes.empty()) {
        if (startNode >= nodes.size()) return stats;
        for (std::uint32_t i = startNode, end = nodes[startNode].subtreeEnd; i < end;) {
            const GrassClusterVisibilityNode& node = nodes[i];
            ++stats.visitedNodes;
            if (query.Classify(node).relation == kGrassSphereOutside) {
                i = node.subtreeEnd;
                continue;
            }
            for (std::uint32_t k = 0; k < node.clusterCount; ++k) clusterStep(p.clusterOrder[node.firstCluster + k]);
            ++i;
        }
    } else {
        for (std::uint32_t c = 0; c < p.clusters.size(); ++c) clusterStep(c);
    }
    if (ordered) {
        if (indices != nullptr) OrderGrassClusters(*indices, [](std::uint32_t c) { return c; });
        if (work != nullptr) OrderGrassClusters(*work, [](const GrassClusterWork& w) { return w.cluster; });
    }
    stats.selected = static_cast<std::uint32_t>(indices != nullptr ? indices->size() : work != nullptr ? work->size() : 0);
    return stats;
}

// The refinement of one candidate with everything that does not depend on it taken out of the
// loop; the tests run in the order of the exact selection's, so the results are the same.
struct RefineContext {
    RefineContext(const GrassWorldPlacement& p, const std::array<float, 16>& m, const std::array<float, 3>& camera,
                  const GrassLodPolicy& policy, float bladeRadiusScale, bool frustum, GrassFrustumRadiusScale radiusScale)
        : clusters(p.clusters.data()),
          clusterCount(p.clusters.size()),
          anchors(p.cullingAnchors.data()),
          anchorCount(p.cullingAnchors.size()),
          placement(p),
          matrix(m),
          camera(camera),
          policy(policy),
          maxDistance(policy.drawDistance),
          heightScale(std::max(bladeRadiusScale - 1.0f, 0.0f)),
          frustum(frustum),
          radiusScale(radiusScale) {}

    // The distance and frustum tests: false when they drop the candidate.
    [[gnu::always_inline]] inline bool Sphere(const GrassClusterCandidate& candidate, float& surface,
                                              std::uint8_t& relation) const {
        if (candidate.cluster >= clusterCount) return false;
        const GrassWorldCluster& cluster = clusters[candidate.cluster];
        const float dx = cluster.center[0] - camera[0], dy = cluster.center[1] - camera[1],
                    dz = cluster.center[2] - camera[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float r = cluster.radius + cluster.height * heightScale;
        if (d2 > (r + maxDistance) * (r + maxDistance)) return false;
        surface = std::max(std::sqrt(d2) - r, 0.0f);
        if (surface > maxDistance) return false;
        relation = frustum ? ClassifyGrassSphereInFrustum(matrix, radiusScale, cluster.center, r) : kGrassSphereInside;
        return relation != kGrassSphereOutside;
    }

    // The retention bound and the anchor range of a candidate that passed the sphere tests.
    [[gnu::always_inline]] inline std::uint8_t Anchors(const GrassClusterCandidate& candidate, float surface,
                                                       std::uint8_t relation, GrassClusterWork& work,
                                                       std::uint32_t& firstOut) const {
        const GrassWorldCluster& cluster = clusters[candidate.cluster];
        const float bound = GrassLodRetentionUpperBound(policy, surface);
        if (cluster.visibility > bound) return GrassClusterRefiner::kDropped;
        const std::uint32_t first = cluster.firstAnchor;
        if (first >= anchorCount) return GrassClusterRefiner::kDropped;
        const std::uint32_t clusterEnd =
            first + static_cast<std::uint32_t>(std::min<std::size_t>(cluster.anchorCount, anchorCount - first));
        const std::uint32_t limit = candidate.anchorEnd < first ? first : std::min(clusterEnd, candidate.anchorEnd);
        std::uint32_t end = first;
        if (limit - first <= 8) {
            while (end < limit && !(anchors[end].visibility > bound)) ++end;
        } else {
            end = GrassRetainedAnchorEnd(placement, first, limit, bound);
        }
        if (end == limit && limit != clusterEnd && anchors[limit].visibility <= bound) {
            return GrassClusterRefiner::kRangeTooShort;
        }
        if (end == first) return GrassClusterRefiner::kDropped;
        work = {candidate.cluster, end, relation != kGrassSphereInside};
        firstOut = first;
        return GrassClusterRefiner::kSelected;
    }

    std::uint8_t Refine(const GrassClusterCandidate& candidate, GrassClusterWork& work) const {
        float surface = 0.0f;
        std::uint8_t relation = kGrassSphereOutside;
        if (!Sphere(candidate, surface, relation)) return GrassClusterRefiner::kDropped;
        std::uint32_t first = 0;
        return Anchors(candidate, surface, relation, work, first);
    }

    const GrassWorldCluster* clusters;
    std::size_t clusterCount;
    const GrassWorldCullingAnchor* anchors;
    std::size_t anchorCount;
    const GrassWorldPlacement& placement;
    const std::array<float, 16>& matrix;
    const std::array<float, 3>& camera;
    const GrassLodPolicy& policy;
    float maxDistance;
    float heightScale;
    bool frustum;
    GrassFrustumRadiusScale radiusScale;
};

}  // namespace

GrassClusterSelectionStats SelectGrassClusterWork(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                                                  const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                                  float bladeRadiusScale, bool frustumCulling,
                                                  std::vector<GrassClusterWork>& out) {
    const VisibilityQuery query = MakeQuery(m, camera, policy.drawDistance, bladeRadiusScale, frustumCulling, &policy, true);
    return SelectGrassVisibility(placement, query, nullptr, &out, 0, true);
}

GrassClusterSelectionStats SelectGrassClusterSubtreeWork(const GrassWorldPlacement& placement,
                                                         const std::array<float, 16>& m,
                                                         const std::array<float, 3>& camera,
                                                         const GrassLodPolicy& policy, float bladeRadiusScale,
                                                         bool frustumCulling, std::uint32_t startNode,
                                                         std::vector<GrassClusterWork>& out) {
    const VisibilityQuery query = MakeQuery(m, camera, policy.drawDistance, bladeRadiusScale, frustumCulling, &policy, true);
    return SelectGrassVisibility(placement, query, nullptr, &out, startNode, false);
}

std::uint32_t SplitGrassClusterSelection(const GrassWorldPlacement& p, const std::array<float, 16>& m,
                                         const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                         float bladeRadiusScale, bool frustumCulling, std::uint32_t parts,
                                         std::vector<std::uint32_t>& roots) {
    roots.clear();
    if (parts == 0 || p.visibilityNodes.empty()) return 0;
    const VisibilityQuery query = MakeQuery(m, camera, policy.drawDistance, bladeRadiusScale, frustumCulling, &policy, true);
    std::uint32_t visited = 0;
    auto visit = [&](auto& self, std::uint32_t n, std::uint32_t k) -> void {
        while (true) {
            ++visited;
            const GrassClusterVisibilityNode& node = p.visibilityNodes[n];
            if (query.Classify(node).relation == kGrassSphereOutside) return;
            if (k < 2 || node.clusterCount != 0) {
                roots.push_back(n);
                return;
            }
            const std::uint32_t left = n + 1;
            self(self, left, k / 2);
            n = p.visibilityNodes[left].subtreeEnd;
            k = k - k / 2;
        }
    };
    visit(visit, 0, parts);
    return visited;
}

GrassClusterRefiner::GrassClusterRefiner(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                                         const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                         float bladeRadiusScale, bool frustumCulling)
    : placement_(placement),
      matrix_(m),
      camera_(camera),
      policy_(policy),
      bladeRadiusScale_(bladeRadiusScale),
      frustumCulling_(frustumCulling),
      radiusScale_(BuildGrassFrustumRadiusScale(m)) {}

std::uint8_t GrassClusterRefiner::Refine(const GrassClusterCandidate& candidate, GrassClusterWork& work) const {
    const RefineContext context(placement_, matrix_, camera_, policy_, bladeRadiusScale_, frustumCulling_, radiusScale_);
    return context.Refine(candidate, work);
}

bool RefineGrassClusterCandidates(const GrassWorldPlacement& placement, std::span<const GrassClusterCandidate> candidates,
                                  const std::array<float, 16>& m, const std::array<float, 3>& camera,
                                  const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling,
                                  std::vector<GrassClusterWork>& out, std::uint64_t& anchors) {
    out.clear();
    anchors = 0;
    const RefineContext context(placement, m, camera, policy, bladeRadiusScale, frustumCulling,
                                BuildGrassFrustumRadiusScale(m));
    std::uint64_t total = 0;
    for (const GrassClusterCandidate& candidate : candidates) {
        float surface = 0.0f;
        std::uint8_t relation = kGrassSphereOutside;
        if (!context.Sphere(candidate, surface, relation)) continue;
        GrassClusterWork work;
        std::uint32_t first = 0;
        const std::uint8_t result = context.Anchors(candidate, surface, relation, work, first);
        if (result == GrassClusterRefiner::kRangeTooShort) {
            anchors = total;
            return false;
        }
        if (result == GrassClusterRefiner::kSelected) {
            out.push_back(work);
            total += work.anchorEnd - first;
        }
    }
    anchors = total;
    return true;
}

}  // namespace Fast::Tavro
