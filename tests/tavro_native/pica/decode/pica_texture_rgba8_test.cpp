/*
 * Tests the decoder that turns tiled PICA texture data into row-major RGBA8 pixels. Fixtures
 * derive each stored value from its pixel or block coordinates, place it in tiled order, and
 * compare the decoded image with the colour worked out from the same coordinates, so a pixel in
 * the wrong place shows up as a wrong colour. Small hand-written buffers then pin down byte,
 * nibble and tile order independently of the fixture code. The remaining tests cover the exact
 * data size an image needs, the error messages and the state of the output after a failure.
 */
#include "tavro_native/pica/decode/pica_texture_rgba8.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "tiled_texture_fixtures.h"

namespace {

using Tavro::Renderer::DecodePicaTextureRgba8;
using namespace pica_texture_test;
using Rgba = std::array<std::uint8_t, 4>;

// Indexes the decoded image, which is plain row-major with four bytes per pixel and no padding;
// the tiled order applies to the input alone.
Rgba PixelAt(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// A per-pixel format: how the test stores a coordinate-derived value and what it must decode to.
struct PixelFormat {
    const char* name;
    // The format number handed to the decoder.
    std::uint8_t format;
    unsigned bytes;  // 0 for the half-byte formats
    std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)> stored;  // little-endian value
    std::function<Rgba(std::uint32_t stored)> expected;
};

std::vector<PixelFormat> PixelFormats() {
    // At most 127 for the 16 x 8 images used here, and different for each pixel, so the one-byte
    // formats L8 and A8 can reveal any misplaced pixel.
    const auto c = [](std::uint32_t x, std::uint32_t y) { return (y * 16 + x) & 0xFF; };
    // Each entry packs its channels with the first-named one in the highest bits. The shifts stay
    // within their fields because x is at most 15 and y at most 7 in these tests.
    return {
        {"RGBA8", 0, 4, [=](auto x, auto y) { return (x * 8) << 24 | (y * 8) << 16 | (c(x, y) ^ 0x55) << 8 | (255 - c(x, y)); },
         [](auto v) { return Rgba{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }},
        {"RGB8", 1, 3, [=](auto x, auto y) { return (x * 8) << 16 | (y * 8) << 8 | c(x, y); },
         [](auto v) { return Rgba{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255}; }},
        {"RGB5A1", 2, 2, [=](auto x, auto y) { return x << 11 | y << 6 | (c(x, y) & 31) << 1 | (c(x, y) & 1); },
         [](auto v) {
             // The shift binds tighter than the mask, so each term moves its field down first and
             // then keeps five bits. The single alpha bit becomes 0 or 255, with nothing in
             // between.
             return Rgba{Expand5(v >> 11 & 31), Expand5(v >> 6 & 31), Expand5(v >> 1 & 31), std::uint8_t(v & 1 ? 255 : 0)};
         }},
        {"RGB565", 3, 2, [=](auto x, auto y) { return x << 11 | (c(x, y) & 63) << 5 | y; },
         [](auto v) { return Rgba{Expand5(v >> 11), Expand6(v >> 5 & 63), Expand5(v & 31), 255}; }},
        {"RGBA4", 4, 2, [=](auto x, auto y) { return (x & 15) << 12 | y << 8 | (c(x, y) & 15) << 4 | (c(x, y) >> 4); },
         [](auto v) {
             // Multiplying by 17 repeats a nibble in both halves of the byte: 0xA becomes 0xAA,
             // and 15 becomes 255.
             return Rgba{std::uint8_t((v >> 12) * 17), std::uint8_t((v >> 8 & 15) * 17), std::uint8_t((v >> 4 & 15) * 17),
                         std::uint8_t((v & 15) * 17)};
         }},
        {"LA8", 5, 2, [=](auto x, auto y) { return (255 - c(x, y)) << 8 | c(x, y); },
         [](auto v) { return Rgba{std::uint8_t(v >> 8), std::uint8_t(v >> 8), std::uint8_t(v >> 8), std::uint8_t(v)}; }},
        {"HILO8", 6, 2, [=](auto x, auto y) { return (x * 8 + y) << 8 | c(x, y); },
         [](auto v) { return Rgba{std::uint8_t(v >> 8), std::uint8_t(v), 0, 255}; }},
        {"L8", 7, 1, c, [](auto v) { return Rgba{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255}; }},
        {"A8", 8, 1, c, [](auto v) { return Rgba{0, 0, 0, std::uint8_t(v)}; }},
        {"LA4", 9, 1, [](auto x, auto y) { return (x & 15) << 4 | y; },
         [](auto v) { return Rgba{std::uint8_t((v >> 4) * 17), std::uint8_t((v >> 4) * 17), std::uint8_t((v >> 4) * 17),
                                  std::uint8_t((v & 15) * 17)}; }},
        {"L4", 10, 0, [](auto x, auto y) { return (x + 3 * y) & 15; },
         [](auto v) { return Rgba{std::uint8_t(v * 17), std::uint8_t(v * 17), std::uint8_t(v * 17), 255}; }},
        {"A4", 11, 0, [](auto x, auto y) { return (x + 3 * y) & 15; },
         [](auto v) { return Rgba{0, 0, 0, std::uint8_t(v * 17)}; }},
    };
}

// Writes the image as the decoder expects to read it: whole 8 x 8 tiles, with each value placed at
// its tiled index.
std::vector<std::uint8_t> StorePixels(const PixelFormat& f, std::uint32_t width, std::uint32_t height) {
    // Counts stored pixels, not tiles: both sides are rounded up to whole tiles of 64 pixels. A 16
    // x 8 image gives 2 * 1 * 64 = 128, which takes 64 bytes in a half-byte format.
    const std::uint64_t tiles = ((width + 7) / 8) * ((height + 7) / 8) * 64;
    std::vector<std::uint8_t> data(f.bytes == 0 ? tiles / 2 : tiles * f.bytes, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t index = TiledPixelIndex(x, y, width);
            const std::uint32_t value = f.stored(x, y);
            if (f.bytes == 0) {
                // Two pixels share a byte, the even index in the low nibble and the odd one in the
                // high nibble. The OR keeps the neighbour already written and relies on the buffer
                // starting at zero.
                data[index / 2] |= static_cast<std::uint8_t>(value << (4 * (index & 1)));
            } else {
                // Lowest byte first, so an RGBA8 pixel lies in memory as alpha, blue, green, red.
                for (unsigned b = 0; b < f.bytes; ++b) data[index * f.bytes + b] = std::uint8_t(value >> (8 * b));
            }
        }
    }
    return data;
}

TEST(PicaTextureRgba8Test, EveryPixelFormatOnCoordinateFixtures) {
    for (const auto& f : PixelFormats()) {
        // The wider size adds a second tile, which catches a decoder that gets the order inside a
        // tile right but the step from tile to tile wrong.
        for (const auto& [width, height] : {std::pair{8u, 8u}, std::pair{16u, 8u}}) {
            SCOPED_TRACE(::testing::Message() << f.name << " " << width << "x" << height);
            const auto data = StorePixels(f, width, height);
            std::vector<std::uint8_t> rgba;
            std::string error;
            ASSERT_TRUE(DecodePicaTextureRgba8(f.format, width, height, data, rgba, &error)) << error;
            ASSERT_EQ(rgba.size(), width * height * 4);
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    // The expected colour is computed from the stored value, not from the
                    // coordinates, so precision lost in packing is already accounted for.
                    ASSERT_EQ(PixelAt(rgba, width, x, y), f.expected(f.stored(x, y))) << "pixel " << x << "," << y;
                }
            }
        }
    }
}

