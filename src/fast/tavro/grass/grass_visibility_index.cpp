/*
 * Groups the blades of a placement into bounding volumes that can be skipped as a whole. One entry
 * point lays a tree over the existing clusters. The other sorts the anchors by grid cell and
 * triangle, lets `Splitter` cut the sorted runs into index ranges, turns each range into a
 * midrange cluster with its own bounds, and builds a second tree over those. The splitting relies
 * on the sort order, so later sorting stays inside finished ranges. The clusters are finally
 * stored in tree order, and the anchor-to-cluster map is rewritten to match.
 */
#include "fast/tavro/grass/grass_visibility_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <tuple>

#include "fast/tavro/grass/grass_cluster_tree.h"
#include "fast/tavro/grass/grass_texture_wrap.h"

namespace Fast::Tavro {

void BuildVisibilityIndex(GrassWorldPlacement& placement) {
    const std::size_t count = placement.clusters.size();
    // Cleared before the early return, so a placement without clusters keeps no old nodes.
    placement.visibilityNodes.clear();
    if (count == 0) return;
    std::vector<GrassTreeItem> items(count);
    for (std::size_t c = 0; c < count; ++c) {
        const GrassWorldCluster& cluster = placement.clusters[c];
        items[c] = {cluster.center, cluster.radius, cluster.height, cluster.visibility};
    }
    std::vector<GrassTreeNode> nodes;
    // Only a starting capacity; the vector still grows if the tree needs more nodes.
    nodes.reserve(count / 4 + 1);
    BuildGrassClusterTree(items, placement.clusterOrder, 0, static_cast<std::uint32_t>(count), false, nodes);
    placement.visibilityNodes.reserve(nodes.size());
    for (const GrassTreeNode& n : nodes) {
        // The braces fill the fields by position: `minVisibility` is last here but comes before
        // `firstCluster` in the midrange node, so the two lists are not interchangeable.
        placement.visibilityNodes.push_back(
            {n.center, n.radius, n.maxHeight, n.firstCluster, n.clusterCount, n.subtreeEnd, n.minVisibility});
    }
}

namespace {

// Sort key of one anchor, plus its index in the placement. `octant` holds two 3-bit digits, the
// coarser one in bits 3 to 5, and stays 0 outside adaptive mode.
struct VisibilityEntry {
    std::array<std::int64_t, 3> root{};
    std::uint64_t triangle = 0;
    std::uint8_t octant = 0;
    std::uint32_t seed = 0;
    std::uint32_t anchor = 0;
};

// The anchor index comes last and is unique, so no two entries tie and the unstable `std::sort`
// still gives one fixed order.
bool EntryLess(const VisibilityEntry& a, const VisibilityEntry& b) {
    return std::tie(a.root[0], a.root[1], a.root[2], a.triangle, a.octant, a.seed, a.anchor) <
           std::tie(b.root[0], b.root[1], b.root[2], b.triangle, b.octant, b.seed, b.anchor);
}

// Rounds down rather than toward zero, so cells on both sides of the origin have equal size:
// coordinate -10 with extent 64 gives cell -1.
std::int64_t RootCell(float coordinate, float extent) {
    const double cell = std::floor(double(coordinate) / double(extent));
    // Written as a negated range test so that NaN fails it too. The upper limit is exclusive
    // because 2^63 itself does not fit, and casting such a value would be undefined.
    if (!(cell >= -9223372036854775808.0 && cell < 9223372036854775808.0)) {
        throw std::invalid_argument("invalid Grass midrange root coordinate");
    }
    return static_cast<std::int64_t>(cell);
}

// Cuts one run of sorted entries, given as the half-open range a to b, into cluster ranges. The
// methods are const yet append to `ranges` and raise the counter through references, so the
// referenced objects must outlive it.
struct Splitter {
    const std::vector<VisibilityEntry>& entries;
    std::span<const GrassAnchor> source;
    bool adaptive;
    std::uint32_t capacity;
    const GrassMaskInterior& interior;
    GrassTextureWrap wrapU;
    GrassTextureWrap wrapV;
    std::uint32_t& splitInteriorRanges;
    std::vector<std::pair<std::size_t, std::size_t>>& ranges;

