/*
 * Computes 64-bit checksums a byte at a time, top bits first, from a table built at compile time.
 */
#include "vorn/utils/crc64.h"

namespace {

constexpr std::uint64_t kPolynomial = 0x42F0E1EBA9EA3693ull;

constexpr std::array<std::uint64_t, 256> BuildTable() {
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t i = 0; i < 256; ++i) {
        std::uint64_t crc = i << 56;
        for (int bit = 0; bit < 8; ++bit) {
            // A set top bit that is shifted out folds the polynomial in; eight rounds cover one
            // input byte.
            crc = (crc & (1ull << 63)) != 0 ? (crc << 1) ^ kPolynomial : crc << 1;
        }
        table[i] = crc;
    }
    return table;
}

std::uint64_t Feed(std::uint64_t crc, const unsigned char* bytes, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) {
        crc = (crc << 8) ^ CRC64_Table[((crc >> 56) ^ bytes[i]) & 0xFF];
    }
    return crc;
}

}  // namespace

constinit const std::array<std::uint64_t, 256> CRC64_Table = BuildTable();

std::uint64_t CRC64(const char* text) {
    // Unlike in crc64, the result is not inverted: empty text gives all ones, where crc64 gives 0
    // for length 0.
    std::uint64_t crc = ~0ull;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at != 0; ++at) {
        crc = (crc << 8) ^ CRC64_Table[((crc >> 56) ^ *at) & 0xFF];
    }
    return crc;
}

std::uint64_t crc64(const void* data, std::uint32_t length) {
    return ~Feed(~0ull, static_cast<const unsigned char*>(data), length);
}

// Takes crc as it is and inverts only the result, so a start of all ones gives the same as crc64.
std::uint64_t update_crc64(const void* data, std::uint32_t length, std::uint64_t crc) {
    return ~Feed(crc, static_cast<const unsigned char*>(data), length);
}
