#pragma once

// The root bins of one selection job and their trimming to the instance budget left. Jobs emit up
// to the whole budget each; trimming every job's bins to the lowest ids keeps the frame's result
// independent of how the work was split.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fast::Tavro {

// Bins 0..23 hold blades by segment count and type, bin 24 tufts. Each bin ascends, and an id
// occurs at most once over all bins.
inline constexpr std::size_t kGrassSelectionBinCount = 25;
using GrassSelectionBins = std::array<std::vector<std::uint32_t>, kGrassSelectionBinCount>;

// Keeps the `limit` smallest ids of all bins together and returns how many are kept: the total
// when it does not exceed `limit`. The cut is found by bisecting the id range, so no id moves
// between bins and nothing is sorted.
template <std::size_t N>
std::uint32_t LimitGrassSelectionBins(std::array<std::vector<std::uint32_t>, N>& bins, std::uint32_t limit) {
    std::uint64_t total = 0;
    std::uint32_t lo = 0xffffffffu;
    std::uint32_t hi = 0;
    for (const std::vector<std::uint32_t>& bin : bins) {
        if (bin.empty()) continue;
        total += bin.size();
        lo = std::min(lo, bin.front());
        hi = std::max(hi, bin.back());
    }
    if (total <= limit) return static_cast<std::uint32_t>(total);
    if (limit == 0) {
        for (std::vector<std::uint32_t>& bin : bins) bin.clear();
        return 0;
    }
    const auto countUpTo = [&bins](std::uint32_t threshold) {
        std::uint64_t count = 0;
        for (const std::vector<std::uint32_t>& bin : bins) {
            count += static_cast<std::uint64_t>(std::upper_bound(bin.begin(), bin.end(), threshold) - bin.begin());
        }
        return count;
    };
    // The smallest threshold with at least `limit` ids at or below it; at `hi` every id counts.
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (countUpTo(mid) >= limit) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    for (std::vector<std::uint32_t>& bin : bins) bin.erase(std::upper_bound(bin.begin(), bin.end(), lo), bin.end());
    return limit;
}

}  // namespace Fast::Tavro