    // Encloses the texture coordinates of the range in a box and asks whether the mask interior
    // contains that box.
    bool Interior(std::size_t a, std::size_t b) const {
        if (!adaptive || !interior.valid) return false;
        std::array<float, 2> lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
        std::array<float, 2> hi{-lo[0], -lo[1]};
        for (std::size_t e = a; e < b; ++e) {
            const auto& uv = source[entries[e].anchor].uv;
            for (std::size_t k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], uv[k]);
                hi[k] = std::max(hi[k], uv[k]);
            }
        }
        for (std::size_t k = 0; k < 2; ++k) {
            if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) return false;
        }
        const GrassTextureWrap wraps[2] = {wrapU, wrapV};
        for (std::size_t k = 0; k < 2; ++k) {
            // A box that crosses a tile border cannot be wrapped by its ends: 0.9 to 1.1 under
            // repeat would become 0.1 to 0.9 and miss the strip really covered. The whole tile is
            // tested instead.
            if (wraps[k] != GrassTextureWrap::Clamp && std::floor(lo[k]) != std::floor(hi[k])) {
                lo[k] = 0.0f;
                hi[k] = 1.0f;
            } else {
                const float x = WrapGrassTextureCoordinate(lo[k], wraps[k]);
                const float y = WrapGrassTextureCoordinate(hi[k], wraps[k]);
                // Wrapping can reverse the two ends, as in a mirrored tile, so they are ordered
                // again.
                lo[k] = std::min(x, y);
                hi[k] = std::max(x, y);
            }
        }
        return interior.Contains(lo, hi);
    }

    // The last piece takes the remainder: 120 entries at size 50 give 50, 50 and 20. `size` must
    // not be 0, or the loop would never advance.
    void Cut(std::size_t a, std::size_t b, std::size_t size) const {
        for (std::size_t s = a; s < b; s += size) ranges.emplace_back(s, std::min(b, s + size));
    }

    // Splits where the octant digits change. Level 2 compares the coarse digit and level 1 adds
    // the fine one; equal digits are adjacent only because the entries are sorted. `level` must be
    // at least 1.
    void Subdivide(std::size_t a, std::size_t b, std::uint32_t level) const {
        const std::uint32_t shift = 3 * (level - 1);
        std::size_t s = a;
        for (std::size_t e = a + 1; e <= b; ++e) {
            // The end test comes first, since `entries[b]` may lie past the vector.
            if (e == b || (entries[e].octant >> shift) != (entries[s].octant >> shift)) {
                Split(s, e, level - 1);
                s = e;
            }
        }
    }

    // Recurses with `Subdivide`. An interior range within capacity stays whole, so 100 anchors at
    // capacity 128 form one cluster; any other range descends to level 0 and is cut there, by
    // capacity if interior and otherwise by 50.
    void Split(std::size_t a, std::size_t b, std::uint32_t level) const {
        if (Interior(a, b)) {
            // Counts at each level of the descent, so one run can add more than one.
            if (b - a > capacity) ++splitInteriorRanges;
            if (level > 0 && b - a > capacity) {
                Subdivide(a, b, level);
            } else {
                Cut(a, b, capacity);
            }
        } else if (level > 0) {
            Subdivide(a, b, level);
        } else {
            Cut(a, b, 50);
        }
    }
};

}  // namespace

