/*
 * Checks the texture hash, the dump file name with its parser, and the hex number reader, mostly
 * through tables of inputs and results. Hash cases start from a linear image of counting bytes,
 * lay it out in tiles for the native input, and hash the bottom-up rows for the expected value.
 * That second path doesn't call the function under test, so a slip in its tile order, row order or
 * size rounding gives a different hash. Failure cases pin the returned 0 and the exact message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/texturepack/city_hash.h"
#include "tavro_native/texturepack/razizi_hex_number.h"
#include "tavro_native/texturepack/razizi_texture_decode.h"
#include "tavro_native/texturepack/razizi_texture_identity.h"

namespace Tavro::Renderer {
namespace {

// Taking a vector lets a case hash just part of a buffer, built from an iterator pair, such as the
// first four bytes of native64.
std::uint64_t City(const std::vector<std::uint8_t>& bytes) {
    return RaziziCityHash64(bytes);
}

// Tiles a linear, top-down image of `texelBytes` per texel the way guest memory holds it, written
// independently of the hash: tile by tile, then the texel's x and y bits interleaved.
std::vector<std::uint8_t> Tile(const std::vector<std::uint8_t>& linear, std::uint32_t width, std::uint32_t height,
                               std::uint32_t texelBytes) {
    // Partial tiles count as whole ones: 12 x 10 gives 2 x 2 tiles, so 256 texels, or 768 bytes at
    // 3 bytes each.
    const std::uint32_t tilesX = (width + 7) / 8;
    const std::uint32_t tilesY = (height + 7) / 8;
    // Texels outside the image keep the filler 0xEE, so a hash that picks up padding in place of
    // image texels doesn't match.
    std::vector<std::uint8_t> tiled(static_cast<std::size_t>(tilesX) * tilesY * 64 * texelBytes, 0xEE);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t inTile = 0;
            // Bit n of x goes to bit 2n and bit n of y to bit 2n + 1, so x 1, y 2 gives 1 + 8 = 9.
            // Only the low three bits count here; the higher ones choose the tile.
            for (std::uint32_t bit = 0; bit < 3; ++bit) {
                inTile |= ((x >> bit) & 1u) << (2 * bit);
                inTile |= ((y >> bit) & 1u) << (2 * bit + 1);
            }
            // In a 12 x 10 image, texel (9, 9) is in tile 1 * 2 + 1 = 3 at place 3, so it is
            // stored as texel 3 * 64 + 3 = 195.
            const std::size_t tile = static_cast<std::size_t>(y / 8) * tilesX + x / 8;
            for (std::uint32_t b = 0; b < texelBytes; ++b) {
                tiled[(tile * 64 + inTile) * texelBytes + b] = linear[(static_cast<std::size_t>(y) * width + x) * texelBytes + b];
            }
        }
    }
    return tiled;
}

std::vector<std::uint8_t> BottomUp(const std::vector<std::uint8_t>& linear, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t texelBytes) {
    std::vector<std::uint8_t> flipped;
    // The test runs before the decrement, so the body sees height - 1 down to 0 and the unsigned
    // counter never wraps inside it. A height of 0 gives an empty result.
    for (std::uint32_t y = height; y-- > 0;) {
        const auto row = linear.begin() + static_cast<std::ptrdiff_t>(y * width * texelBytes);
        flipped.insert(flipped.end(), row, row + width * texelBytes);
    }
    return flipped;
}

// The step of 7 is odd, so the values (3, 10, 17 and so on) go through all 256 byte values before
// repeating, and a texel read from the wrong place nearby shows up.
std::vector<std::uint8_t> Counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// One table row, holding the request's inputs and either the hash it must give or the message it
// must fail with.
struct HashCase {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t format;
    bool newHash;
    std::vector<std::uint8_t> native;
    std::vector<std::uint8_t> rgba8;
    std::optional<std::uint64_t> expected;  // none: a failure with `message`
    std::string message;
};

TEST(RaziziTextureHash, Cases) {
    const std::vector<std::uint8_t> native64 = Counting(64 * 4 * 2);
    // 4x4 RGBA8: texel (3, 3) is native texel 15 and lands in the first row of the copy.
    std::vector<std::uint8_t> copy4x4(16 * 4);
    // A 4 x 4 image still occupies one whole 8 x 8 tile, hence 64 texels of 4 bytes.
    const std::vector<std::uint8_t> native4x4 = Counting(64 * 4);
    const std::uint32_t morton[4] = {0, 1, 4, 5};  // x bits 0 and 1 -> bits 0 and 2
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // For x 3, y 3 this is 5 | 10 = 15. The write below mirrors y, so the image's last row
            // comes first.
            const std::uint32_t source = morton[x] | (morton[y] << 1);
            for (int b = 0; b < 4; ++b) copy4x4[((3 - y) * 4 + x) * 4 + b] = native4x4[source * 4 + b];
        }
    }
    // Checks the hand-built reference itself before it is used: byte 12 of the copy has to be
    // native byte 60.
    ASSERT_EQ(copy4x4[3 * 4], native4x4[15 * 4]);
    // 16x8 RGB565: the second tile starts at texel 64.
    const std::vector<std::uint8_t> linear16x8 = Counting(16 * 8 * 2);
    // 12x10 RGB8: tile rows are rounded up to whole tiles.
    const std::vector<std::uint8_t> linear12x10 = Counting(12 * 10 * 3);
    // Two rows of 8 bytes; swapping the halves is the whole vertical flip.
    const std::vector<std::uint8_t> rgba2x2 = Counting(16);
    std::vector<std::uint8_t> rgba2x2Flipped(rgba2x2.begin() + 8, rgba2x2.end());
    rgba2x2Flipped.insert(rgba2x2Flipped.end(), rgba2x2.begin(), rgba2x2.begin() + 8);

    // The rows also fix the order of the checks: empty bytes are reported even when the size and
    // format are bad too. The limits are tested one byte short, with 255 of the 256 bytes an RGBA8
    // tile needs and 15 of the 16 decoded bytes of a 2 x 2 image.
    const std::vector<HashCase> cases = {
        {"new flavour hashes the native bytes only", 8, 8, 12, true, native64, {}, City(native64), ""},
        {"new flavour refuses empty bytes", 8, 8, 0, true, {}, {}, std::nullopt,
         "Razizi texture hash requires native PICA bytes"},
        {"legacy refuses empty bytes first", 0, 0, 99, false, {}, {}, std::nullopt,
         "Razizi texture hash requires native PICA bytes"},
        {"legacy 1x1 RGBA8 is the first texel", 1, 1, 0, false, native64, {},
         City({native64.begin(), native64.begin() + 4}), ""},
        {"legacy 4x4 interleaves x and y bits", 4, 4, 0, false, native4x4, {}, City(copy4x4), ""},
        {"legacy 16x8 RGB565 second tile", 16, 8, 3, false, Tile(linear16x8, 16, 8, 2), {},
         City(BottomUp(linear16x8, 16, 8, 2)), ""},
        {"legacy 12x10 RGB8 rounds tile rows up", 12, 10, 1, false, Tile(linear12x10, 12, 10, 3), {},
         City(BottomUp(linear12x10, 12, 10, 3)), ""},
        {"legacy zero width", 0, 8, 0, false, native64, {}, std::nullopt,
         "legacy Razizi hash received invalid texture metadata"},
        {"legacy format 14", 8, 8, 14, false, native64, {}, std::nullopt,
         "legacy Razizi hash received invalid texture metadata"},
        {"legacy truncated source", 8, 8, 0, false, {native64.begin(), native64.begin() + 255}, {}, std::nullopt,
         "legacy Razizi hash source is truncated"},
        {"legacy ETC1 one byte short", 2, 2, 12, false, native64, {rgba2x2.begin(), rgba2x2.end() - 1},
         std::nullopt, "legacy Razizi hash requires decoded RGBA8 bytes"},
        {"legacy ETC1 without decoded bytes", 2, 2, 12, false, native64, {}, std::nullopt,
         "legacy Razizi hash requires decoded RGBA8 bytes"},
        {"legacy ETC1 hashes the flipped RGBA8", 2, 2, 12, false, native64, rgba2x2, City(rgba2x2Flipped), ""},
    };
    for (const HashCase& c : cases) {
        RaziziTextureRequest request;
        request.width = c.width;
        request.height = c.height;
        request.format = c.format;
        request.nativeBytes = c.native;
        request.rgba8Bytes = c.rgba8;
        // Starting from a non-empty string proves that a successful call clears the old message.
        std::string error = "stale";
        const std::uint64_t hash = ComputeRaziziTextureHash(request, c.newHash, &error);
        if (c.expected) {
            EXPECT_EQ(hash, *c.expected) << c.name;
            EXPECT_EQ(error, "") << c.name;
        } else {
            EXPECT_EQ(hash, 0u) << c.name;
            EXPECT_EQ(error, c.message) << c.name;
        }
    }
}

// Intensity and alpha formats are hashed from the decoded pixels, bottom row first; the decoder
// under test is the landed one, so this also pins the row order callers hand in.
TEST(RaziziTextureHash, IntensityAndAlphaFormatsHashTheFlippedDecoding) {
    // Both formats take one byte per texel, but format 7 is read back from the red channel and
    // format 8 from alpha.
    for (const std::uint8_t format : {std::uint8_t{7}, std::uint8_t{8}}) {
        const std::vector<std::uint8_t> linear = Counting(16 * 8);
        const std::vector<std::uint8_t> native = Tile(linear, 16, 8, 1);
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(DecodePicaTextureRgba8(format, 16, 8, native, rgba, nullptr));
        RaziziTextureRequest request{.width = 16, .height = 8, .format = format, .mipLevel = 0, .nativeBytes = native,
                                     .rgba8Bytes = rgba};
        // Flipping a copy leaves rgba with its top row first, as the request and the checks below
        // need it.
        std::vector<std::uint8_t> expected = rgba;
        FlipRows(expected, 16, 8);
        EXPECT_EQ(ComputeRaziziTextureHash(request, false), City(expected)) << int(format);
        // The decoding's first row is the linear image's first row (Morton order undone).
        const std::uint8_t firstTexel = format == 7 ? rgba[0] : rgba[3];
        EXPECT_EQ(firstTexel, linear[0]) << int(format);
        // Index 9 is x 9 in row 0, stored as native byte 65 in the second tile, so this checks the
        // tile step as well as the bit order.
        const std::uint8_t ninthTexel = format == 7 ? rgba[9 * 4] : rgba[9 * 4 + 3];
        EXPECT_EQ(ninthTexel, linear[9]) << int(format);
    }
}

TEST(RaziziTextureHash, HugeClaimWithFewBytesFailsWithoutAllocating) {
    const std::vector<std::uint8_t> native(16, 1);
    // Each side rounds up to 8192 tiles, so the claim is 2^34 bytes. In 32 bits that would wrap to
    // 0 and pass a length check against the 16 bytes given.
    RaziziTextureRequest request{.width = 65535, .height = 65535, .format = 0, .mipLevel = 0, .nativeBytes = native, .rgba8Bytes = {}};
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ComputeRaziziTextureHash(request, false, &error), 0u);
    EXPECT_EQ(error, "legacy Razizi hash source is truncated");
    // Zeroing the 17 GB copy would take seconds (or fail to allocate).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(RaziziTextureNames, DumpNameAndHex16) {
    EXPECT_EQ(MakeRaziziTextureFilename(256, 128, 0x1F, 3, 0), "tex1_256x128_000000000000001F_3_mip0.png");
    // The hash uses all 64 bits here, so a name that kept only the low half would differ.
    EXPECT_EQ(MakeRaziziTextureFilename(8, 8, 0xFEDCBA9876543210ull, 13, 12), "tex1_8x8_FEDCBA9876543210_13_mip12.png");
    EXPECT_EQ(Hex16(0), "0000000000000000");
    EXPECT_EQ(Hex16(0xABCull), "0000000000000ABC");
    EXPECT_EQ(Hex16(~0ull), "FFFFFFFFFFFFFFFF");
}

TEST(RaziziTextureNames, ParseHashCases) {
    struct NameCase {
        const char* name;
        std::optional<std::uint64_t> hash;
    };
    // Folders before the name and text after the last number are ignored, and hex digits may be in
    // either case, but the prefix and the x between the sizes must be lower case. Leading zeros
    // don't count towards the 16 digits. A size has to fit 32 bits: 4294967295 passes and
    // 4294967296 doesn't.
    const NameCase cases[] = {
        {"tex1_256x128_000000000000001F_3_mip0.png", 0x1F},
        {"pack/sub/tex1_64x64_abc_0.dds", 0xABC},
        {"tex1_64x64_0xAbC_0.png", 0xABC},
        {"tex1_ 64x 64_ abc_ 0.png", 0xABC},
        {"tex1_64x64_abc_0_n.png", 0xABC},
        {"tex1_64x64_abc_0.material.json", 0xABC},
        {"tex1_64x64_FFFFFFFFFFFFFFFF_0.png", ~0ull},
        {"tex1_64x64_0000FFFFFFFFFFFFFFFF_0.png", ~0ull},
        {"tex1_64x64_10000000000000000_0.png", std::nullopt},  // 17 significant digits
        {"TEX1_64x64_abc_0.png", std::nullopt},
        {"tex1_64x64_abc.png", std::nullopt},
        {"tex1_64X64_abc_0.png", std::nullopt},
        {"tex1_64x64_xyz_0.png", std::nullopt},
        {"tex1_4294967296x64_abc_0.png", std::nullopt},
        {"tex1_4294967295x64_abc_0.png", 0xABC},
        {"tex1_-1x64_abc_0.png", std::nullopt},
        {"tex1_64x64_-abc_0.png", std::nullopt},
        {"tex1_64x64_abc_", std::nullopt},
        {"grass.png", std::nullopt},
    };
    // Comparing optionals keeps a refused name apart from one whose hash is 0.
    for (const NameCase& c : cases) EXPECT_EQ(ParseRaziziTextureFilenameHash(c.name), c.hash) << c.name;
}

TEST(RaziziHexNumber, WholeNumbersAsTheTitleIdIsRead) {
    struct NumberCase {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    // Leading spaces and a plus sign are accepted, but a trailing space is not. A minus sign
    // passes only in front of zero, and 17 digits overflow.
    const NumberCase cases[] = {
        {"0x1F", 0x1F}, {"  1f", 0x1F}, {"+1F", 0x1F}, {"0004000000055D00", 0x0004000000055D00ull},
        {"12G", std::nullopt}, {"-1", std::nullopt}, {"-0", 0}, {"", std::nullopt}, {"0x", std::nullopt},
        {"1 ", std::nullopt}, {"10000000000000000", std::nullopt}, {"FFFFFFFFFFFFFFFF", ~0ull},
    };
    for (const NumberCase& c : cases) {
        // No case expects 12345, so a call that reports success without storing a value is caught.
        std::uint64_t value = 12345;
        const bool parsed = ParseWholeHexNumber(c.text, value);
        EXPECT_EQ(parsed, c.value.has_value()) << c.text;
        if (c.value && parsed) {
            EXPECT_EQ(value, *c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace Tavro::Renderer