// ETC1 blocks in individual mode with base colour (block x, block y, 14 - block x) and the smallest
// positive modifier everywhere; ETC1A4 alpha is the pixel's position inside the block.
std::vector<std::uint8_t> StoreEtc1Blocks(bool with_alpha, std::uint32_t width, std::uint32_t height) {
    const unsigned block_bytes = with_alpha ? 16 : 8;
    const std::uint32_t tiles_per_row = (width + 7) / 8;
    std::vector<std::uint8_t> data(tiles_per_row * ((height + 7) / 8) * 4 * block_bytes);
    for (std::uint32_t by = 0; by < (height + 3) / 4; ++by) {
        for (std::uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
            // Tiles run row by row, and the four blocks inside one run top-left, top-right,
            // bottom-left, bottom-right. In a 16 x 8 image, block (3, 1) is in tile 1 at place 3,
            // so it is block 7 and starts at byte 56 without alpha.
            const std::size_t at = ((by / 2) * tiles_per_row + bx / 2) * 4 * block_bytes + ((bx % 2) + 2 * (by % 2)) * block_bytes;
            std::uint64_t alpha = 0;
            for (unsigned i = 0; i < 16; ++i) alpha |= std::uint64_t(i) << (4 * i);
            // Each four-bit channel is written twice, once for each half of the block, so both
            // halves get the same base colour. The low 32 bits stay zero, which selects individual
            // mode and the first modifier, +2, for all pixels. Since 14 - bx is at most 14, the
            // brightest result is 14 * 17 + 2 = 240 and nothing is clamped.
            const std::uint64_t colour = std::uint64_t(bx) << 60 | std::uint64_t(bx) << 56 | std::uint64_t(by) << 52 |
                                         std::uint64_t(by) << 48 | std::uint64_t(14 - bx) << 44 | std::uint64_t(14 - bx) << 40;
            std::size_t w = at;
            if (with_alpha) {
                // The eight alpha bytes come before the colour block, and w carries the write
                // position on from one to the other.
                for (unsigned b = 0; b < 8; ++b) data[w++] = std::uint8_t(alpha >> (8 * b));
            }
            for (unsigned b = 0; b < 8; ++b) data[w++] = std::uint8_t(colour >> (8 * b));
        }
    }
    return data;
}

