/*
 * Checks the conversion between guest framebuffers and linear pictures or depth planes, in both
 * directions. Guest pixels are stored in 8x8 tiles with the rows running from the bottom up, while
 * decoded planes are linear from the top. One group of tests compares with files that an external
 * script writes once for the suite; the others use small buffers whose results can be worked out
 * by hand. Most of them decode and then encode again, which must return the same guest bytes.
 */
#include "fast/pica/pica_framebuffer_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer3ds;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kColorFormats[] = {0, 1, 2, 3, 4};
// Format 1 is absent because the depth functions refuse it, as the refusal test shows.
constexpr std::uint8_t kDepthFormats[] = {0, 2, 3};

// Guest fixtures and the pictures the reference script expects from them, written once per run.
class CodecFixtures : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The folder has to exist before the script is
    // started, since its path is the script's argument, and a non-zero exit fails the suite here
    // instead of in each later read.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<tavro_test::TempDir>();
        const std::string command = std::string(TAVRO_PYTHON3) + " " + TAVRO_FRAMEBUFFER_CODEC_FIXTURES + " '" +
                                    folder_->Path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // A file that cannot be opened is reported by name and read as empty, so the comparison that
    // follows fails as well.
    static Bytes Read(const std::string& name) {
        std::ifstream in(folder_->Path() / name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name;
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Reads the file as raw 32-bit floats in the host's byte order.
    static std::vector<float> ReadFloats(const std::string& name) {
        const Bytes bytes = Read(name);
        std::vector<float> values(bytes.size() / 4);
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    }

    // Static because the suite's setup and all its tests share the one folder.
    static inline std::unique_ptr<tavro_test::TempDir> folder_;
};

TEST_F(CodecFixtures, ColourDecodeMatchesTheReferencePicturesAndEncodesBack) {
    for (const std::uint8_t format : kColorFormats) {
        SCOPED_TRACE(int(format));
        const std::string stem = "color_" + std::to_string(format);
        const Bytes guest = Read(stem + ".guest");
        const Bytes picture = DecodePicaFramebuffer(guest, 16, 8, format);
        EXPECT_EQ(picture, Read(stem + ".rgba"));
        // Source and target extents are the same here, so no resampling takes part.
        EXPECT_EQ(EncodePicaFramebuffer(picture, 16, 8, 16, 8, format), guest);

        const std::string counting = "counting_" + std::to_string(format);
        EXPECT_EQ(DecodePicaFramebuffer(Read(counting + ".guest"), 8, 8, format), Read(counting + ".rgba"));
    }
}

TEST_F(CodecFixtures, DepthDecodeMatchesTheReferencePlanesAndEncodesBack) {
    for (const std::uint8_t format : kDepthFormats) {
        SCOPED_TRACE(int(format));
        const std::string stem = "depth_" + std::to_string(format);
        const Bytes guest = Read(stem + ".guest");
        std::vector<float> depth;
        // Starts with leftover bytes to show that decoding replaces them, and that a format
        // without stencil leaves the plane empty.
        Bytes stencil{1, 2, 3};
        DecodePicaDepthStencil(guest, 16, 8, format, depth, stencil);
        EXPECT_EQ(depth, ReadFloats(stem + ".depth"));
        EXPECT_EQ(stencil, format == 3 ? Read(stem + ".stencil") : Bytes{});
        EXPECT_EQ(EncodePicaDepthStencil(depth, stencil, 16, 8, format), guest);
    }
}

// Which linear pixel a guest pixel index lands on: only that pixel's bytes are set.
TEST(PicaFramebufferLayout, GuestPixelIndicesLandOnTheirLinearPositions) {
    struct Case {
        std::uint32_t index, x, y;
    };
    // Inside a tile the index bits alternate between x and y, starting with x, and y counts from
    // the bottom. Index 21 is 010101 in binary: x takes 111 = 7 and y takes 0, so it lands on
    // linear (7, 7). Index 42 is 101010: x = 0 and y = 7, the top row. Index 64 starts the second
    // tile, at x = 8.
    const Case cases[] = {{0, 0, 7}, {1, 1, 7}, {2, 0, 6}, {3, 1, 6}, {4, 2, 7}, {21, 7, 7}, {42, 0, 0}, {63, 7, 0},
                          {64, 8, 7}, {127, 15, 0}};
    for (const std::uint8_t format : kColorFormats) {
        const std::uint32_t bpp = PicaColorFormatBytesPerPixel(format);
        // The comparison base is a decoded zero buffer and not plain zeros, since formats without
        // alpha decode to an alpha of 255.
        const Bytes blank = DecodePicaFramebuffer(Bytes(16 * 8 * bpp, 0), 16, 8, format);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " index " << c.index);
            Bytes guest(16 * 8 * bpp, 0);
            std::memset(guest.data() + c.index * bpp, 0xFF, bpp);
            const Bytes picture = DecodePicaFramebuffer(guest, 16, 8, format);
            std::vector<std::uint32_t> changed;
            // Collects every pixel that differs, so the check also fails if the value spreads to a
            // second pixel.
            for (std::uint32_t p = 0; p < 16 * 8; ++p) {
                if (std::memcmp(&picture[p * 4], &blank[p * 4], 4) != 0) changed.push_back(p);
            }
            EXPECT_EQ(changed, std::vector<std::uint32_t>{c.y * 16 + c.x});
        }
    }
}

