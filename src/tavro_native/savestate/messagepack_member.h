#pragma once

// Finds where one member's value sits inside encoded MessagePack bytes, so a value can be swapped
// in the bytes without encoding the document again.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace TavroNativeGame {

struct MessagePackSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// Follows `path` through nested maps from the value at the start of `bytes`; false when a level is
// not a map, the member is missing, or the bytes end early.
bool FindMessagePackMember(std::span<const std::uint8_t> bytes, std::initializer_list<std::string_view> path,
                           MessagePackSpan* found);

// The unsigned value of a MessagePack positive integer of any width; false for any other form.
bool ReadMessagePackUnsigned(std::span<const std::uint8_t> bytes, std::uint64_t* value);

// Every bin value of at least `minimum` data bytes in the first value of `bytes` (spans of the whole
// values with their headers, in byte order) and the end of that value; false when the value is cut short or holds an ext
// value anywhere.
bool FindMessagePackLargeBinaries(std::span<const std::uint8_t> bytes, std::size_t minimum,
                                  std::vector<MessagePackSpan>* binaries, std::size_t* end);

}  // namespace TavroNativeGame