TEST(PicaTextureRgba8Test, EtcFormatsOnCoordinateFixtures) {
    for (const bool with_alpha : {false, true}) {
        for (const auto& [width, height] : {std::pair{8u, 8u}, std::pair{16u, 8u}}) {
            SCOPED_TRACE(::testing::Message() << (with_alpha ? "ETC1A4 " : "ETC1 ") << width << "x" << height);
            const auto data = StoreEtc1Blocks(with_alpha, width, height);
            std::vector<std::uint8_t> rgba;
            std::string error;
            ASSERT_TRUE(DecodePicaTextureRgba8(with_alpha ? 13 : 12, width, height, data, rgba, &error)) << error;
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    const std::uint32_t bx = x / 4, by = y / 4;
                    // Alpha nibble i = 4 * (x mod 4) + (y mod 4) holds i.
                    const std::uint8_t alpha = with_alpha ? std::uint8_t((4 * (x % 4) + y % 4) * 17) : 255;
                    // In block (3, 1), for example, red is 3 * 17 + 2 = 53, green 19 and blue 11 *
                    // 17 + 2 = 189.
                    const Rgba expected{std::uint8_t(bx * 17 + 2), std::uint8_t(by * 17 + 2),
                                        std::uint8_t((14 - bx) * 17 + 2), alpha};
                    ASSERT_EQ(PixelAt(rgba, width, x, y), expected) << "pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(PicaTextureRgba8Test, StoredOrderExamples) {
    std::vector<std::uint8_t> data(8 * 8 * 4, 0);
    // Bytes 4 to 7 are stored pixel 1, which is (1, 0). Writing them as alpha, blue, green, red
    // shows that the decoder reverses the byte order.
    data[4] = 0x40, data[5] = 0x30, data[6] = 0x20, data[7] = 0x10;
    // Stored pixel 2 is (0, 1), not (2, 0): within a tile, x and y bits alternate, starting with
    // x.
    data[8] = 0xAA;  // stored index 2, alpha byte
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(DecodePicaTextureRgba8(0, 8, 8, data, rgba, nullptr));
    EXPECT_EQ(PixelAt(rgba, 8, 1, 0), (Rgba{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(PixelAt(rgba, 8, 0, 1)[3], 0xAA);

    std::vector<std::uint8_t> wide(16 * 8, 0);
    // At one byte per pixel the first tile takes bytes 0 to 63, so byte 64 opens the second tile
    // and lands at (8, 0).
    wide[64] = 0x77;
    ASSERT_TRUE(DecodePicaTextureRgba8(7, 16, 8, wide, rgba, nullptr));
    EXPECT_EQ(PixelAt(rgba, 16, 8, 0), (Rgba{0x77, 0x77, 0x77, 255}));
    EXPECT_EQ(PixelAt(rgba, 16, 0, 0), (Rgba{0, 0, 0, 255}));

    // One byte holds both pixels of a 2 x 1 image. The low nibble, 0xA, is the left pixel and the
    // high nibble, 5, the right one.
    const std::vector<std::uint8_t> l4{0x5A};
    ASSERT_TRUE(DecodePicaTextureRgba8(10, 2, 1, l4, rgba, nullptr));
    EXPECT_EQ(PixelAt(rgba, 2, 0, 0), (Rgba{0xAA, 0xAA, 0xAA, 255}));
    EXPECT_EQ(PixelAt(rgba, 2, 1, 0), (Rgba{0x55, 0x55, 0x55, 255}));

    // An all-zero block has black base colours, and each pixel still gets the first modifier, so
    // the result is 2 per channel and not 0.
    const std::vector<std::uint8_t> zero_block(8, 0);
    ASSERT_TRUE(DecodePicaTextureRgba8(12, 4, 4, zero_block, rgba, nullptr));
    ASSERT_EQ(rgba.size(), 64u);
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(PixelAt(rgba, 4, i % 4, i / 4), (Rgba{2, 2, 2, 255})) << i;
}

TEST(PicaTextureRgba8Test, PartialTilesAddressOnlyWhatTheImageCovers) {
    // An image of 12 x 4 touches two tiles, which would fill 256 bytes, but its furthest pixel
    // ends at byte 160. That is all the decoder may demand.
    std::vector<std::uint8_t> data(160, 0);
    // Pixel (11, 3) is (3, 3) inside the second tile, so its index is 64 + 15 = 79 and its two
    // bytes start at 158.
    data[158] = 0x1F;  // pixel index 79: (11, 3), blue 31
    std::vector<std::uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(DecodePicaTextureRgba8(3, 12, 4, data, rgba, &error)) << error;
    EXPECT_EQ(PixelAt(rgba, 12, 11, 3), (Rgba{0, 0, 255, 255}));
    // One byte less cuts the last pixel in half. The output still holds the image decoded above,
    // so the check for an empty result shows that a failure clears it.
    EXPECT_FALSE(DecodePicaTextureRgba8(3, 12, 4, std::span(data).first(159), rgba, &error));
    EXPECT_EQ(error, "tiled texture data is truncated");
    EXPECT_TRUE(rgba.empty());
}

TEST(PicaTextureRgba8Test, Failures) {
    struct Case {
        const char* name;
        std::uint8_t format;
        // Sixteen bits, so 65535 is the largest side that can be passed.
        std::uint16_t width, height;
        std::size_t bytes;
        const char* message;  // null: success
    };
    // Most sizes sit exactly on the limit or one byte below it: 8 x 8 ETC1 has four blocks of 8
    // bytes, so 31 bytes fail. The unknown formats get plenty of data, which leaves the format as
    // the only reason to refuse. An image without pixels succeeds even with an unknown format, so
    // the zero size has to be recognised first.
    const Case cases[] = {
        {"RGBA8 one byte short", 0, 8, 8, 255, "tiled texture data is truncated"},
        {"RGBA8 exact", 0, 8, 8, 256, nullptr},
        {"LA4 one byte short", 9, 8, 8, 63, "tiled texture data is truncated"},
        {"L4 one byte short", 10, 8, 8, 31, "tiled 4bpp texture data is truncated"},
        {"A4 1 x 1 in one byte", 11, 1, 1, 1, nullptr},
        {"A4 empty data", 11, 1, 1, 0, "tiled 4bpp texture data is truncated"},
        {"ETC1 8 bytes for 4 x 4", 12, 4, 4, 8, nullptr},
        {"ETC1 second block missing", 12, 8, 4, 15, "ETC1 texture data is truncated"},
        {"ETC1A4 8 bytes", 13, 4, 4, 8, "ETC1 texture data is truncated"},
        {"ETC1A4 16 bytes", 13, 4, 4, 16, nullptr},
        {"ETC1 bottom-right block of a tile", 12, 8, 8, 31, "ETC1 texture data is truncated"},
        {"format 14", 14, 8, 8, 4096, "unsupported native PICA texture format"},
        {"format 255", 255, 8, 8, 4096, "unsupported native PICA texture format"},
        {"width 0", 0, 0, 8, 0, nullptr},
        {"height 0 with an unknown format", 14, 8, 0, 0, nullptr},
        // The largest image: the bytes it needs are computed without overflow and refused before allocating.
        {"65535 x 65535 RGBA8 from 4 KiB", 0, 65535, 65535, 4096, "tiled texture data is truncated"},
        {"65535 x 65535 ETC1A4 from 4 KiB", 13, 65535, 65535, 4096, "ETC1 texture data is truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> data(c.bytes, 0);
        // Starts with seven stale bytes, so the size checks below prove that the output was
        // replaced or cleared and not merely left alone.
        std::vector<std::uint8_t> rgba(7, 1);
        std::string error;
        const bool ok = DecodePicaTextureRgba8(c.format, c.width, c.height, data, rgba, &error);
        if (c.message == nullptr) {
            EXPECT_TRUE(ok) << error;
            // The cast comes first so that the product is computed in size_t. For the two empty
            // images the expected size is 0.
            EXPECT_EQ(rgba.size(), std::size_t(c.width) * c.height * 4);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.message);
            EXPECT_TRUE(rgba.empty());
            // The message pointer is optional, and a failure without one must still return false.
            EXPECT_FALSE(DecodePicaTextureRgba8(c.format, c.width, c.height, data, rgba, nullptr));
        }
    }
}

}  // namespace
