#pragma once

#include <array>
#include <cstdint>

// CRC-64/WE: polynomial 0x42F0E1EBA9EA3693, most significant bit first.
extern const std::array<std::uint64_t, 256> CRC64_Table;

// The key of every archive path: the CRC register over the text's bytes, started at all ones and
// not inverted at the end (the bitwise NOT of CRC-64/WE). Stored hashes depend on this variant.
std::uint64_t CRC64(const char* text);

// CRC-64/WE of the bytes.
std::uint64_t crc64(const void* data, std::uint32_t length);

// Continues from a register as given and returns it inverted:
// crc64(A + B) == update_crc64(B, ~crc64(A)) for a non-empty A.
std::uint64_t update_crc64(const void* data, std::uint32_t length, std::uint64_t crc);
