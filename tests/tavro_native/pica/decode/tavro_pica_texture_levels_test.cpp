/*
 * Checks how many mip levels a PICA texture has, how many bytes each level takes and how large the
 * stored chain is. Textures are described by a small state record built in the helper below; no
 * pixel data is involved. The size functions return an empty optional for input they refuse,
 * whereas the level count reports 0. Type 2, the shadow texture, follows separate rules and has a
 * test of its own.
 */
#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"

#include <gtest/gtest.h>

namespace {

using namespace TavroNativeGame;

// Sets just the fields these tests vary and leaves the others at their defaults. Type 0 is an
// ordinary texture, 2 a shadow texture.
TavroPicaTextureState Texture(std::uint16_t width, std::uint16_t height, std::uint8_t format,
                              std::uint8_t max_mip_level, std::uint8_t type = 0) {
    TavroPicaTextureState texture;
    texture.width = width;
    texture.height = height;
    texture.format = format;
    texture.max_mip_level = max_mip_level;
    texture.type = type;
    return texture;
}

TEST(TavroPicaTextureLevelsTest, Rgba8ChainStopsBelowEightPixels) {
    const auto texture = Texture(128, 64, 0, 7);
    EXPECT_EQ(TavroPicaTextureMipLevelCount(texture), 4);
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(texture, 0), 32768u);
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(texture, 3), 512u);
    // Four bytes per pixel over four levels: 32768 + 8192 + 2048 + 512 = 43520. The limit of 7
    // would allow eight levels, but the 64-pixel side reaches 8 at level 3.
    EXPECT_EQ(TavroPicaTextureMipChainByteSize(texture), 43520u);
}

TEST(TavroPicaTextureLevelsTest, LevelCountCases) {
    struct Case {
        std::uint16_t width, height;
        std::uint8_t max_mip_level, type, expected;
    };
    // The count is the smaller of the limit plus one and what the size allows. The expected values
    // fit a rule where another level follows while both sides exceed 8: 18 halves to 9 and then 4,
    // giving 3 levels, but 17 halves to 8 and stops at 2. A zero side gives 0 levels.
    const Case cases[] = {
        {0, 64, 7, 0, 0},    {64, 0, 7, 0, 0},   {128, 64, 1, 0, 2},  {128, 64, 0, 0, 1},
        {8, 8, 7, 0, 1},     {9, 9, 7, 0, 2},    {17, 17, 7, 0, 2},   {18, 18, 7, 0, 3},   {1024, 8, 7, 0, 1},
        {1024, 1024, 15, 0, 8}, {2047, 2047, 15, 0, 9}, {128, 64, 7, 2, 1},
        // The maximum plus one is an 8-bit quantity: 255 wraps to 0 levels.
        {128, 64, 255, 0, 0}, {128, 64, 254, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " max " << int(c.max_mip_level));
        EXPECT_EQ(TavroPicaTextureMipLevelCount(Texture(c.width, c.height, 0, c.max_mip_level, c.type)), c.expected);
    }
}

TEST(TavroPicaTextureLevelsTest, LevelSizesRoundSmallLevelsUpToATile) {
    // Format 12 takes half a byte per pixel, so one 8 x 8 tile is 32 bytes. The 4 x 4 texture
    // below needs the same, as a tile is the smallest unit.
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(8, 8, 12, 0), 0), 32u);
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(4, 4, 12, 0), 0), 32u);
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(8, 8, 13, 0), 0), 64u);
    // Each side is rounded up separately: 12 x 4 becomes 16 x 8.
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(12, 4, 3, 0), 0), 16u * 8 * 2);
    // 64 >> 7 is 0, which still rounds up to one tile. The texture's limit is 0, so the size of a
    // level does not depend on the level count.
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(64, 64, 1, 0), 7), 8u * 8 * 3);
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(64, 64, 10, 0), 1), 32u * 32 / 2);
    // Largest texture: 64-bit arithmetic, no overflow.
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(65535, 65535, 0, 0), 0), 65536ull * 65536 * 4);
    // Level 7 was accepted above; 8 is the first index refused.
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(64, 64, 0, 0), 8), std::nullopt);
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(64, 64, 14, 0), 0), std::nullopt);
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(0, 64, 0, 0), 0), std::nullopt);
    for (std::uint8_t format = 0; format < kNibblesPerPixel.size(); ++format) {
        // A tile has 64 pixels and two nibbles make a byte, so each nibble per pixel costs 32
        // bytes.
        EXPECT_EQ(TavroPicaTextureMipLevelByteSize(Texture(8, 8, format, 0), 0), kNibblesPerPixel[format] * 32u)
            << int(format);
    }
}

TEST(TavroPicaTextureLevelsTest, Shadow2dHasOneLevelWithItsOwnRounding) {
    const auto texture = Texture(100, 10, 0, 7, 2);
    EXPECT_EQ(TavroPicaTextureMipLevelCount(texture), 1);
    // 100 x 10 is stored as 104 x 16 at four bytes per pixel: 1664 * 4 = 6656.
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(texture, 0), 6656u);
    EXPECT_EQ(TavroPicaTextureMipLevelByteSize(texture, 1), std::nullopt);
    EXPECT_EQ(TavroPicaTextureMipChainByteSize(texture), 6656u);
    // The format is not looked at for shadow textures.
    EXPECT_EQ(TavroPicaTextureMipChainByteSize(Texture(100, 10, 15, 255, 2)), 6656u);
}

TEST(TavroPicaTextureLevelsTest, ChainRefusals) {
    EXPECT_EQ(TavroPicaTextureMipChainByteSize(Texture(0, 8, 0, 0)), std::nullopt);
    // A limit of 255 wraps to 0 levels, so there is no chain to measure.
    EXPECT_EQ(TavroPicaTextureMipChainByteSize(Texture(128, 64, 0, 255)), std::nullopt);
    EXPECT_EQ(TavroPicaTextureMipChainByteSize(Texture(128, 64, 14, 0)), std::nullopt);
    // Nine levels exist but only eight are ever stored.
    EXPECT_EQ(TavroPicaTextureMipChainByteSize(Texture(2047, 2047, 0, 15)), std::nullopt);
    // With exactly eight levels, 1024 down to 8, the chain is accepted: 1398080 pixels at half a
    // byte each, 699040 bytes.
    EXPECT_EQ(TavroPicaTextureMipChainByteSize(Texture(1024, 1024, 12, 15)),
              (1024u * 1024 + 512 * 512 + 256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 8 * 8) / 2);
}

}  // namespace
