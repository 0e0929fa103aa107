/*
 * Turns PICA textures, stored as 8 x 8 tiles, into plain rows of RGBA8 pixels. The entry point
 * works out how many bytes the image addresses, refuses shorter data, sizes the output and then
 * hands over to one of three decoders: whole-byte pixels, 4-bit pixels or ETC1 blocks. The
 * decoders do no bounds checks, so they rely on that size test having run first. All of them take
 * their tile arithmetic from TiledImage, and the size test uses the same functions, so a change to
 * the layout reaches both.
 */
#include "tavro_native/pica/decode/pica_texture_rgba8.h"

#include <algorithm>
#include <cstring>

namespace Tavro::Renderer {

namespace {

constexpr unsigned kTileSide = 8;
constexpr unsigned kTilePixels = kTileSide * kTileSide;

// Morton order inside a tile: x bits go to even, y bits to odd positions.
constexpr std::array<std::uint8_t, 8> kMortonX{0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15};
// Each entry is twice its kMortonX partner, so the two never share a bit and adding them is the
// same as merging them. Pixel (3, 5) of a tile gives 0x05 + 0x22 = 0x27, its 39th place counted
// from zero.
constexpr std::array<std::uint8_t, 8> kMortonY{0x00, 0x02, 0x08, 0x0A, 0x20, 0x22, 0x28, 0x2A};

struct TiledImage {
    std::uint32_t width;
    std::uint32_t height;
    // Rounded up by the caller, because a partly used tile at the right edge is still stored
    // whole.
    std::uint64_t tiles_per_row;

