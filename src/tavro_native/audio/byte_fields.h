#pragma once

// Little-endian fields of guest shared memory, read and written byte by byte so that no guest block
// is ever cast to a struct. Some 32-bit voice fields are word-swapped: two little-endian halves, the
// high half first.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace AudioCore::Bytes {

inline std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::int16_t ReadS16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(ReadU16(bytes, offset));
}

inline std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(ReadU16(bytes, offset)) |
           (static_cast<std::uint32_t>(ReadU16(bytes, offset + 2)) << 16);
}

inline float ReadF32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<float>(ReadU32(bytes, offset));
}

inline std::uint32_t ReadWordSwapped(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return (static_cast<std::uint32_t>(ReadU16(bytes, offset)) << 16) | ReadU16(bytes, offset + 2);
}

inline void WriteU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    WriteU16(bytes, offset, static_cast<std::uint16_t>(value));
    WriteU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

inline void WriteWordSwapped(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    WriteU16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
    WriteU16(bytes, offset + 2, static_cast<std::uint16_t>(value));
}

}  // namespace AudioCore::Bytes
