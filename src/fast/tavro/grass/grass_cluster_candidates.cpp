/*
 * Selects clusters conservatively: one is dropped only when the bounds for the whole envelope rule
 * it out, so the list can serve many frames. An envelope is made from one frame's matrix and
 * camera, and later frames test theirs against it to learn whether the list still holds. Selection
 * walks the visibility nodes, classifies nodes and clusters with the same query, and cuts each
 * cluster's anchors at a loosened retention bound. The split step uses that query too, so it hands
 * out only subtrees that selection would also enter.
 */
#include "fast/tavro/grass/grass_cluster_candidates.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

double Length3(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }

// Offsets of clip x, y and w within a matrix column. Clip z is left out, so neither the envelope
// nor the culling here depends on depth.
constexpr std::array<std::size_t, 3> kRows = {0, 1, 3};

struct EnvelopeQuery {
    const GrassCandidateEnvelope& envelope;
    const GrassLodPolicy& policy;
    float scale;
    bool frustum;
    std::array<double, 3> rowLength{};

    struct Result {
        bool candidate = false;
        float retentionBound = 0.0f;
    };

    EnvelopeQuery(const GrassCandidateEnvelope& e, const GrassLodPolicy& p, float s, bool f)
        : envelope(e), policy(p), scale(s), frustum(f) {
        // A row's length is the most its clip value can change when a point moves by one unit,
        // which turns a world radius into a clip margin.
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t k = kRows[i];
            rowLength[i] = Length3(e.rows[k], e.rows[4 + k], e.rows[8 + k]);
        }
    }

    Result Classify(const std::array<float, 3>& center, float radius, float height, float minVisibility) const {
        const GrassCandidateEnvelope& e = envelope;
        const double px = center[0], py = center[1], pz = center[2];
        const double ox = e.origin[0], oy = e.origin[1], oz = e.origin[2];
        const double dist = Length3(px - ox, py - oy, pz - oz);
        // Blades scaled above 1 reach further out, by their height times the excess; a scale below
        // 1 does not shrink the sphere.
        const float r = std::max(radius + height * std::max(scale - 1.0f, 0.0f), 0.0f);
        // Rounding error grows with the size of the coordinates, so the margin does too, with a
        // small fixed part near the origin.
        const double epsilon = (Length3(px, py, pz) + Length3(ox, oy, oz) + r) * 1e-5 + 0.001;
        const double R = r + epsilon;
        // The least surface distance for any camera within the travel: a centre 500 away with R 20
        // and travel 96 gives 384. Using the build camera's own distance would lose clusters that
        // a later frame comes close to.
        const double D = std::max(dist - R - e.cameraTravel, 0.0);
        if (D > policy.drawDistance) return {};
        const float bound = GrassLodRetentionUpperBound(policy, static_cast<float>(D)) + 0.000001f;
        if (minVisibility > bound) return {};
        if (!frustum) return {true, bound};
        std::array<double, 3> clip{};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t k = kRows[i];
            clip[i] = e.cameraClip[k] + e.rows[k] * (px - ox) + e.rows[4 + k] * (py - oy) + e.rows[8 + k] * (pz - oz);
            // A clip value that is not finite proves nothing about visibility, so the sphere stays
            // a candidate.
            if (!std::isfinite(clip[i])) return {true, bound};
        }
        const double a = e.rowTolerance;
        std::array<double, 3> t{}, rr{};
        for (std::size_t i = 0; i < 3; ++i) {
            // The first margin bounds how far the centre's clip value can drift: the row change
            // times the distance, plus the slack allowed at the build camera. The second bounds
            // the sphere's extent under a row that has grown by the tolerance.
            t[i] = (dist + epsilon) * a + e.clipSlack[i];
            rr[i] = R * (a + rowLength[i]);
        }
        const double X = clip[0], Y = clip[1], W = clip[2];
        if (W + t[2] + rr[2] <= 1e-7) return {};
        // The widest w in the envelope serves as the limit for both sides. With W 10 and margins 1
        // and 2 it is 13; an X of 20 with margins 1 and 3 still reaches only down to 16 and is
        // dropped, while an X of 16 reaches 12 and stays.
        const double wMax = std::abs(W) + t[2] + rr[2];
        if (X + t[0] + rr[0] + wMax < 0 || X - t[0] - rr[0] > wMax || Y + t[1] + rr[1] + wMax < 0 ||
            Y - t[1] - rr[1] > wMax) {
            return {};
        }
        return {true, bound};
    }
};