    // Tiles run left to right, then down. With a width of 20 there are 3 tiles per row, so pixel
    // (9, 10) lies in tile 1 * 3 + 1 = 4.
    std::uint64_t TileIndex(std::uint32_t x, std::uint32_t y) const {
        return static_cast<std::uint64_t>(y / kTileSide) * tiles_per_row + x / kTileSide;
    }
    // Counts pixels, not bytes, from the start of the data. Pixel (9, 10) in tile 4 is 4 * 64 + 1
    // + 8 = 265, and the caller scales that by its pixel size.
    std::uint64_t PixelIndex(std::uint32_t x, std::uint32_t y) const {
        return TileIndex(x, y) * kTilePixels + kMortonX[x % kTileSide] + kMortonY[y % kTileSide];
    }
};

// Returns false in every case so that a caller can report and leave in one statement.
bool Fail(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

std::uint16_t ReadU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint64_t ReadU64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < 8; ++i) {
        // The cast has to come before the shift: a byte promotes to int, which cannot be shifted
        // by up to 56 bits.
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// Repeats the top bits in the empty low ones so the full range is reached: 31 becomes 255 and 16
// becomes 132, where a bare shift would stop at 248. The input must be below 32.
constexpr std::uint8_t Widen5(std::uint32_t c) {
    return static_cast<std::uint8_t>((c << 3) | (c >> 2));
}
constexpr std::uint8_t Widen6(std::uint32_t c) {
    return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}
// Multiplying by 17 writes the nibble twice, so 8 becomes 0x88 and 15 becomes 255.
constexpr std::uint8_t Widen4(std::uint32_t c) {
    return static_cast<std::uint8_t>(c * 17);
}

// Formats 0 to 9.
constexpr std::array<unsigned, 10> kBytesPerPixel{4, 3, 2, 2, 2, 2, 2, 1, 1, 1};

// The format is a template argument, so the branch is chosen at compile time and the pixel loop
// carries no test of it.
template <std::uint8_t Format>
void ConvertPixel(const std::uint8_t* in, std::uint8_t* out) {
    if constexpr (Format == 0) {
        // The four bytes are stored in reverse, alpha first.
        out[0] = in[3], out[1] = in[2], out[2] = in[1], out[3] = in[0];
    } else if constexpr (Format == 1) {
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
    } else if constexpr (Format == 2) {
        const std::uint32_t v = ReadU16(in);
        out[0] = Widen5((v >> 11) & 31), out[1] = Widen5((v >> 6) & 31), out[2] = Widen5((v >> 1) & 31);
        // The lowest bit is the whole alpha channel, so a pixel is either opaque or fully clear:
        // 0xF801 gives opaque red and 0xF800 the same red with alpha 0.
        out[3] = (v & 1) != 0 ? 255 : 0;
    } else if constexpr (Format == 3) {
        const std::uint32_t v = ReadU16(in);
        out[0] = Widen5((v >> 11) & 31), out[1] = Widen6((v >> 5) & 63), out[2] = Widen5(v & 31), out[3] = 255;
    } else if constexpr (Format == 4) {
        const std::uint32_t v = ReadU16(in);
        out[0] = Widen4((v >> 12) & 15), out[1] = Widen4((v >> 8) & 15), out[2] = Widen4((v >> 4) & 15);
        out[3] = Widen4(v & 15);
    } else if constexpr (Format == 5) {
        out[0] = out[1] = out[2] = in[1], out[3] = in[0];
    } else if constexpr (Format == 6) {
        out[0] = in[1], out[1] = in[0], out[2] = 0, out[3] = 255;
    } else if constexpr (Format == 7) {
        out[0] = out[1] = out[2] = in[0], out[3] = 255;
    } else if constexpr (Format == 8) {
        out[0] = out[1] = out[2] = 0, out[3] = in[0];
    } else {
        static_assert(Format == 9);
        // The high nibble is the grey level and the low one the alpha, so 0xF8 gives white with
        // alpha 136.
        out[0] = out[1] = out[2] = Widen4(in[0] >> 4), out[3] = Widen4(in[0] & 15);
    }
}

// One row of tiles at a time, so the tile offset is computed once per eight pixels.
template <std::uint8_t Format>
void DecodeBytePixels(const TiledImage& image, const std::uint8_t* data, std::uint8_t* out) {
    constexpr unsigned bytes = kBytesPerPixel[Format];
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* tile_row = data + image.TileIndex(0, y) * kTilePixels * bytes;
        const std::uint8_t morton_y = kMortonY[y % kTileSide];
        // The output pointer moves on by one pixel per step and is not reset between rows, so the
        // rows are packed without padding.
        for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
            const std::uint64_t index = static_cast<std::uint64_t>(x / kTileSide) * kTilePixels + kMortonX[x % kTileSide] + morton_y;
            ConvertPixel<Format>(tile_row + index * bytes, out);
        }
    }
}

void DecodeBytePixels(std::uint8_t format, const TiledImage& image, const std::uint8_t* data, std::uint8_t* out) {
    switch (format) {
        case 0: return DecodeBytePixels<0>(image, data, out);
        case 1: return DecodeBytePixels<1>(image, data, out);
        case 2: return DecodeBytePixels<2>(image, data, out);
        case 3: return DecodeBytePixels<3>(image, data, out);
        case 4: return DecodeBytePixels<4>(image, data, out);
        case 5: return DecodeBytePixels<5>(image, data, out);
        case 6: return DecodeBytePixels<6>(image, data, out);
        case 7: return DecodeBytePixels<7>(image, data, out);
        case 8: return DecodeBytePixels<8>(image, data, out);
        // Stands for format 9, as the entry point sends nothing higher here.
        default: return DecodeBytePixels<9>(image, data, out);
    }
}

void DecodeNibblePixels(bool alpha, const TiledImage& image, const std::uint8_t* data, std::uint8_t* out) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
            const std::uint64_t index = image.PixelIndex(x, y);
            // Two pixels share a byte. The lowest Morton bit is the lowest bit of x, so an even x
            // takes the low nibble and an odd x the high one: pixel (3, 0) has index 5, which is
            // the high nibble of byte 2.
            const std::uint8_t value = Widen4((data[index / 2] >> ((x & 1) * 4)) & 15);
            if (alpha) {
                out[0] = out[1] = out[2] = 0, out[3] = value;
            } else {
                out[0] = out[1] = out[2] = value, out[3] = 255;
            }
        }
    }
}

