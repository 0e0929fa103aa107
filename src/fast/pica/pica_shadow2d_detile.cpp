/*
 * Copies a tiled shadow texture into a linear texel list, checking the dimensions and the buffer
 * size before it allocates or reads.
 */
#include "fast/pica/pica_shadow2d_detile.h"

#include "fast/pica/pica_fail.h"

namespace Fast::Tavro {
namespace {

// Position of (x, y) inside an 8 x 8 tile: x and y bits interleaved, x first.
constexpr std::uint32_t Morton(std::uint32_t x, std::uint32_t y) {
    // For example (3, 5) gives 1 + 2 + 4 + 32 = 39.
    return (x & 1u) | ((y & 1u) << 1) | ((x & 2u) << 1) | ((y & 2u) << 2) | ((x & 4u) << 2) | ((y & 4u) << 3);
}

std::uint64_t PaddedExtent(std::uint32_t extent) {
    // Widened before the addition, because an extent near 2^32 would wrap in 32 bits.
    const std::uint64_t rounded = (std::uint64_t{extent} + 7u) & ~std::uint64_t{7};
    return rounded < 8 ? 8 : rounded;
}

}  // namespace

bool DetilePicaShadow2d(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint32_t>& texels, std::string* error) {
    texels.clear();
    if (width == 0 || height == 0) return PicaFail(error, "PICA Shadow2D dimensions are empty");
    const std::uint64_t paddedWidth = PaddedExtent(width);
    const std::uint64_t paddedHeight = PaddedExtent(height);
    // Divided, not multiplied: two padded sides of 2^32 would wrap to 0.
    if ((bytes.size() / 4) / paddedWidth < paddedHeight)
        return PicaFail(error, "PICA Shadow2D tiled buffer is truncated");

    const std::uint64_t tilesPerRow = paddedWidth >> 3;
    texels.resize(std::size_t{width} * height);
    std::size_t out = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint64_t rowTiles = std::uint64_t{y >> 3} * tilesPerRow;
        for (std::uint32_t x = 0; x < width; ++x) {
            // Whole tiles before this one, 64 texels each, plus the place inside the tile. With
            // width 20 a row has 3 tiles, so texel (9, 8) lies in tile 3 + 1 = 4 at place 1: index
            // 257, byte 1028.
            const std::uint64_t index = ((rowTiles + (x >> 3)) << 6) + Morton(x & 7u, y & 7u);
            const std::uint8_t* texel = bytes.data() + index * 4;
            // Assembled byte by byte, so the result depends neither on host byte order nor on the
            // alignment of the buffer.
            texels[out++] = std::uint32_t{texel[0]} | (std::uint32_t{texel[1]} << 8) |
                            (std::uint32_t{texel[2]} << 16) | (std::uint32_t{texel[3]} << 24);
        }
    }
    return true;
}

}  // namespace Fast::Tavro
