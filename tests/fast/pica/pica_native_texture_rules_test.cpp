/*
 * Checks the small rules for preparing native textures: encoded and decoded sizes, mip level
 * counts, filter and wrap codes, the upload budget and failure texts, followed by the detiling of
 * Shadow2D textures. Encoded sizes are compared with an external Python script, the rest with
 * worked values. The detiling tests use buffers whose texels carry their own index, so each output
 * value names the place it was read from.
 */
#include "fast/pica/pica_native_texture_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fast/pica/pica_shadow2d_detile.h"

namespace Fast {
namespace {

std::vector<std::string> ReferenceSizes(const std::vector<std::string>& arguments) {
    // The two macros must expand to string values; the first is joined to the space at compile
    // time and so has to be a string literal.
    std::string command = TAVRO_PYTHON3 " " + std::string(TAVRO_NATIVE_TEXTURE_SIZE_REFERENCE);
    for (const std::string& argument : arguments) command += " " + argument;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result cannot equal the non-empty list of sizes, so a failed start still fails the
    // test.
    if (pipe == nullptr) return lines;
    // A 64-bit size has at most 20 digits, so a line of the reference output fits in one read.
    char buffer[64];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    // A failing script replaces whatever it printed, so partial output is not compared as if it
    // were complete.
    if (pclose(pipe) != 0) lines.assign(1, "reference failed");
    return lines;
}

TEST(NativePicaEncodedMipSize, MatchesTheReferenceForEveryFormatAndTileRounding) {
    // The pairs cover empty sides, sides below, at and just above a tile edge, and extents whose
    // area does not fit in 32 bits.
    const std::uint32_t sides[][2] = {{0, 8}, {8, 0}, {1, 1}, {8, 8}, {9, 8}, {16, 17}, {64, 32}, {1024, 1024},
                                      {65535, 65535}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    std::vector<std::string> arguments;
    std::vector<std::string> actual;
    for (std::uint32_t format = 0; format <= 15; ++format) {
        for (const auto& side : sides) {
            arguments.push_back(std::to_string(format) + "," + std::to_string(side[0]) + "," +
                                std::to_string(side[1]));
            const std::optional<std::uint64_t> size =
                NativePicaEncodedMipSize(static_cast<std::uint8_t>(format), side[0], side[1]);
            // The script must answer in argument order, one line per argument, and print none
            // where the function returns no size.
            actual.push_back(size ? std::to_string(*size) : "none");
        }
    }
    EXPECT_EQ(actual, ReferenceSizes(arguments));
}

TEST(NativePicaMipLevelCount, StopsAtSeventeenTexelsAndTheMaximumLod) {
    struct Case {
        std::uint16_t width, height;
        std::uint8_t maxLod;
        std::uint32_t levels;
    };
    // The expected counts fit this rule: add a level while both sides exceed 8 texels and the
    // count does not exceed maxLod. 18x18 gives 18, 9 and 4, so three levels; 17x64 stops after
    // 8x32, so two. A zero side gives no levels.
    const Case cases[] = {
        {32, 32, 7, 3}, {8, 8, 5, 1}, {64, 32, 1, 2}, {64, 32, 7, 3}, {0, 32, 7, 0}, {32, 0, 7, 0},
        {9, 9, 7, 2},   {18, 18, 7, 3}, {17, 64, 7, 2}, {1024, 1024, 7, 8}, {1024, 1024, 255, 8}, {32, 32, 0, 1},
    };
    for (const Case& c : cases) {
        Renderer3ds::PicaTextureView view;
        view.width = c.width;
        view.height = c.height;
        view.max_mip_level = c.maxLod;
        EXPECT_EQ(NativePicaMipLevelCount(view), c.levels) << c.width << "x" << c.height << " max " << int(c.maxLod);
    }
}

TEST(NativePicaDecodedMipChainSize, SumsLevelsOfAtLeastOneTexel) {
    EXPECT_EQ(NativePicaDecodedMipChainSize(1, 1, 3), 12u);
    EXPECT_EQ(NativePicaDecodedMipChainSize(32, 32, 3), (1024u + 256u + 64u) * 4u);
    // The sides halve separately and stop at one texel: 64x2, 32x1 and 16x1 hold 128, 32 and 16
    // texels of four bytes each.
    EXPECT_EQ(NativePicaDecodedMipChainSize(64, 2, 3), (128u + 32u + 16u) * 4u);
    EXPECT_EQ(NativePicaDecodedMipChainSize(256, 24, 1), 24576u);
    EXPECT_EQ(NativePicaDecodedMipChainSize(0xFFFFFFFFu, 0xFFFFFFFFu, 1), 0xFFFFFFFE00000001ull * 4);
    // Forty levels exceed the number of bits in a 32-bit side, yet each level still counts as one
    // texel: 40 * 4 = 160.
    EXPECT_EQ(NativePicaDecodedMipChainSize(1, 1, 40), 160u);
    EXPECT_FALSE(NativePicaDecodedMipChainSize(0, 1, 1));
    EXPECT_FALSE(NativePicaDecodedMipChainSize(1, 0, 1));
    EXPECT_FALSE(NativePicaDecodedMipChainSize(1, 1, 0));
}

TEST(NativePicaMinFilter, AddsTheMipModeOnlyWithLevelsToChooseFrom) {
    // With one level the first flag alone decides, giving 0 or 1. With more levels the result is
    // 2, plus 1 for the first flag, plus 2 for the second.
    EXPECT_EQ(NativePicaMinFilter(false, false, 1), 0);
    EXPECT_EQ(NativePicaMinFilter(true, true, 1), 1);
    EXPECT_EQ(NativePicaMinFilter(false, false, 2), 2);
    EXPECT_EQ(NativePicaMinFilter(true, false, 2), 3);
    EXPECT_EQ(NativePicaMinFilter(false, true, 3), 4);
    EXPECT_EQ(NativePicaMinFilter(true, true, 3), 5);
}

TEST(DecodeNativePicaWrap, MapsEveryCodeOrNamesWhyNot) {
    struct Case {
        std::uint8_t code;
        int mode;  // -1: fails
        const char* message;
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, -1, "native PICA clamp-to-border requires border color state"},
        {2, 1, ""},
        {3, 2, ""},
        {4, -1, "native PICA asymmetric wrap mode is unsupported"},
        {5, -1, "native PICA asymmetric wrap mode is unsupported"},
        {6, 1, ""},
        {7, 1, ""},
        {8, -1, "invalid native PICA texture wrap mode"},
        {255, -1, "invalid native PICA texture wrap mode"},
    };
    for (const Case& c : cases) {
        // 99 is not among the expected modes, so a success that forgets to write the mode is
        // noticed. The error must stay empty on success.
        std::uint8_t mode = 99;
        std::string error;
        EXPECT_EQ(DecodeNativePicaWrap(c.code, mode, &error), c.mode >= 0) << int(c.code);
        if (c.mode >= 0) {
            EXPECT_EQ(mode, c.mode) << int(c.code);
        }
        EXPECT_EQ(error, c.message) << int(c.code);
    }
}

TEST(NativePicaUploadBudget, AllowsTheFirstUploadOfAFrameWhateverItsSize) {
    EXPECT_EQ(NativePicaUploadBudgetRemaining(0), kNativePicaUploadBudgetBytes);
    EXPECT_EQ(NativePicaUploadBudgetRemaining(kNativePicaUploadBudgetBytes - 1), 1u);
    EXPECT_EQ(NativePicaUploadBudgetRemaining(kNativePicaUploadBudgetBytes), 0u);
    // Usage beyond the budget gives 0 and must not wrap around to a huge remainder.
    EXPECT_EQ(NativePicaUploadBudgetRemaining(~0ull), 0u);
    EXPECT_TRUE(NativePicaReplacementFitsBudget(0, kNativePicaUploadBudgetBytes * 4));
    // With 16 MiB used, another 16 MiB fits and one byte more does not, which pins the budget at
    // 32 MiB.
    EXPECT_TRUE(NativePicaReplacementFitsBudget(16 << 20, 16 << 20));
    EXPECT_FALSE(NativePicaReplacementFitsBudget(16 << 20, (16 << 20) + 1));
    EXPECT_TRUE(NativePicaReplacementFitsBudget(kNativePicaUploadBudgetBytes - 1, 1));
    // Once the budget is used up, even a replacement of zero bytes has to wait.
    EXPECT_FALSE(NativePicaReplacementFitsBudget(kNativePicaUploadBudgetBytes, 0));
}

TEST(NativePicaMaterialFailureReport, NamesTheHashInSixteenUpperCaseDigits) {
    EXPECT_EQ(NativePicaMaterialFailureReport(0xABCDEF0123456789ull, "invalid decoded PBR texture dimensions"),
              "PBR material ABCDEF0123456789: invalid decoded PBR texture dimensions");
    EXPECT_EQ(NativePicaMaterialFailureReport(0x2A, "x"), "PBR material 000000000000002A: x");
}

// Texel i of a tiled buffer holds the value i + 0x100 so that every read names its source.
std::vector<std::uint8_t> NumberedTexels(std::size_t count) {
    std::vector<std::uint8_t> bytes(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        // The offset keeps texel 0 from being all zero bytes, so it cannot be mistaken for cleared
        // memory. Bytes are written lowest first.
        const std::uint32_t value = static_cast<std::uint32_t>(i) + 0x100u;
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
    return bytes;
}

TEST(DetilePicaShadow2d, ReadsEachTexelFromItsMortonPositionInsideItsTile) {
    const std::vector<std::uint8_t> bytes = NumberedTexels(64);
    std::vector<std::uint32_t> texels;
    std::string error;
    ASSERT_TRUE(Tavro::DetilePicaShadow2d(bytes, 8, 8, texels, &error)) << error;
    ASSERT_EQ(texels.size(), 64u);
    struct Case {
        std::uint32_t x, y, position;
    };
    // The position interleaves the coordinate bits, x in the even places and y in the odd ones.
    // For (3, 5), x adds 1 + 4 and y adds 2 + 32, which makes 39, or 0x27.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 2}, Case{1, 1, 3}, Case{2, 0, 4}, Case{0, 2, 8},
                         Case{4, 0, 16}, Case{0, 4, 32}, Case{7, 7, 63}, Case{3, 5, 0x27}}) {
        EXPECT_EQ(texels[c.y * 8 + c.x], c.position + 0x100u) << c.x << "," << c.y;
    }
    // Little-endian words.
    std::vector<std::uint8_t> one(256, 0);
    one[0] = 0x78;
    one[1] = 0x56;
    one[2] = 0x34;
    one[3] = 0x12;
    ASSERT_TRUE(Tavro::DetilePicaShadow2d(one, 1, 1, texels, nullptr));
    EXPECT_EQ(texels, (std::vector<std::uint32_t>{0x12345678u}));
}

TEST(DetilePicaShadow2d, PadsToWholeTilesStoredRowByRow) {
    // 9 x 8: two tiles per row, so (8, 0) is the first texel of the second tile.
    std::vector<std::uint8_t> bytes = NumberedTexels(128);
    std::vector<std::uint32_t> texels;
    ASSERT_TRUE(Tavro::DetilePicaShadow2d(bytes, 9, 8, texels, nullptr));
    // The padding is dropped from the output: 9 * 8 = 72 texels, with rows 9 apart and not 16.
    ASSERT_EQ(texels.size(), 72u);
    EXPECT_EQ(texels[8], 64u + 0x100u);
    EXPECT_EQ(texels[9 * 7 + 8], 64u + 42u + 0x100u);  // (8, 7): position of (0, 7) is 42
    // 8 x 9: the second tile row starts at tile 1; (0, 8) is its first texel.
    ASSERT_TRUE(Tavro::DetilePicaShadow2d(bytes, 8, 9, texels, nullptr));
    EXPECT_EQ(texels[8 * 8], 64u + 0x100u);
    // 9 x 8 needs 512 bytes.
    bytes.resize(511);
    std::string error;
    EXPECT_FALSE(Tavro::DetilePicaShadow2d(bytes, 9, 8, texels, &error));
    EXPECT_EQ(error, "PICA Shadow2D tiled buffer is truncated");
}

TEST(DetilePicaShadow2d, RefusesEmptyAndTruncatedTexturesAndLeavesNoTexels) {
    struct Case {
        std::uint32_t width, height;
        std::size_t bytes;
        const char* message;
    };
    // The sizes 255 and 1023 are one byte short of one tile and of four tiles. In the last case,
    // rounding the sides up to whole tiles in 32 bits would wrap to zero tiles, so the required
    // size needs wider arithmetic.
    for (const Case c : {Case{0, 8, 256, "PICA Shadow2D dimensions are empty"},
                         Case{8, 0, 256, "PICA Shadow2D dimensions are empty"},
                         Case{1, 1, 255, "PICA Shadow2D tiled buffer is truncated"},
                         Case{16, 16, 1023, "PICA Shadow2D tiled buffer is truncated"},
                         Case{0xFFFFFFFFu, 0xFFFFFFFFu, 256, "PICA Shadow2D tiled buffer is truncated"}}) {
        const std::vector<std::uint8_t> bytes(c.bytes, 7);
        // Filled beforehand, so the emptiness check proves that a refusal clears old contents.
        std::vector<std::uint32_t> texels{1, 2, 3};
        std::string error;
        EXPECT_FALSE(Tavro::DetilePicaShadow2d(bytes, c.width, c.height, texels, &error)) << c.width;
        EXPECT_EQ(error, c.message) << c.width << "x" << c.height;
        EXPECT_TRUE(texels.empty());
        // The error pointer is optional on the failing paths too.
        EXPECT_FALSE(Tavro::DetilePicaShadow2d(bytes, c.width, c.height, texels, nullptr));
    }
    const std::vector<std::uint8_t> bytes(256, 7);
    std::vector<std::uint32_t> texels;
    EXPECT_TRUE(Tavro::DetilePicaShadow2d(bytes, 1, 1, texels, nullptr));
    EXPECT_EQ(texels, (std::vector<std::uint32_t>{0x07070707u}));
}

}  // namespace
}  // namespace Fast
