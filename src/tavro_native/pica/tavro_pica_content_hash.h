#pragma once

#include <cstdint>
#include <span>

namespace TavroNativeGame {

inline constexpr std::uint64_t kTavroPicaContentHashBasis = 0x14650FB0739D0383ull;
inline constexpr std::uint64_t kTavroPicaContentHashPrime = 0x100000001B3ull;

// 64-bit FNV-1a of the PICA path, continuing from state.
std::uint64_t TavroPicaContentHash(std::span<const std::uint8_t> bytes,
                                   std::uint64_t state = kTavroPicaContentHashBasis);
// The same over 32-bit words taken as little-endian bytes.
std::uint64_t TavroPicaContentHashWords(std::span<const std::uint32_t> words,
                                        std::uint64_t state = kTavroPicaContentHashBasis);

}  // namespace TavroNativeGame
