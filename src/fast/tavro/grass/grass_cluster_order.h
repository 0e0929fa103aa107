#pragma once

// The one order of every grass cluster list: ascending 32-bit cluster index. Per-job lists are
// concatenated in job order and then put into this order, so any job count gives the same list.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Fast::Tavro {

// `key` gives an entry's cluster index; the indices of one list are distinct, so no tie-break is
// needed. Below 1,024 entries a comparison sort; from there a stable least-significant-digit radix
// sort on 11-bit digits, with a pass only for digits the largest key has (at most three).
template <typename T, typename Key>
void OrderGrassClusters(std::vector<T>& list, Key key) {
    const auto index = [&key](const T& entry) { return static_cast<std::uint32_t>(key(entry)); };
    if (list.size() < 1024) {
        std::sort(list.begin(), list.end(), [&](const T& a, const T& b) { return index(a) < index(b); });
        return;
    }
    std::uint32_t largest = 0;
    for (const T& entry : list) largest = std::max(largest, index(entry));
    if (largest == 0) return;

    constexpr std::uint32_t kDigitBits = 11;
    constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1u;
    std::vector<T> scratch(list.size());
    std::vector<T>* from = &list;
    std::vector<T>* to = &scratch;
    std::array<std::size_t, std::size_t{1} << kDigitBits> counts;
    for (std::uint32_t shift = 0;;) {
        counts.fill(0);
        for (const T& entry : *from) ++counts[(index(entry) >> shift) & kDigitMask];
        std::size_t offset = 0;
        for (std::size_t& count : counts) offset += std::exchange(count, offset);
        T* const out = to->data();
        for (const T& entry : *from) out[counts[(index(entry) >> shift) & kDigitMask]++] = entry;
        std::swap(from, to);
        shift += kDigitBits;
        if (shift >= 32 || (largest >> shift) == 0) break;
    }
    if (from != &list) list.swap(scratch);
}

}  // namespace Fast::Tavro
