#pragma once

#include <cstdint>
#include <span>

namespace Fast::Renderer {

// The basis StableExtensionPassId starts from, not the standard FNV one.
inline constexpr std::uint64_t kExtensionSurfaceDigestBasis = 0x14650fb0739d0383ull;

// FNV-1a-64 over each word's eight little-endian bytes, first word first. A hash of 0 becomes 1, so a
// surface identity built from it is never without a digest. Header-only: the schedule code below the
// effect graph's library uses it.
constexpr std::uint64_t ExtensionSurfaceDigest(std::span<const std::uint64_t> words,
                                               std::uint64_t basis = kExtensionSurfaceDigestBasis) {
    std::uint64_t hash = basis;
    for (const std::uint64_t word : words) {
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (word >> (8 * byte)) & 0xFFu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash == 0 ? 1 : hash;
}

}  // namespace Fast::Renderer