std::uint32_t Field(std::uint64_t v, unsigned first, unsigned count) {
    return static_cast<std::uint32_t>((v >> first) & ((1ull << count) - 1));
}

// Reads three bits as two's complement: 3 stays 3, 4 becomes -4 and 7 becomes -1.
std::int32_t Signed3(std::uint32_t value) {
    return static_cast<std::int32_t>(value ^ 4u) - 4;
}

// Decodes one 4 x 4 colour block into pixels[4 * bx + by] (R, G, B; alpha is left to the caller).
void DecodeEtc1Block(std::uint64_t v, std::array<std::array<std::uint8_t, 4>, 16>& pixels) {
    std::array<std::array<std::int32_t, 3>, 2> base{};
    // Bit 33 selects how the two base colours are stored: a 5-bit colour plus a signed 3-bit step
    // to the second, or two separate 4-bit colours.
    if (Field(v, 33, 1) != 0) {
        constexpr std::array<unsigned, 3> kBase{59, 51, 43};
        constexpr std::array<unsigned, 3> kDelta{56, 48, 40};
        for (unsigned c = 0; c < 3; ++c) {
            const std::uint32_t first = Field(v, kBase[c], 5);
            // The hardware keeps the low five bits of a sum that leaves 0 to 31.
            const auto second = static_cast<std::uint32_t>(static_cast<std::int32_t>(first) +
                                                           Signed3(Field(v, kDelta[c], 3))) & 31u;
            base[0][c] = Widen5(first);
            // Widened after the step is added, since the step counts in 5-bit units: 10 with a
            // step of -1 gives 9, which widens to 74.
            base[1][c] = Widen5(second);
        }
    } else {
        constexpr std::array<unsigned, 3> kFirst{60, 52, 44};
        constexpr std::array<unsigned, 3> kSecond{56, 48, 40};
        for (unsigned c = 0; c < 3; ++c) {
            base[0][c] = Widen4(Field(v, kFirst[c], 4));
            base[1][c] = Widen4(Field(v, kSecond[c], 4));
        }
    }
    const std::array<std::uint32_t, 2> table{Field(v, 37, 3), Field(v, 34, 3)};
    // The four colours of each sub-block, by (negate bit << 1) | large bit.
    std::array<std::array<std::array<std::uint8_t, 3>, 4>, 2> colours{};
    for (unsigned sub_block = 0; sub_block < 2; ++sub_block) {
        const auto& pair = kEtc1ModifierTable[table[sub_block]];
        // The order matches the selector used below, with the negated pair in places 2 and 3.
        // Table row 0 gives 2, 8, -2, -8.
        const std::array<std::int32_t, 4> modifiers{pair.first, pair.second, -pair.first, -pair.second};
        for (unsigned m = 0; m < 4; ++m) {
            for (unsigned c = 0; c < 3; ++c) {
                colours[sub_block][m][c] = static_cast<std::uint8_t>(std::clamp(base[sub_block][c] + modifiers[m], 0, 255));
            }
        }
    }
    const bool flipped = Field(v, 32, 1) != 0;
    for (unsigned bx = 0; bx < 4; ++bx) {
        for (unsigned by = 0; by < 4; ++by) {
            // The sub-blocks are the left and right halves, or the top and bottom halves when
            // flipped.
            const unsigned sub_block = (flipped ? by : bx) < 2 ? 0 : 1;
            const unsigned i = 4 * bx + by;
            // Selector bits run down the columns: pixel (1, 2) is number 6, with its large bit at
            // 6 and its negate bit at 22.
            const auto& colour = colours[sub_block][(Field(v, i + 16, 1) << 1) | Field(v, i, 1)];
            std::memcpy(pixels[i].data(), colour.data(), 3);
        }
    }
}