TEST(PicaFramebufferCodec, DecodesSingleColourValues) {
    struct Case {
        std::uint8_t format;
        Bytes guest;  // one pixel, repeated over an 8x8 surface
        Bytes rgba;
    };
    // Multi-byte pixels are little-endian. In format 2 the word 0x001F is full blue and 0x07E0
    // full green. In format 3 the lowest bit is alpha, so 0x0001 is opaque black and 0xFFFE is
    // white with alpha 0. In format 4 the word 0x1234 holds four 4-bit channels, each widened by
    // 17: 1, 2, 3, 4 become 17, 34, 51, 68.
    const Case cases[] = {
        {0, {0x44, 0x33, 0x22, 0x11}, {0x11, 0x22, 0x33, 0x44}},
        {1, {0x33, 0x22, 0x11}, {0x11, 0x22, 0x33, 255}},
        {2, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {2, {0x1F, 0x00}, {0, 0, 255, 255}},
        {2, {0xE0, 0x07}, {0, 255, 0, 255}},
        {3, {0x01, 0x00}, {0, 0, 0, 255}},
        {3, {0xFE, 0xFF}, {255, 255, 255, 0}},
        {4, {0x34, 0x12}, {17, 34, 51, 68}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        Bytes guest;
        // All 64 pixels are the same, so the tile order has no influence on the result.
        for (int i = 0; i < 64; ++i) guest.insert(guest.end(), c.guest.begin(), c.guest.end());
        const Bytes picture = DecodePicaFramebuffer(guest, 8, 8, c.format);
        EXPECT_EQ(Bytes(picture.begin(), picture.begin() + 4), c.rgba);
        EXPECT_EQ(EncodePicaFramebuffer(picture, 8, 8, 8, 8, c.format), guest);
    }
}

// Every D16 and every D24 value survives decode then encode.
TEST(PicaFramebufferCodec, EveryDepthValueRoundTrips) {
    struct Case {
        std::uint8_t format;
        std::uint32_t side;  // side x side pixels hold every raw value once
    };
    // 256 * 256 is 2^16 and 4096 * 4096 is 2^24, exactly the number of raw values in each format.
    // The 24-bit case is the tight one: just below 1 a float moves in steps of 2^-24, about the
    // size of one raw depth step, so there is hardly any room for rounding error.
    for (const Case c : {Case{0, 256}, Case{2, 4096}}) {
        SCOPED_TRACE(int(c.format));
        const std::uint32_t bpp = PicaDepthFormatBytesPerPixel(c.format);
        Bytes guest(std::size_t{c.side} * c.side * bpp);
        for (std::size_t raw = 0; raw < std::size_t{c.side} * c.side; ++raw) {
            // Writes the raw value with its lowest byte first.
            for (std::uint32_t k = 0; k < bpp; ++k) guest[raw * bpp + k] = static_cast<std::uint8_t>(raw >> (8 * k));
        }
        std::vector<float> depth;
        Bytes stencil;
        DecodePicaDepthStencil(guest, c.side, c.side, c.format, depth, stencil);
        EXPECT_TRUE(EncodePicaDepthStencil(depth, {}, c.side, c.side, c.format) == guest);
    }
}

TEST(PicaFramebufferCodec, DepthValuesAndStencil) {
    Bytes guest(64 * 2);
    guest[0] = 0x00, guest[1] = 0x80;  // guest pixel 0 is linear (0, 7)
    std::vector<float> depth;
    Bytes stencil;
    DecodePicaDepthStencil(guest, 8, 8, 0, depth, stencil);
    // Linear (0, 7) is index 7 * 8 + 0 = 56, and the bytes 00 80 form 0x8000 = 32768.
    EXPECT_EQ(depth[56], static_cast<float>(32768.0 / 65535.0));
    EXPECT_TRUE(stencil.empty());
    EXPECT_EQ(EncodePicaDepthStencil(depth, {}, 8, 8, 0), guest);

    // D24S8 stencil survives; missing stencil encodes 0.
    Bytes d24s8(64 * 4);
    // Stencil is the fourth byte of each pixel. The values run from 1 to 190, all different and
    // none zero, so a swapped or dropped one is noticed.
    for (std::size_t i = 0; i < 64; ++i) d24s8[i * 4 + 3] = static_cast<std::uint8_t>(i * 3 + 1);
    DecodePicaDepthStencil(d24s8, 8, 8, 3, depth, stencil);
    EXPECT_EQ(EncodePicaDepthStencil(depth, stencil, 8, 8, 3), d24s8);
    EXPECT_EQ(EncodePicaDepthStencil(depth, {}, 8, 8, 3), Bytes(64 * 4, 0));

    struct Clamp {
        float value;
        std::uint16_t raw;
    };
    // NaN and negative values encode as 0, and values above 1 as the maximum. 0.5 * 65535 is
    // 32767.5, which rounds up to 0x8000.
    const Clamp clamps[] = {{std::numeric_limits<float>::quiet_NaN(), 0}, {-1.0f, 0}, {0.0f, 0}, {2.0f, 0xFFFF},
                            {1.0f, 0xFFFF}, {0.5f, 0x8000}};
    for (const Clamp& c : clamps) {
        SCOPED_TRACE(c.value);
        const Bytes out = EncodePicaDepthStencil(std::vector<float>(64, c.value), {}, 8, 8, 0);
        EXPECT_EQ(out[0] | out[1] << 8, c.raw);
    }
    const Bytes d24 = EncodePicaDepthStencil(std::vector<float>(64, 2.0f), {}, 8, 8, 2);
    EXPECT_EQ(Bytes(d24.begin(), d24.begin() + 3), (Bytes{0xFF, 0xFF, 0xFF}));
}

// 400x240 to 200x120: odd source columns, rows counted from the bottom.
TEST(PicaFramebufferCodec, EncodeResamplesByNearestSourcePixel) {
    Bytes picture(400 * 240 * 4);
    for (std::uint32_t y = 0; y < 240; ++y) {
        for (std::uint32_t x = 0; x < 400; ++x) {
            std::uint8_t* p = &picture[(y * 400 + x) * 4];
            // Every pixel stores its own position: x needs two bytes because it goes up to 399,
            // while y stays below 240 and fits in one. Format 0 keeps all four bytes, so after
            // decoding each pixel tells which source pixel it came from.
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(x >> 8);
            p[2] = static_cast<std::uint8_t>(y), p[3] = 0;
        }
    }
    const Bytes guest = EncodePicaFramebuffer(picture, 400, 240, 200, 120, 0);
    const Bytes decoded = DecodePicaFramebuffer(guest, 200, 120, 0);
    for (std::uint32_t row = 0; row < 120; ++row) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            const std::uint8_t* p = &decoded[(row * 200 + x) * 4];
            // At half size, output column x takes source column 2x + 1: column 0 reads 1 and
            // column 199 reads 399.
            ASSERT_EQ(p[0] | p[1] << 8, 2 * x + 1) << x << "," << row;
            // Linear row r samples source row 2r + 1: guest row g, counted from the bottom, row 239 - 2g.
            ASSERT_EQ(p[2], 2 * row + 1) << x << "," << row;
        }
    }
}