void ClusterCandidate(const GrassWorldPlacement& p, const EnvelopeQuery& query, std::uint32_t c,
                      std::vector<GrassClusterCandidate>& out, GrassClusterSelectionStats& stats) {
    const GrassWorldCluster& cluster = p.clusters[c];
    const EnvelopeQuery::Result result = query.Classify(cluster.center, cluster.radius, cluster.height, cluster.visibility);
    if (!result.candidate) return;
    const std::size_t anchors = p.cullingAnchors.size();
    const std::uint32_t first = cluster.firstAnchor;
    if (first >= anchors) return;
    // The count is cut to the anchors that exist, so the search cannot read past the array.
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(cluster.anchorCount, anchors - first));
    const std::uint32_t end = GrassRetainedAnchorEnd(p, first, first + n, result.retentionBound);
    if (end == first) return;
    out.push_back({c, end, cluster});
    stats.anchors += end - first;
}

// Tests the node's greatest height and least visibility, so a rejection must hold for everything
// below it; this needs the node's values to enclose those of its subtree.
bool NodeCandidate(const GrassClusterVisibilityNode& node, const EnvelopeQuery& query) {
    return query.Classify(node.center, node.radius, node.maxHeight, node.minVisibility).candidate;
}

}  // namespace

std::uint32_t GrassRetainedAnchorEnd(const GrassWorldPlacement& placement, std::uint32_t first, std::uint32_t end,
                                     float bound) {
    const auto& anchors = placement.cullingAnchors;
    std::uint32_t i = first;
    for (const std::uint32_t linearEnd = std::min(end, first + 8); i < linearEnd; ++i) {
        if (anchors[i].visibility > bound) return i;
    }
    // For the range 100 to 120 the scan has covered 100 to 107 and the search covers 108 to 119.
    // It relies on ascending visibility and gives the end when no anchor exceeds the bound.
    std::uint32_t lo = i, hi = end;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (anchors[mid].visibility > bound) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

GrassClusterCandidate GrassCandidateOfCluster(const GrassWorldPlacement& placement, std::uint32_t cluster,
                                              std::uint32_t anchorEnd) {
    GrassClusterCandidate candidate{cluster, anchorEnd, {}};
    if (cluster < placement.clusters.size()) candidate.geometry = placement.clusters[cluster];
    return candidate;
}

GrassCandidateEnvelope MakeGrassCandidateEnvelope(const std::array<float, 16>& m, const std::array<float, 3>& camera,
                                                  float cameraTravel, float rowTolerance, float offsetMargin) {
    GrassCandidateEnvelope e;
    for (std::size_t i = 0; i < 12; ++i) e.rows[i] = m[i];
    e.origin = camera;
    e.cameraTravel = cameraTravel;
    e.rowTolerance = rowTolerance;
    const double cx = camera[0], cy = camera[1], cz = camera[2];
    for (std::size_t k = 0; k < 4; ++k) {
        // The matrix is stored by columns, so row k lies at k, 4 + k, 8 + k and 12 + k. Keeping
        // clip values relative to the camera spares later tests the raw translation.
        e.cameraClip[k] = e.rows[k] * cx + e.rows[4 + k] * cy + e.rows[8 + k] * cz + static_cast<double>(m[12 + k]);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t k = kRows[i];
        const double length = Length3(e.rows[k], e.rows[4 + k], e.rows[8 + k]);
        e.clipSlack[i] = static_cast<float>(static_cast<double>(cameraTravel) * offsetMargin * length);
    }
    return e;
}

bool GrassCandidateEnvelopeContains(const GrassCandidateEnvelope& e, const std::array<float, 16>& m,
                                    const std::array<float, 3>& camera) {
    const double travel = Length3(static_cast<double>(camera[0]) - e.origin[0],
                                  static_cast<double>(camera[1]) - e.origin[1],
                                  static_cast<double>(camera[2]) - e.origin[2]);
    if (travel > e.cameraTravel) return false;
    const double ex = e.origin[0], ey = e.origin[1], ez = e.origin[2];
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t k = kRows[i];
        const double dx = m[k] - e.rows[k], dy = m[4 + k] - e.rows[4 + k], dz = m[8 + k] - e.rows[8 + k];
        if (Length3(dx, dy, dz) > e.rowTolerance) return false;
        // The new matrix is applied to the old camera position, which measures rotation and
        // translation together at the point the margins in Classify are built around. A limit that
        // is met exactly still counts as inside.
        const double clip = static_cast<double>(m[k]) * ex + static_cast<double>(m[4 + k]) * ey +
                            static_cast<double>(m[8 + k]) * ez + static_cast<double>(m[12 + k]);
        if (std::abs(clip - e.cameraClip[k]) > e.clipSlack[i]) return false;
    }
    return true;
}

