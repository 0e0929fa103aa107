/*
 * Regroups anchors into clusters by sorting small cell entries, cutting the sorted run at cell
 * changes and at the anchor limit, and then filling the clusters in parallel. The cuts are made on
 * one thread before the fill starts, so every worker knows its output range in advance. Each
 * cluster gets its anchors in stable-value order, along with the bounding data computed from them.
 */
#include "fast/tavro/grass/grass_placement_set.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "fast/tavro/grass/grass_cell.h"
#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_parallel_work.h"

namespace Fast::Tavro {
namespace {

// Sorting these 16-byte entries spares moving whole anchors about; each anchor is copied once,
// when its cluster is filled.
struct Entry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::uint32_t index = 0;
};
static_assert(sizeof(Entry) == 16);

// The index breaks ties within a cell, so no two entries compare equal and the sorted order is
// unique however the work is split.
bool Less(const Entry& a, const Entry& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    if (a.z != b.z) return a.z < b.z;
    return a.index < b.index;
}
bool SameCell(const Entry& a, const Entry& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

GrassPlacementSet BuildGrassPlacementSet(std::vector<GrassAnchor> anchors, float cellSize) {
    GrassPlacementSet set;
    if (anchors.empty()) return set;
    // Both the entry index and the closing value n in the start list are 32 bits wide, so n itself
    // has to fit.
    if (anchors.size() >= 4294967296ull) throw std::runtime_error("grass anchor count exceeds the cluster index");
    const std::uint64_t n = anchors.size();
    const std::uint64_t parts = GrassParallelItems(n);
    // Sizes below 1 are raised to 1, and a NaN size also gives 1 because its comparison is false.
    const float c = std::max(1.0f, cellSize);

    std::vector<Entry> entries(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto& p = anchors[i].position;
        entries[i] = {GrassCellCoordinate(p[0] / c), GrassCellCoordinate(p[1] / c), GrassCellCoordinate(p[2] / c),
                      static_cast<std::uint32_t>(i)};
    }
    SortInParallel(entries, Less, parts);

    std::vector<std::uint32_t> starts;  // group starts, then n
    std::uint64_t groupStart = 0;
    // Runs one step past the last entry to close the final group; e == n is tested first, so
    // entries[n] is not read.
    for (std::uint64_t e = 0; e <= n; ++e) {
        if (e == n || (e > 0 && !SameCell(entries[e], entries[e - 1]))) {
            // A cell of 150,000 anchors starting at 0 yields starts 0, 65,535 and 131,070, hence
            // clusters of 65,535, 65,535 and 18,930.
            for (std::uint64_t s = groupStart; s < e; s += kGrassClusterAnchorLimit) {
                starts.push_back(static_cast<std::uint32_t>(s));
            }
            groupStart = e;
        }
    }
    // The closing n lets cluster i span starts[i] to starts[i + 1] with no special case for the
    // last one.
    starts.push_back(static_cast<std::uint32_t>(n));
    const std::uint64_t clusterCount = starts.size() - 1;

    // Both arrays get their full size before the workers start, so the workers write separate
    // elements and nothing reallocates under them.
    set.anchors.resize(n);
    set.clusters.resize(clusterCount);
    const std::uint64_t fillParts = std::min<std::uint64_t>(parts, clusterCount);
    RunGrassParallelWork(fillParts, [&](std::uint64_t k) {
        // Ten clusters in four parts split at 0, 2, 5, 7 and 10, leaving neither gaps nor
        // overlaps.
        const std::uint64_t first = k * clusterCount / fillParts, last = (k + 1) * clusterCount / fillParts;
        for (std::uint64_t cluster = first; cluster < last; ++cluster) {
            const std::uint32_t s = starts[cluster], e = starts[cluster + 1];
            for (std::uint32_t a = s; a < e; ++a) set.anchors[a] = anchors[entries[a].index];
            std::sort(set.anchors.begin() + s, set.anchors.begin() + e, [](const GrassAnchor& l, const GrassAnchor& r) {
                return GrassStableVisibilityValue(l.seed) < GrassStableVisibilityValue(r.seed);
            });
            std::array<float, 3> lo, hi;
            lo.fill(std::numeric_limits<float>::max());
            // The negated maximum is needed because the float limits' min() is the smallest
            // positive normal value, not the lowest one.
            hi.fill(-std::numeric_limits<float>::max());
            float height = 0.0f;
            for (std::uint32_t a = s; a < e; ++a) {
                const GrassAnchor& anchor = set.anchors[a];
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    lo[axis] = std::min(lo[axis], anchor.position[axis]);
                    hi[axis] = std::max(hi[axis], anchor.position[axis]);
                }
                height = std::max(height, anchor.height);
            }
            GrassAnchorCluster& out = set.clusters[cluster];
            // Halving first is exact and cannot overflow near the float range's ends.
            for (std::size_t axis = 0; axis < 3; ++axis) out.center[axis] = lo[axis] * 0.5f + hi[axis] * 0.5f;
            // In double so that squares of far-apart finite positions do not overflow.
            double farthest = 0.0;
            // The radius reaches the farthest anchor from the box centre: anchors at (0, 0, 0) and
            // (6, 0, 8) give centre (3, 0, 4) and radius 5. It covers anchor positions alone;
            // blade height is stored separately.
            for (std::uint32_t a = s; a < e; ++a) {
                const auto& p = set.anchors[a].position;
                double d = 0.0;
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    const double delta = double(p[axis]) - double(out.center[axis]);
                    d += delta * delta;
                }
                farthest = std::max(farthest, d);
            }
            const float radius = static_cast<float>(std::sqrt(farthest));
            out.firstAnchor = s;
            out.anchorCount = e - s;
            out.radius = radius;
            out.height = height;
        }
    });
    return set;
}

}  // namespace Fast::Tavro
