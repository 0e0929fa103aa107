/*
 * Keeps lists of guest address ranges and page numbers sorted so that lookups can use binary
 * search. Range insertion merges neighbours, so the lists stay disjoint and both overlap and
 * containment queries need to examine just one candidate entry. The queries rely on that order
 * without checking it.
 */
#include "tavro_native/guest/memory/memory_detail.h"

#include <algorithm>

namespace TavroNativeGame::memory_detail {

namespace {

// First entry whose end is greater than address (entries before it end at or before address).
std::vector<AddressRange>::const_iterator FirstEndingAfter(const std::vector<AddressRange>& list,
                                                           std::uint32_t address) {
    // Disjoint sorted entries also have ascending ends, which this search needs. Ends are 64-bit
    // because a range may finish at 2^32.
    return std::upper_bound(list.begin(), list.end(), static_cast<std::uint64_t>(address),
                            [](std::uint64_t value, const AddressRange& entry) { return value < RangeEnd(entry); });
}

}  // namespace

bool SetError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

// Adding 0x2000 with length 0x1000 to [0x1000, 0x2000) and [0x3000, 0x4000) leaves one entry at
// 0x1000 with length 0x3000.
void AddMergedRange(std::vector<AddressRange>& list, std::uint32_t address, std::uint64_t length) {
    std::uint64_t start = address;
    std::uint64_t end = start + length;
    // First entry whose end >= start: touching entries merge too.
    auto first = std::lower_bound(list.begin(), list.end(), start,
                                  [](const AddressRange& entry, std::uint64_t value) { return RangeEnd(entry) < value; });
    auto last = first;
    while (last != list.end() && last->address <= end) {
        start = std::min<std::uint64_t>(start, last->address);
        end = std::max(end, RangeEnd(*last));
        ++last;
    }
    // With nothing to merge, first equals last, so the erase removes nothing and still yields the
    // sorted insertion point.
    const auto position = list.erase(first, last);
    list.insert(position, AddressRange{static_cast<std::uint32_t>(start), end - start});
}

bool OverlapsSortedRanges(const std::vector<AddressRange>& list, std::uint32_t address, std::uint64_t length) {
    const auto it = FirstEndingAfter(list, address);
    // Ranges are half-open, so an entry starting exactly at the range's end does not overlap.
    return it != list.end() && it->address < static_cast<std::uint64_t>(address) + length;
}

bool ContainedInSortedRanges(const std::vector<AddressRange>& list, std::uint32_t address, std::uint64_t length) {
    const auto it = FirstEndingAfter(list, address);
    return it != list.end() && it->address <= address &&
           RangeEnd(*it) >= static_cast<std::uint64_t>(address) + length;
}

bool HasPage(const std::vector<std::uint64_t>& pages, std::uint64_t page) {
    return std::binary_search(pages.begin(), pages.end(), page);
}

bool InsertPage(std::vector<std::uint64_t>& pages, std::uint64_t page) {
    // The lower bound serves both as the duplicate test and as the insertion point.
    const auto it = std::lower_bound(pages.begin(), pages.end(), page);
    if (it != pages.end() && *it == page) {
        return false;
    }
    pages.insert(it, page);
    return true;
}

}  // namespace TavroNativeGame::memory_detail
