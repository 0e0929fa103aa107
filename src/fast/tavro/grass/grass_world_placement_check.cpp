/*
 * Checks a built placement for internal consistency and reports the first broken rule through an
 * optional message. The checks run from sizes to contents: array counts and ranges are proven
 * before anything is indexed with them, so their order matters. Cluster orders must be
 * permutations, and the trees above them are then checked as positions in those orders. Nothing is
 * changed or repaired.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {
namespace {

// Returns false so that a caller can report and leave in one return statement. With a null message
// the verdict stays the same and the text is dropped.
bool Fail(std::string* message, std::string text) {
    if (message != nullptr) *message = std::move(text);
    return false;
}

// With exactly `count` entries, each below `count` and none repeated, every index must occur once.
// For a count of 3, {2, 0, 1} passes and {0, 0, 1} fails at the second 0. The range test comes
// first because it guards the read of `seen[v]`.
bool IsPermutation(const std::vector<std::uint32_t>& order, std::size_t count) {
    if (order.size() != count) return false;
    std::vector<std::uint8_t> seen(count, 0);
    for (const std::uint32_t v : order) {
        if (v >= count || seen[v] != 0) return false;
        seen[v] = 1;
    }
    return true;
}

// A pre-order tree over `items` order entries: subtree ends in range, interior nodes with two
// children inside their subtree, leaves of 1 to 16 items that together list every entry once.
template <typename Node>
bool CheckTree(const std::vector<Node>& nodes, std::size_t items, const char* what, std::string* message) {
    const std::string name(what);
    if (items == 0) return nodes.empty() || Fail(message, name + " nodes without items");
    if (nodes.empty()) return Fail(message, name + " tree is missing");
    // `subtreeEnd` is exclusive, so the root must end at the node count; otherwise nodes would
    // trail behind the tree.
    if (nodes[0].subtreeEnd != nodes.size()) return Fail(message, name + " root does not span the tree");
    std::vector<std::uint8_t> listed(items, 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        if (node.subtreeEnd <= i || node.subtreeEnd > nodes.size()) {
            return Fail(message, name + " node " + std::to_string(i) + " has a bad subtree end");
        }
        // A zero `clusterCount` marks an interior node. Its left child is the next node and its
        // right child starts where the left subtree ends: in a tree of three nodes the root ends
        // at 3, the left leaf at index 1 ends at 2, and the right leaf at index 2 ends at 3.
        if (node.clusterCount == 0) {
            const std::size_t left = i + 1;
            if (left >= node.subtreeEnd) return Fail(message, name + " interior node " + std::to_string(i) + " has no left child");
            const std::size_t right = nodes[left].subtreeEnd;
            // The first half keeps `right` below the node count before the second half indexes
            // with it. The right child must end exactly where its parent does, so no third child
            // fits.
            if (right >= node.subtreeEnd || nodes[right].subtreeEnd != node.subtreeEnd) {
                return Fail(message, name + " interior node " + std::to_string(i) + " has children outside its subtree");
            }
            continue;
        }
        if (node.subtreeEnd != i + 1) return Fail(message, name + " leaf " + std::to_string(i) + " has descendants");
        if (node.clusterCount > 16) return Fail(message, name + " leaf " + std::to_string(i) + " holds more than 16");
        // The sum is widened to 64 bits because a 32-bit one could wrap: 4294967295 + 2 would
        // become 1 and pass.
        if (std::uint64_t{node.firstCluster} + node.clusterCount > items) {
            return Fail(message, name + " leaf " + std::to_string(i) + " lies outside the order array");
        }
        for (std::uint32_t k = node.firstCluster; k < node.firstCluster + node.clusterCount; ++k) {
            // The count is read before it is raised, so the first listing passes and a second one
            // fails at once.
            if (listed[k]++ != 0) return Fail(message, name + " order entry listed twice");
        }
    }
    // Overlaps are already excluded here, so finding no zero proves that the leaves cover each
    // entry exactly once.
    for (const std::uint8_t l : listed) {
        if (l == 0) return Fail(message, name + " order entry not listed by a leaf");
    }
    return true;
}

}  // namespace

bool CheckGrassWorldPlacement(const GrassWorldPlacement& p, std::string* message) {
    const std::size_t n = p.anchors.size();
    // The visibility loop below indexes the culling anchors with ranges that are only checked
    // against `n`, so both arrays must have equal length.
    if (p.cullingAnchors.size() != n) return Fail(message, "culling anchors differ in count from anchors");
    for (std::size_t c = 0; c < p.clusters.size(); ++c) {
        const GrassWorldCluster& cluster = p.clusters[c];
        // A cluster whose first anchor is out of range is empty.
        if (cluster.anchorCount != 0 && std::uint64_t{cluster.firstAnchor} + cluster.anchorCount > n) {
            return Fail(message, "cluster " + std::to_string(c) + " runs past the anchors");
        }
        // The comparison is negated so that a NaN radius fails too; `radius < 0` would let it
        // through.
        if (!(cluster.radius >= 0.0f)) return Fail(message, "cluster " + std::to_string(c) + " has a negative radius");
        // Each anchor is compared with the one before it. Equal values pass: 0.2, 0.5, 0.5 is
        // accepted, 0.5, 0.2 is not.
        for (std::uint32_t a = cluster.firstAnchor + 1; a < cluster.firstAnchor + cluster.anchorCount; ++a) {
            if (p.cullingAnchors[a - 1].visibility > p.cullingAnchors[a].visibility) {
                return Fail(message, "cluster " + std::to_string(c) + " anchors do not ascend by visibility");
            }
        }
    }
    if (!IsPermutation(p.clusterOrder, p.clusters.size())) return Fail(message, "cluster order is not a permutation");
    if (!CheckTree(p.visibilityNodes, p.clusters.size(), "visibility", message)) return false;

    const GrassMidrangeClusters& m = p.midrange;
    // Midrange data is optional. One non-empty array of the two is enough to demand the full set
    // of checks.
    if (!m.clusters.empty() || !m.anchorOrder.empty()) {
        if (!IsPermutation(m.anchorOrder, n)) return Fail(message, "midrange anchor order is not a permutation");
        if (m.anchorClusters.size() != n) return Fail(message, "midrange anchor clusters differ in count from anchors");
        for (std::size_t c = 0; c < m.clusters.size(); ++c) {
            const GrassMidrangeCluster& cluster = m.clusters[c];
            if (cluster.anchorCount < 1 || cluster.anchorCount > 10000) {
                return Fail(message, "midrange cluster " + std::to_string(c) + " holds a bad anchor count");
            }
            if (std::uint64_t{cluster.firstAnchor} + cluster.anchorCount > n) {
                return Fail(message, "midrange cluster " + std::to_string(c) + " runs past the anchor order");
            }
            // `anchorOrder` leads from a position to an anchor and `anchorClusters` from that
            // anchor back to its cluster; the two must agree. A cluster 2 with first anchor 5 and
            // count 2 needs both anchors at positions 5 and 6 to name 2. Two clusters therefore
            // cannot share an anchor.
            for (std::uint32_t a = cluster.firstAnchor; a < cluster.firstAnchor + cluster.anchorCount; ++a) {
                if (m.anchorClusters[m.anchorOrder[a]] != c) {
                    return Fail(message, "midrange anchor " + std::to_string(m.anchorOrder[a]) + " names another cluster");
                }
            }
        }
        if (!IsPermutation(m.clusterOrder, m.clusters.size())) return Fail(message, "midrange cluster order is not a permutation");
        if (!CheckTree(m.nodes, m.clusters.size(), "midrange", message)) return false;
    }

    // References are either absent altogether or given once per anchor.
    if (!p.shadowGridReferences.empty() && p.shadowGridReferences.size() != n) {
        return Fail(message, "shadow grid references differ in count from anchors");
    }
    for (const GrassShadowGridPoint& point : p.shadowGridPoints) {
        if (point.surface >= p.shadowSurfaces.size()) return Fail(message, "shadow grid point names a missing surface");
    }
    for (const GrassShadowGridReference& r : p.shadowGridReferences) {
        if (r.first >= p.shadowGridPoints.size() || r.second >= p.shadowGridPoints.size()) {
            return Fail(message, "shadow grid reference names a missing point");
        }
        // Written as a negated range test, so a NaN weight is refused as well.
        if (!(r.weight >= 0.0f && r.weight <= 1.0f)) return Fail(message, "shadow grid reference weight outside 0..1");
    }
    return true;
}

}  // namespace Fast::Tavro
