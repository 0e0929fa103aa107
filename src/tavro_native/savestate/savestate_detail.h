#pragma once

// Small helpers shared by the savestate files: message reporting, little-endian fields and the
// 64-bit FNV-1a of the container.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace TavroNativeGame::SavestateDetail {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xCBF29CE484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

// A null error drops the text; an error that is the message itself stays as it is.
inline bool SetError(std::string* error, const std::string& message) {
    if (error != nullptr && error != &message) *error = message;
    return false;
}

// `hash` carries a running hash on, so pieces hashed in turn give the hash of the whole.
// A zero byte only multiplies by the prime, so a run of zero words (common in guest memory) costs
// one multiply by a power of it instead of one step per byte.
inline std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash = kFnvOffsetBasis) {
    constexpr std::uint64_t kPrimeToThe8 = [] {
        std::uint64_t power = 1;
        for (int i = 0; i < 8; ++i) power *= kFnvPrime;
        return power;
    }();
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof(word));
        if (word != 0) {
            for (int i = 0; i < 8; ++i) {
                hash ^= at[i];
                hash *= kFnvPrime;
            }
            at += 8;
            continue;
        }
        std::uint64_t zeroWords = 0;
        do {
            ++zeroWords;
            at += 8;
            if (end - at < 8) break;
            std::memcpy(&word, at, sizeof(word));
        } while (word == 0);
        std::uint64_t factor = kPrimeToThe8;
        for (; zeroWords != 0; zeroWords >>= 1) {
            if ((zeroWords & 1) != 0) hash *= factor;
            factor *= factor;
        }
    }
    for (; at != end; ++at) {
        hash ^= *at;
        hash *= kFnvPrime;
    }
    return hash;
}

template <typename T>
void AppendLittleEndian(std::vector<std::uint8_t>& bytes, T value) {
    static_assert(std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

template <typename T>
bool ReadLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset, T& value) {
    static_assert(std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>);
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    T result = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) result |= static_cast<T>(bytes[offset + i]) << (8 * i);
    value = result;
    return true;
}

}  // namespace TavroNativeGame::SavestateDetail