// `source` must run parallel to the placement's anchors and culling anchors, as one index is used
// for all three.
GrassMidrangeClusters BuildGrassMidrangeClusters(const GrassWorldPlacement& placement,
                                                 std::span<const GrassAnchor> source, float extent, bool adaptive,
                                                 std::uint32_t capacity, const GrassMaskInterior& interior,
                                                 GrassTextureWrap wrapU, GrassTextureWrap wrapV) {
    const std::size_t n = placement.anchors.size();
    std::vector<VisibilityEntry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GrassWorldAnchor& anchor = placement.anchors[i];
        VisibilityEntry& e = entries[i];
        std::array<std::int64_t, 3> cell{};
        for (std::size_t k = 0; k < 3; ++k) cell[k] = RootCell(anchor.position[k], extent);
        if (adaptive) {
            for (std::size_t k = 0; k < 3; ++k) {
                // A root spans four cells per axis, and the two low bits of the cell go into the
                // octant digits. Cell 13 gives root 3, fine bit 1 and coarse bit 0; cell -1 gives
                // root -1 with both bits 1.
                e.root[k] = cell[k] >> 2;
                e.octant |= static_cast<std::uint8_t>((cell[k] & 1) << k);
                e.octant |= static_cast<std::uint8_t>(((cell[k] >> 1) & 1) << (k + 3));
            }
        } else {
            e.root = cell;
        }
        // Only the low 48 bits take part, so references that differ above them count as the same
        // triangle.
        e.triangle = anchor.surfaceReference & 0xFFFFFFFFFFFFull;
        e.seed = anchor.seed;
        e.anchor = static_cast<std::uint32_t>(i);
    }
    std::sort(entries.begin(), entries.end(), EntryLess);

    GrassMidrangeClusters out;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const Splitter splitter{entries, source, adaptive, capacity, interior, wrapU, wrapV, out.splitInteriorRanges, ranges};
    for (std::size_t s = 0; s < n;) {
        std::size_t e = s + 1;
        while (e < n && entries[e].root == entries[s].root && entries[e].triangle == entries[s].triangle) ++e;
        // Two levels match the two octant digits. Without adaptive mode, level 0 leads straight to
        // the cut by 50.
        splitter.Split(s, e, adaptive ? 2 : 0);
        s = e;
    }

    out.anchorOrder.reserve(n);
    out.anchorClusters.assign(n, 0);
    for (const auto& [a, b] : ranges) {
        // Octant order has done its work once all ranges exist, so each range can be put in seed
        // order. Other modes already have it, their octants being equal.
        if (adaptive) {
            std::sort(entries.begin() + static_cast<std::ptrdiff_t>(a), entries.begin() + static_cast<std::ptrdiff_t>(b),
                      [](const VisibilityEntry& l, const VisibilityEntry& r) { return std::tie(l.seed, l.anchor) < std::tie(r.seed, r.anchor); });
        }
        const std::uint32_t index = static_cast<std::uint32_t>(out.clusters.size());
        GrassMidrangeCluster cluster;
        cluster.firstAnchor = static_cast<std::uint32_t>(out.anchorOrder.size());
        cluster.anchorCount = static_cast<std::uint32_t>(b - a);
        std::array<float, 3> lo, hi;
        lo.fill(std::numeric_limits<float>::infinity());
        hi.fill(-std::numeric_limits<float>::infinity());
        float maxHeight = 0.0f;
        for (std::size_t e = a; e < b; ++e) {
            const std::uint32_t anchor = entries[e].anchor;
            out.anchorOrder.push_back(anchor);
            out.anchorClusters[anchor] = index;
            const GrassWorldAnchor& w = placement.anchors[anchor];
            for (std::size_t k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], w.position[k]);
                hi[k] = std::max(hi[k], w.position[k]);
            }
            maxHeight = std::max(maxHeight, 2.0f * w.halfWidth + w.height);
        }
        // Summed in double, because two large floats could overflow before being halved.
        for (std::size_t k = 0; k < 3; ++k) cluster.center[k] = static_cast<float>((double(lo[k]) + double(hi[k])) * 0.5);
        double farthest = 0.0;
        for (std::size_t e = a; e < b; ++e) {
            const auto& p = placement.anchors[entries[e].anchor].position;
            double d = 0.0;
            // Measured from the centre as stored in float, so its rounding is covered by the
            // radius.
            for (std::size_t k = 0; k < 3; ++k) d += (double(p[k]) - cluster.center[k]) * (double(p[k]) - cluster.center[k]);
            farthest = std::max(farthest, d);
        }
        // A cell of a huge extent can hold a box whose half diagonal no float reaches.
        const double distance = std::sqrt(farthest);
        // The step to the next float makes up for a cast that rounded down and would leave the
        // farthest anchor outside.
        cluster.radius = distance > std::numeric_limits<float>::max()
                             ? std::numeric_limits<float>::infinity()
                             : std::nextafter(static_cast<float>(distance), std::numeric_limits<float>::infinity());
        cluster.maxHeight = maxHeight;
        // The first entry has the lowest seed of the range and stands for the whole cluster.
        cluster.visibility = placement.cullingAnchors[entries[a].anchor].visibility;
        cluster.representative = placement.anchors[entries[a].anchor].position;
        out.clusters.push_back(cluster);
        out.largestCluster = std::max(out.largestCluster, cluster.anchorCount);
        // Just interior ranges can exceed 50, as the others are cut at that size.
        if (cluster.anchorCount > 50) ++out.largeClusterCount;
    }

    const std::size_t count = out.clusters.size();
    out.clusterOrder.resize(count);
    std::iota(out.clusterOrder.begin(), out.clusterOrder.end(), 0u);
    if (count > 0) {
        std::vector<GrassTreeItem> items(count);
        for (std::size_t c = 0; c < count; ++c) {
            const GrassMidrangeCluster& m = out.clusters[c];
            items[c] = {m.center, m.radius, m.maxHeight, m.visibility};
        }
        std::vector<GrassTreeNode> nodes;
        BuildGrassClusterTree(items, out.clusterOrder, 0, static_cast<std::uint32_t>(count), true, nodes);
        out.nodes.reserve(nodes.size());
        for (const GrassTreeNode& t : nodes) {
            out.nodes.push_back({t.center, t.radius, t.maxHeight, t.minVisibility, t.firstCluster, t.clusterCount, t.subtreeEnd});
        }
        // Store the clusters in tree order so the order array becomes the identity.
        std::vector<GrassMidrangeCluster> ordered(count);
        for (std::size_t k = 0; k < count; ++k) {
            ordered[k] = out.clusters[out.clusterOrder[k]];
            const GrassMidrangeCluster& c = ordered[k];
            for (std::uint32_t a = c.firstAnchor; a < c.firstAnchor + c.anchorCount; ++a) {
                // The map still holds the old cluster numbers. With an order of 2, 0, 1, old
                // cluster 2 becomes 0 and its anchors must now say 0. `anchorOrder` does not move,
                // so `firstAnchor` stays valid.
                out.anchorClusters[out.anchorOrder[a]] = static_cast<std::uint32_t>(k);
            }
        }
        out.clusters = std::move(ordered);
        std::iota(out.clusterOrder.begin(), out.clusterOrder.end(), 0u);
    }
    return out;
}

}  // namespace Fast::Tavro
