/*
 * Splits a blade budget in two phases over one sorted order. Demands are first filled completely
 * while their proportional share covers their capacity. At the first one that falls short, it and
 * every later demand get the whole-number part of their share, and the units lost to rounding are
 * then handed out one by one. The running count of assigned blades links the phases and must not
 * pass the total, because what is left is computed by unsigned subtraction.
 */
#include "fast/tavro/grass/grass_budget.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Fast::Tavro {

std::vector<std::uint32_t> AllocateGrassBudget(const std::vector<GrassBudgetDemand>& demands, std::uint32_t budget) {
    std::vector<std::uint32_t> shares(demands.size(), 0);
    std::vector<std::size_t> order;
    order.reserve(demands.size());
    std::uint64_t capacity = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < demands.size(); ++i) {
        const GrassBudgetDemand& demand = demands[i];
        if (demand.capacity == 0 || !std::isfinite(demand.weight) || !(demand.weight > 0.0)) continue;
        order.push_back(i);
        capacity += demand.capacity;
        largest = std::max(largest, demand.weight);
    }
    const std::uint64_t total = std::min<std::uint64_t>(capacity, budget);
    if (total == 0) return shares;

    std::vector<double> w(demands.size(), 0.0);
    // Scaling by the largest weight keeps the weight sums finite, and the lower bound keeps a
    // ratio that underflows above zero, since the sort divides by it.
    for (const std::size_t i : order) w[i] = std::max(demands[i].weight / largest, 2.2250738585072014e-308);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double ka = static_cast<double>(demands[a].capacity) / w[a];
        const double kb = static_cast<double>(demands[b].capacity) / w[b];
        return ka != kb ? ka < kb : a < b;
    });
    std::vector<double> suffix(order.size() + 1, 0.0);
    for (std::size_t j = order.size(); j-- > 0;) suffix[j] = w[order[j]] + suffix[j + 1];

    std::uint64_t assigned = 0;
    std::vector<std::pair<double, std::size_t>> remainders;
    for (std::size_t j = 0; j < order.size(); ++j) {
        const std::size_t i = order[j];
        const double rest = static_cast<double>(total - assigned);
        // With capacities 2, 10, 10, equal weights and budget 13, the first demand's share is
        // 4.33, so it is filled with 2; the next gets 11 / 2 = 5.5 and ends the filling.
        if (w[i] / suffix[j] * rest >= static_cast<double>(demands[i].capacity)) {
            shares[i] = demands[i].capacity;
            assigned += demands[i].capacity;
            continue;
        }
        // From the first demand that cannot be filled on, every later one is shared by weight
        // against this position's remainder and weight sum.
        const double sum = suffix[j];
        for (std::size_t k = j; k < order.size(); ++k) {
            const std::size_t at = order[k];
            const double f = std::min(w[at] / sum * rest, static_cast<double>(demands[at].capacity));
            const double limited = std::min(f, static_cast<double>(total - assigned));
            shares[at] = static_cast<std::uint32_t>(limited);
            // Full demands stay out of this list, so the single extra blade given below cannot
            // push a share over its capacity.
            if (shares[at] < demands[at].capacity) remainders.emplace_back(f - shares[at], at);
            assigned += shares[at];
        }
        break;
    }
    std::sort(remainders.begin(), remainders.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // In the example above both later demands hold 5 with remainder 0.5, and the one blade left
    // goes to the lower index, giving 2, 6, 5.
    for (const auto& [remainder, i] : remainders) {
        if (assigned >= total) break;
        ++shares[i];
        ++assigned;
    }
    return shares;
}

}  // namespace Fast::Tavro
