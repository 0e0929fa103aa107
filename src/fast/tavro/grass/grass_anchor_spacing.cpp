/*
 * Thins a candidate list so that an earlier candidate wins over a later one that is too near.
 * Positions are binned into cells, stripes of cell columns are searched in parallel for close
 * pairs, and one serial pass then decides who survives. The parallel part only collects pairs,
 * since whether a candidate blocks another depends on its own fate.
 */
#include "fast/tavro/grass/grass_anchor_spacing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "fast/tavro/grass/grass_cell.h"
#include "fast/tavro/grass/grass_parallel_work.h"

namespace Fast::Tavro {
namespace {

struct Cell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
};

// Unsigned order of the key is signed (x, z) order.
std::uint64_t CellKey(std::int64_t x, std::int64_t z) {
    // Flipping both sign bits makes negatives sort first: (-1, 0) becomes 0x7FFFFFFF80000000,
    // below 0x8000000080000000 for (0, 0).
    return ((static_cast<std::uint64_t>(x) << 32) | static_cast<std::uint32_t>(static_cast<std::int32_t>(z))) ^
           0x8000000080000000ull;
}

using Keyed = std::pair<std::uint64_t, std::uint32_t>;
using Pair = std::pair<std::uint32_t, std::uint32_t>;  // (later m, earlier l)

}  // namespace

std::vector<std::uint8_t> ResolveGrassMinimumSpacing(std::span<const std::array<float, 3>> positions, float spacing,
                                                     std::uint64_t parts) {
    std::vector<std::uint8_t> alive(positions.size(), 1);
    // The negated test also returns early for a NaN spacing.
    if (!(spacing > 0.0f) || positions.size() < 2) return alive;
    if (positions.size() > 4294967295ull) throw std::runtime_error("grass candidate count exceeds the spacing index");
    const std::uint32_t n = static_cast<std::uint32_t>(positions.size());

    std::vector<Cell> cells(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        cells[i] = {GrassCellCoordinate(positions[i][0] / spacing), GrassCellCoordinate(positions[i][1] / spacing),
                    GrassCellCoordinate(positions[i][2] / spacing)};
    }
    std::int64_t minX = cells[0].x, maxX = cells[0].x;
    for (const Cell& c : cells) {
        minX = std::min<std::int64_t>(minX, c.x);
        maxX = std::max<std::int64_t>(maxX, c.x);
    }
    parts = std::max<std::uint64_t>(parts, 1);
    // The added 1 makes the stripes reach maxX: columns 0 to 9 in 4 parts give width 3, so stripe
    // 3 covers 9 to 11.
    const std::int64_t width = (maxX - minX) / static_cast<std::int64_t>(parts) + 1;
    const float limit = spacing * spacing;

    std::vector<std::vector<Pair>> stripePairs(parts);
    RunGrassParallelWork(parts, [&](std::uint64_t stripe) {
        const std::int64_t start = minX + static_cast<std::int64_t>(stripe) * width;
        const std::int64_t end = start + width;
        std::vector<Keyed> keys;
        for (std::uint32_t i = 0; i < n; ++i) {
            // One extra column on both sides lets a stripe see neighbours it does not own.
            if (cells[i].x >= start - 1 && cells[i].x <= end) keys.emplace_back(CellKey(cells[i].x, cells[i].z), i);
        }
        std::sort(keys.begin(), keys.end());
        std::vector<Pair>& out = stripePairs[stripe];
        for (const Keyed& own : keys) {
            const std::uint32_t m = own.second;
            const Cell& cm = cells[m];
            // Only the stripe owning m's column emits its pairs, so borrowed columns cause no
            // duplicates.
            if (cm.x < start || cm.x >= end) continue;
            if (cm.z == std::numeric_limits<std::int32_t>::max() || cm.z == std::numeric_limits<std::int32_t>::min()) {
                continue;
            }
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const std::int64_t x = cm.x + dx;
                if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()) {
                    continue;
                }
                // Keys of one column are contiguous in z, so a single range covers z-1 to z+1 with
                // any index.
                const auto first = std::lower_bound(keys.begin(), keys.end(), Keyed{CellKey(x, cm.z - 1), 0});
                const auto last = std::upper_bound(first, keys.end(), Keyed{CellKey(x, cm.z + 1), 0xFFFFFFFFu});
                for (auto it = first; it != last; ++it) {
                    const std::uint32_t l = it->second;
                    if (l >= m) continue;
                    // The key leaves out y, so vertical neighbours are filtered here.
                    if (std::abs(std::int64_t{cells[l].y} - cm.y) > 1) continue;
                    const float ex = positions[l][0] - positions[m][0];
                    const float ey = positions[l][1] - positions[m][1];
                    const float ez = positions[l][2] - positions[m][2];
                    if (ex * ex + ey * ey + ez * ez < limit) out.emplace_back(m, l);
                }
            }
        }
    });

    std::vector<Pair> pairs;
    for (std::vector<Pair>& list : stripePairs) pairs.insert(pairs.end(), list.begin(), list.end());
    // Ordered by m, an earlier candidate's flag is final before it is read. With spacing 1 and x
    // at 0, 0.6 and 1.2, the pairs (1,0) and (2,1) drop 1 and keep 2.
    std::sort(pairs.begin(), pairs.end());
    for (const Pair& p : pairs) {
        if (alive[p.second] != 0) alive[p.first] = 0;
    }
    return alive;
}

}  // namespace Fast::Tavro
