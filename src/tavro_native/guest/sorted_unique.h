#pragma once

// Entry-point lists kept sorted and free of repeats, so lookups can bisect them.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace TavroNativeGame {

inline std::vector<std::uint32_t> SortedUnique(std::vector<std::uint32_t> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

}  // namespace TavroNativeGame