void DecodeEtc1Pixels(bool with_alpha, const TiledImage& image, const std::uint8_t* data, std::uint8_t* out) {
    const unsigned block_bytes = with_alpha ? 16 : 8;
    const std::uint64_t tile_bytes = 4ull * block_bytes;
    std::array<std::array<std::uint8_t, 4>, 16> pixels{};
    for (std::uint32_t block_y = 0; block_y < image.height; block_y += 4) {
        for (std::uint32_t block_x = 0; block_x < image.width; block_x += 4) {
            // Each tile holds four blocks, in the order top left, top right, bottom left, bottom
            // right. Without alpha, the block at (12, 4) is number 3 of tile 1, at byte 32 + 24 =
            // 56.
            const std::uint64_t offset = image.TileIndex(block_x, block_y) * tile_bytes +
                                         ((block_x / 4) % 2 + 2 * ((block_y / 4) % 2)) * block_bytes;
            const std::uint8_t* block = data + offset;
            const std::uint64_t alpha = with_alpha ? ReadU64(block) : 0;
            DecodeEtc1Block(ReadU64(with_alpha ? block + 8 : block), pixels);
            // A block that hangs over the right or bottom edge is decoded whole, but its outside
            // pixels are not written.
            for (unsigned by = 0; by < 4 && block_y + by < image.height; ++by) {
                for (unsigned bx = 0; bx < 4 && block_x + bx < image.width; ++bx) {
                    auto& pixel = pixels[4 * bx + by];
                    // Alpha nibbles also run down the columns, so pixel (1, 2) takes its four bits
                    // from bit 24 on.
                    pixel[3] = with_alpha ? Widen4((alpha >> (16 * bx + 4 * by)) & 15) : 255;
                    std::memcpy(out + (static_cast<std::uint64_t>(block_y + by) * image.width + block_x + bx) * 4,
                                pixel.data(), 4);
                }
            }
        }
    }
}

}  // namespace

bool DecodePicaTextureRgba8(std::uint8_t format, std::uint16_t width, std::uint16_t height,
                            std::span<const std::uint8_t> data, std::vector<std::uint8_t>& rgba, std::string* error) {
    rgba.clear();
    // An empty image succeeds before the format is looked at, so even an unknown format passes
    // here and leaves no pixels.
    if (width == 0 || height == 0) {
        return true;
    }
    if (format > 13) {
        return Fail(error, "unsupported native PICA texture format");
    }
    const TiledImage image{width, height, (width + kTileSide - 1u) / kTileSide};
    // The last pixel lies in the last tile at its highest Morton index, so it ends the addressed bytes.
    const std::uint32_t last_x = width - 1u;
    const std::uint32_t last_y = height - 1u;
    std::uint64_t needed = 0;
    const char* truncated = nullptr;
    if (format <= 9) {
        needed = (image.PixelIndex(last_x, last_y) + 1) * kBytesPerPixel[format];
        truncated = "tiled texture data is truncated";
    } else if (format <= 11) {
        // The byte that holds the last nibble must be present: index 63 needs 32 bytes.
        needed = image.PixelIndex(last_x, last_y) / 2 + 1;
        truncated = "tiled 4bpp texture data is truncated";
    } else {
        const std::uint64_t block_bytes = format == 12 ? 8 : 16;
        // A block is read whole even when the image covers one pixel of it, so the end of the last
        // block counts. An 8 x 8 image needs 32 bytes, or 64 with alpha.
        needed = image.TileIndex(last_x, last_y) * 4 * block_bytes +
                 ((last_x / 4) % 2 + 2 * ((last_y / 4) % 2)) * block_bytes + block_bytes;
        truncated = "ETC1 texture data is truncated";
    }
    if (data.size() < needed) {
        return Fail(error, truncated);
    }

    // The cast makes the product size_t from the first factor on, as two large 16-bit sides would
    // overflow an int.
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    if (format <= 9) {
        DecodeBytePixels(format, image, data.data(), rgba.data());
    } else if (format <= 11) {
        DecodeNibblePixels(format == 11, image, data.data(), rgba.data());
    } else {
        DecodeEtc1Pixels(format == 13, image, data.data(), rgba.data());
    }
    return true;
}

}  // namespace Tavro::Renderer
