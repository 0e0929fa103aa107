#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace TavroNativeGame {

// An FNV-1a state that takes values as their little-endian bytes; floats go in as their bit patterns.
class CanonicalHashBuilder {
public:
    explicit CanonicalHashBuilder(std::uint64_t start) : state(start) {}

    void U8(std::uint8_t value) { Bytes<1>(value); }
    void Bool(bool value) { U8(value ? 1 : 0); }
    void U16(std::uint16_t value) { Bytes<2>(value); }
    void U32(std::uint32_t value) { Bytes<4>(value); }
    void U64(std::uint64_t value) { Bytes<8>(value); }
    void F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }
    void Words(std::span<const std::uint32_t> words) { state = TavroPicaContentHashWords(words, state); }
    void Raw(std::span<const std::uint8_t> bytes) { state = TavroPicaContentHash(bytes, state); }

    std::uint64_t Value() const { return state; }

private:
    template <std::size_t N>
    void Bytes(std::uint64_t value) {
        std::array<std::uint8_t, N> bytes{};
        for (std::size_t i = 0; i < N; ++i) {
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        state = TavroPicaContentHash(bytes, state);
    }

    std::uint64_t state;
};

// Stored identities, versions and hashes use 0 for absent, so a computed 0 is kept as 1.
constexpr std::uint64_t NonZeroTavroPicaHash(std::uint64_t value) {
    return value == 0 ? 1 : value;
}

}  // namespace TavroNativeGame