TEST(PicaFramebufferCodec, RefusesWithItsText) {
    // Large enough for a 12x8 surface at four bytes per pixel, so a width of 12 is refused for not
    // being a multiple of 8 and not for lack of data.
    const Bytes colour(12 * 8 * 4);
    const Bytes depth(12 * 8 * 4);
    const std::vector<float> planes(12 * 8);
    // Filled with known values, so the end of the test can tell whether a refused call touched
    // them.
    std::vector<float> d{0.5f};
    Bytes s{7};
    struct Case {
        const char* text;
        std::function<void()> call;
    };
    // Each call breaks one rule. 0xFFFFFFF8 is a multiple of 8 and passes the extent check, but
    // its square times four bytes does not fit in 64 bits: decoding reports that as truncated
    // input, encoding as an overflow. The 12x7 source fails because the picture holds 384 bytes
    // where 336 are expected. A stencil plane may be empty, but 63 entries for 64 pixels are
    // refused.
    const Case cases[] = {
        {"invalid PICA framebuffer decode extent/format", [&] { DecodePicaFramebuffer(colour, 12, 8, 0); }},
        {"invalid PICA framebuffer decode extent/format", [&] { DecodePicaFramebuffer(colour, 8, 0, 0); }},
        {"invalid PICA framebuffer decode extent/format", [&] { DecodePicaFramebuffer(colour, 8, 8, 5); }},
        {"PICA framebuffer bytes are truncated", [&] { DecodePicaFramebuffer(Bytes(8 * 8 * 2 - 1), 8, 8, 2); }},
        {"PICA framebuffer bytes are truncated",
         [&] { DecodePicaFramebuffer(colour, 0xFFFFFFF8u, 0xFFFFFFF8u, 0); }},
        {"invalid PICA depth decode extent/format", [&] { DecodePicaDepthStencil(depth, 12, 8, 0, d, s); }},
        {"invalid PICA depth decode extent/format", [&] { DecodePicaDepthStencil(depth, 8, 8, 1, d, s); }},
        {"invalid PICA depth decode extent/format",
         [&] { DecodePicaDepthStencil(Bytes(8 * 8 * 3 - 1), 8, 8, 2, d, s); }},
        {"invalid PICA framebuffer encode extent/format", [&] { EncodePicaFramebuffer(colour, 12, 8, 12, 8, 0); }},
        {"invalid PICA framebuffer encode extent/format", [&] { EncodePicaFramebuffer(colour, 0, 8, 8, 8, 0); }},
        {"invalid PICA framebuffer encode extent/format", [&] { EncodePicaFramebuffer(colour, 12, 8, 8, 8, 5); }},
        {"invalid PICA framebuffer encode extent/format", [&] { EncodePicaFramebuffer(colour, 12, 7, 8, 8, 0); }},
        {"PICA framebuffer byte size overflows",
         [&] { EncodePicaFramebuffer(colour, 12, 8, 0xFFFFFFF8u, 0xFFFFFFF8u, 0); }},
        {"invalid PICA depth encode extent/format", [&] { EncodePicaDepthStencil(planes, {}, 12, 8, 0); }},
        {"invalid PICA depth encode extent/format", [&] { EncodePicaDepthStencil(planes, {}, 8, 12, 4); }},
        {"invalid PICA depth encode extent/format",
         [&] { EncodePicaDepthStencil(std::vector<float>(64), Bytes(63), 8, 8, 3); }},
        {"invalid PICA depth encode extent/format", [&] { EncodePicaDepthStencil(std::vector<float>(63), {}, 8, 8, 0); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached only if the call returned normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "no throw for " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // A refused decode leaves the caller's planes alone.
    EXPECT_EQ(d, std::vector<float>{0.5f});
    EXPECT_EQ(s, Bytes{7});
}

}  // namespace
