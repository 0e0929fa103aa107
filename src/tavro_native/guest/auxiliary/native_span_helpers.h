#pragma once

// Guest byte-span access for the hand-compiled routines: a span inside one page with a fast page
// pointer is served directly, anything else by the memory's general operations. Both roads leave
// the same bytes, generations and counters behind.

#include <cstdint>
#include <span>

namespace TavroNativeGame {

class NativeA32Memory;

bool NativeSpanWritable(const NativeA32Memory& memory, std::uint32_t address, std::uint64_t length);
bool NativeReadBytes(const NativeA32Memory& memory, std::uint32_t address, std::span<std::uint8_t> out);
bool NativeWriteBytes(NativeA32Memory& memory, std::uint32_t address, std::span<const std::uint8_t> in);

}  // namespace TavroNativeGame
