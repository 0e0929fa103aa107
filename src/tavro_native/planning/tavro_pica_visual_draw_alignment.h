#pragma once

// Order-preserving alignment of two runs of draws: the most compatible pairs that keep draw order on
// both sides and, among those, the least summed pair cost.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace TavroNativeGame {

struct VisualAlignmentCell {
    std::uint64_t matched = 0;
    double cost = 0.0;
    std::uint8_t step = 0;  // 0 origin, 1 from above, 2 from the left, 3 diagonal (paired)
};

struct VisualAlignment {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (previous, current) positions, descending
    double cost = 0.0;
};

// `pair_cost(i, j)` is the cost of pairing previous position i with current position j, or nothing
// when the two are incompatible. Ties prefer the left cell over the upper one and the diagonal over
// both, so a draw that fits two partners equally takes the later one.
template <typename PairCost>
VisualAlignment AlignVisualDraws(std::size_t m, std::size_t n, PairCost&& pair_cost) {
    const std::size_t width = n + 1;
    std::vector<VisualAlignmentCell> cells((m + 1) * width);
    const auto cell = [&](std::size_t i, std::size_t j) -> VisualAlignmentCell& { return cells[i * width + j]; };
    for (std::size_t i = 1; i <= m; ++i) cell(i, 0).step = 1;
    for (std::size_t j = 1; j <= n; ++j) cell(0, j).step = 2;
    for (std::size_t i = 1; i <= m; ++i) {
        for (std::size_t j = 1; j <= n; ++j) {
            const VisualAlignmentCell& up = cell(i - 1, j);
            const VisualAlignmentCell& left = cell(i, j - 1);
            const bool up_better = up.matched > left.matched || (up.matched == left.matched && up.cost < left.cost);
            VisualAlignmentCell best{up_better ? up.matched : left.matched, up_better ? up.cost : left.cost,
                                     static_cast<std::uint8_t>(up_better ? 1 : 2)};
            if (const std::optional<double> cost = pair_cost(i - 1, j - 1)) {
                const VisualAlignmentCell& diagonal = cell(i - 1, j - 1);
                const VisualAlignmentCell candidate{diagonal.matched + 1, diagonal.cost + *cost, 3};
                if (candidate.matched > best.matched ||
                    (candidate.matched == best.matched && candidate.cost <= best.cost)) {
                    best = candidate;
                }
            }
            cell(i, j) = best;
        }
    }
    VisualAlignment out;
    out.cost = cell(m, n).cost;
    std::size_t i = m;
    std::size_t j = n;
    while (i != 0 || j != 0) {
        const std::uint8_t step = cell(i, j).step;
        if (step == 3) {
            out.pairs.emplace_back(i - 1, j - 1);
            --i;
            --j;
        } else if (step == 1) {
            --i;
        } else if (step == 2) {
            --j;
        } else {
            break;
        }
    }
    return out;
}

}  // namespace TavroNativeGame
