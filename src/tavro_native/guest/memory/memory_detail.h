#pragma once

// Helpers shared by the files of the guest memory: error reporting and the sorted range and page lists
// of the observer, escaped-pointer, watch and deferred-write code.

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame::memory_detail {

using AddressRange = NativeA32Memory::AddressRange;

// Stores the message when an error string is given; always false so callers can return it.
bool SetError(std::string* error, std::string message);

inline std::uint64_t RangeEnd(const AddressRange& range) {
    return static_cast<std::uint64_t>(range.address) + range.length;
}

// A valid guest range: not empty and not past the end of the address space.
inline bool IsValidRange(std::uint32_t address, std::uint64_t length) {
    return length != 0 && NativeA32Memory::InAddressSpace(address, length);
}

inline std::uint64_t FirstPage(std::uint32_t address) { return address >> NativeA32Memory::kPageShift; }
inline std::uint64_t LastPage(std::uint32_t address, std::uint64_t length) {
    return (address + length - 1) >> NativeA32Memory::kPageShift;
}

// Inserts [address, address + length) into a sorted, disjoint list, merging entries that overlap or touch.
void AddMergedRange(std::vector<AddressRange>& list, std::uint32_t address, std::uint64_t length);
// Some entry of a sorted, disjoint list overlaps the range.
bool OverlapsSortedRanges(const std::vector<AddressRange>& list, std::uint32_t address, std::uint64_t length);
// One entry of a sorted, disjoint list contains the whole range.
bool ContainedInSortedRanges(const std::vector<AddressRange>& list, std::uint32_t address, std::uint64_t length);

bool HasPage(const std::vector<std::uint64_t>& pages, std::uint64_t page);
// Inserts the page keeping the list sorted; false when it was already there.
bool InsertPage(std::vector<std::uint64_t>& pages, std::uint64_t page);

}  // namespace TavroNativeGame::memory_detail
