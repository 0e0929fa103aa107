#pragma once

// The bounding-sphere tree both cluster indices use: flat pre-order nodes, a node's left subtree
// right after it, leaves of at most 16 items over ranges of an order array. Internal to the
// placement units.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Fast::Tavro {

struct GrassTreeItem {
    std::array<float, 3> center{};
    float radius = 0.0f;
    float height = 0.0f;
    float visibility = 1.0f;
};

struct GrassTreeNode {
    std::array<float, 3> center{};
    float radius = 0.0f;
    float maxHeight = 0.0f;
    float minVisibility = 1.0f;
    std::uint32_t firstCluster = 0;
    std::uint32_t clusterCount = 0;
    std::uint32_t subtreeEnd = 0;
};

// Builds over order[start, start + count); `raiseRadius` lifts each node radius to the next float.
inline void BuildGrassClusterTree(const std::vector<GrassTreeItem>& items, std::vector<std::uint32_t>& order,
                                  std::uint32_t start, std::uint32_t count, bool raiseRadius,
                                  std::vector<GrassTreeNode>& nodes) {
    const std::size_t self = nodes.size();
    nodes.push_back(GrassTreeNode{});
    std::array<float, 3> lo, hi;
    lo.fill(std::numeric_limits<float>::max());
    hi.fill(-std::numeric_limits<float>::max());
    float maxHeight = 0.0f, minVisibility = 1.0f;
    for (std::uint32_t k = start; k < start + count; ++k) {
        const GrassTreeItem& item = items[order[k]];
        for (std::size_t a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], item.center[a] - item.radius);
            hi[a] = std::max(hi[a], item.center[a] + item.radius);
        }
        maxHeight = std::max(maxHeight, item.height);
        minVisibility = std::min(minVisibility, item.visibility);
    }
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    GrassTreeNode node;
    for (std::size_t a = 0; a < 3; ++a) node.center[a] = (lo[a] + hi[a]) * 0.5f;
    node.radius = std::sqrt((dx / 2) * (dx / 2) + (dy / 2) * (dy / 2) + (dz / 2) * (dz / 2));
    if (raiseRadius) node.radius = std::nextafter(node.radius, std::numeric_limits<float>::infinity());
    node.maxHeight = maxHeight;
    node.minVisibility = minVisibility;
    std::size_t axis = dy > dx ? 1 : 0;
    if (dz > (axis == 1 ? dy : dx)) axis = 2;
    if (count <= 16) {
        node.firstCluster = start;
        node.clusterCount = count;
        nodes[self] = node;
    } else {
        nodes[self] = node;
        const auto first = order.begin() + start;
        std::nth_element(first, first + count / 2, first + count, [&](std::uint32_t a, std::uint32_t b) {
            // A centre that is not a number sorts last, so the order stays strict and weak.
            const float ca = items[a].center[axis], cb = items[b].center[axis];
            const bool na = std::isnan(ca), nb = std::isnan(cb);
            if (na != nb) return nb;
            if (!na && ca != cb) return ca < cb;
            return a < b;
        });
        BuildGrassClusterTree(items, order, start, count / 2, raiseRadius, nodes);
        BuildGrassClusterTree(items, order, start + count / 2, count - count / 2, raiseRadius, nodes);
    }
    nodes[self].subtreeEnd = static_cast<std::uint32_t>(nodes.size());
}

}  // namespace Fast::Tavro
