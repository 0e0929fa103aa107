#pragma once

#include <cstdint>

namespace pica_texture_test {

// Index of pixel (x, y) in a tiled image of `width` pixels: 8 x 8 tiles in rows, Morton order inside.
inline std::uint64_t TiledPixelIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width) {
    std::uint32_t inside = 0;
    for (unsigned bit = 0; bit < 3; ++bit) {
        inside |= ((x >> bit) & 1u) << (2 * bit);
        inside |= ((y >> bit) & 1u) << (2 * bit + 1);
    }
    const std::uint64_t tiles_per_row = (width + 7) / 8;
    return ((y / 8) * tiles_per_row + x / 8) * 64 + inside;
}

inline std::uint8_t Expand5(std::uint32_t c) {
    return static_cast<std::uint8_t>((c << 3) | (c >> 2));
}

inline std::uint8_t Expand6(std::uint32_t c) {
    return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

}  // namespace pica_texture_test