GrassClusterSelectionStats SelectGrassClusterCandidates(const GrassWorldPlacement& p,
                                                        const GrassCandidateEnvelope& envelope,
                                                        const GrassLodPolicy& policy, float bladeRadiusScale,
                                                        bool frustumCulling, std::uint32_t startNode,
                                                        std::vector<GrassClusterCandidate>& out) {
    out.clear();
    GrassClusterSelectionStats stats;
    const EnvelopeQuery query(envelope, policy, bladeRadiusScale, frustumCulling);
    const auto& nodes = p.visibilityNodes;
    if (!nodes.empty()) {
        if (startNode >= nodes.size()) return stats;
        // Nodes are stored parent first, with subtreeEnd one past the last descendant. A rejected
        // node 5 whose subtreeEnd is 9 continues at 9; an accepted one goes on to 6, its first
        // child or the next subtree.
        for (std::uint32_t i = startNode, end = nodes[startNode].subtreeEnd; i < end;) {
            const GrassClusterVisibilityNode& node = nodes[i];
            ++stats.visitedNodes;
            if (!NodeCandidate(node, query)) {
                i = node.subtreeEnd;
                continue;
            }
            for (std::uint32_t k = 0; k < node.clusterCount; ++k) {
                ClusterCandidate(p, query, p.clusterOrder[node.firstCluster + k], out, stats);
            }
            ++i;
        }
    } else if (startNode == 0) {
        for (std::uint32_t c = 0; c < p.clusters.size(); ++c) ClusterCandidate(p, query, c, out, stats);
    }
    stats.selected = static_cast<std::uint32_t>(out.size());
    return stats;
}

std::uint32_t SplitGrassClusterCandidates(const GrassWorldPlacement& p, const GrassCandidateEnvelope& envelope,
                                          const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling,
                                          std::uint32_t parts, std::vector<std::uint32_t>& roots) {
    roots.clear();
    if (parts == 0 || p.visibilityNodes.empty()) return 0;
    const EnvelopeQuery query(envelope, policy, bladeRadiusScale, frustumCulling);
    std::uint32_t visited = 0;
    // Five parts split into 2 and 3, and then down to at most five roots; rejected subtrees and
    // early stops give fewer. Roots are added in traversal order, so joining the job lists in root
    // order matches one walk from node 0.
    auto visit = [&](auto& self, std::uint32_t n, std::uint32_t k) -> void {
        while (true) {
            ++visited;
            const GrassClusterVisibilityNode& node = p.visibilityNodes[n];
            if (!NodeCandidate(node, query)) return;
            // A node with clusters of its own must become a root, because descending to its
            // children would lose them. A node without clusters is taken to have two children.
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

}  // namespace Fast::Tavro
