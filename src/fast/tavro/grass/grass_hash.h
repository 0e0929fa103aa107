#pragma once

// The hashes every grass key is made of: FNV-1a 64 over bytes from a chosen basis, and the seed
// combination of the overlay and anchor keys.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace Fast::Tavro {

inline constexpr std::uint64_t kGrassFnvPrime = 0x100000001b3ull;
// The standard basis, used for decoded-texture keys and texture-coordinate versions.
inline constexpr std::uint64_t kGrassFnvStandardBasis = 0xcbf29ce484222325ull;
// The basis of in-memory geometry keys.
inline constexpr std::uint64_t kGrassGeometryFnvBasis = 0x14650fb0739d0383ull;

// FNV-1a 64 continued from `state`, one byte at a time.
inline std::uint64_t GrassFnv1a64(std::uint64_t state, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) state = (state ^ byte) * kGrassFnvPrime;
    return state;
}

// Incremental form; values are fed as their little-endian bytes.
class GrassFnvHasher {
public:
    explicit GrassFnvHasher(std::uint64_t basis) : state_(basis) {}

    void Bytes(std::span<const std::uint8_t> bytes) { state_ = GrassFnv1a64(state_, bytes); }
    void Bytes(const void* data, std::size_t size) {
        Bytes(std::span(static_cast<const std::uint8_t*>(data), size));
    }
    template <typename T>
    void Value(T value) {
        static_assert(std::endian::native == std::endian::little);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (const unsigned char byte : bytes) state_ = (state_ ^ byte) * kGrassFnvPrime;
    }
    std::uint64_t Digest() const { return state_; }

private:
    std::uint64_t state_;
};

// seed XOR (v + golden ratio + (seed << 6) + (seed >> 2)), wrapping.
inline constexpr std::uint64_t GrassHashCombine(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}
inline std::uint64_t GrassHashCombine(std::uint64_t seed, float value) {
    return GrassHashCombine(seed, std::uint64_t{std::bit_cast<std::uint32_t>(value)});
}
inline constexpr std::uint64_t GrassHashCombine(std::uint64_t seed, bool value) {
    return GrassHashCombine(seed, std::uint64_t{value ? 1u : 0u});
}

}  // namespace Fast::Tavro
