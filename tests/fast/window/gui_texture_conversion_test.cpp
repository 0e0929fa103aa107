/*
 * Runs small hand-made textures through Fast::ConvertToGuiTexture and checks the status and RGBA8
 * bytes that come back. TextureOver wraps a byte vector, so a case is just a type, a size, flags
 * and literal data. The tests cover decoding by type, the raw copy chosen by the flags, refused
 * types, short data, and the tint multiplied into each channel.
 */
#include "fast/window/gui_texture_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fast/texture/Texture.h"

namespace {

using Fast::GuiTextureConversionStatus;
using Bytes = std::vector<uint8_t>;

constexpr std::array<float, 4> kNoTint{1.0f, 1.0f, 1.0f, 1.0f};

// A texture over the bytes; the bytes must outlive it.
struct TextureOver {
    Fast::Texture texture{nullptr};

    // Flags of 0 leave the decoding to the type; the tests pass 1 for bytes that are already
    // RGBA8.
    TextureOver(uint32_t type, uint16_t width, uint16_t height, Bytes& bytes, uint32_t flags = 0) {
        texture.Type = type;
        texture.Width = width;
        texture.Height = height;
        texture.Flags = flags;
        texture.ImageData = bytes.data();
        texture.ImageDataSize = static_cast<uint32_t>(bytes.size());
    }
    // Runs before the texture member is destroyed, so the texture never ends its life pointing at
    // memory the vector owns.
    ~TextureOver() { texture.ImageData = nullptr; }
};

TEST(GuiTextureConversionTest, ConvertsEverySupportedTypeToRgba8) {
    struct Case {
        const char* name;
        uint32_t type;
        uint16_t width;
        Bytes data;
        Bytes expected;
    };
    // RGBA16 is read high byte first and split 5-5-5-1: 0x07C0 sets just the green bits. Narrow
    // channels stretch to the full range: the low nibble of 0xE7 is 0111, so intensity 3 of 7
    // gives 3 * 255 / 7 = 109 and the alpha bit gives 255. In 0x3C the nibbles give 3 * 17 = 51
    // and 12 * 17 = 204.
    const Case cases[] = {
        {"RGBA32 is copied", 1, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"RGBA16 0xFFFF", 2, 1, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {"RGBA16 0xF801", 2, 1, {0xF8, 0x01}, {255, 0, 0, 255}},
        {"RGBA16 green and blue, no alpha", 2, 2, {0x07, 0xC0, 0x00, 0x3E}, {0, 255, 0, 0, 0, 0, 255, 0}},
        {"I4, high nibble first", 5, 2, {0xF0}, {255, 255, 255, 255, 0, 0, 0, 0}},
        {"I8", 6, 1, {0x80}, {0x80, 0x80, 0x80, 0x80}},
        {"IA4: three bits of intensity, one of alpha", 7, 2, {0xE7}, {255, 255, 255, 0, 109, 109, 109, 255}},
        {"IA8: intensity then alpha nibble", 8, 1, {0x3C}, {51, 51, 51, 204}},
        {"IA16: intensity byte then alpha byte", 9, 1, {0x12, 0x34}, {0x12, 0x12, 0x12, 0x34}},
    };
    for (const Case& c : cases) {
        Bytes data = c.data;
        TextureOver texture(c.type, c.width, 1, data);
        const auto converted = Fast::ConvertToGuiTexture(texture.texture, kNoTint);
        ASSERT_EQ(converted.Status, GuiTextureConversionStatus::Converted) << c.name;
        EXPECT_EQ(converted.Rgba8, c.expected) << c.name;
    }
}

TEST(GuiTextureConversionTest, RawImagesAreCopiedUnlessTheirTypeIsRefused) {
    Bytes data{9, 8, 7, 6};
    TextureOver raw(5, 1, 1, data, 1);
    EXPECT_EQ(Fast::ConvertToGuiTexture(raw.texture, kNoTint).Rgba8, data);
    for (uint32_t refused : {3u, 4u}) {
        TextureOver texture(refused, 1, 1, data, 1);
        EXPECT_EQ(Fast::ConvertToGuiTexture(texture.texture, kNoTint).Status, GuiTextureConversionStatus::UnsupportedType)
            << refused;
    }
}

TEST(GuiTextureConversionTest, RefusesUnsupportedTypesAndShortData) {
    Bytes data(64, 0xFF);
    for (uint32_t refused : {0u, 3u, 4u, 10u, 0xFFFFFFFFu}) {
        TextureOver texture(refused, 2, 2, data);
        EXPECT_EQ(Fast::ConvertToGuiTexture(texture.texture, kNoTint).Status, GuiTextureConversionStatus::UnsupportedType)
            << refused;
    }
    // A 3 x 3 image needs 36 bytes at four per texel, 18 at two, 9 at one, and 4.5 rounded up to 5
    // for I4.
    struct Short {
        uint32_t type;
        uint16_t width, height;
        std::size_t bytes;
    };
    // One byte less than the image needs, for each size class; an odd I4 image needs the half byte.
    for (const Short& s : {Short{1, 3, 3, 35}, Short{2, 3, 3, 17}, Short{9, 3, 3, 17}, Short{5, 3, 3, 4},
                           Short{7, 1, 1, 0}, Short{6, 3, 3, 8}, Short{8, 3, 3, 8}}) {
        Bytes shortData(s.bytes, 0xFF);
        TextureOver texture(s.type, s.width, s.height, shortData);
        if (s.bytes == 0) texture.texture.ImageData = nullptr;
        EXPECT_EQ(Fast::ConvertToGuiTexture(texture.texture, kNoTint).Status, GuiTextureConversionStatus::ShortData)
            << "type " << s.type;
    }
    Bytes raw(15, 0xFF);
    // Raw data is measured at four bytes per texel whatever the type: 2 x 2 needs 16, though type
    // 6 decoded would need 4.
    TextureOver rawTexture(6, 2, 2, raw, 1);
    EXPECT_EQ(Fast::ConvertToGuiTexture(rawTexture.texture, kNoTint).Status, GuiTextureConversionStatus::ShortData);
}

TEST(GuiTextureConversionTest, TintsTruncateAndStayWithinTheChannel) {
    Bytes data{200, 100, 51, 255};
    TextureOver texture(1, 1, 1, data);
    // 100 * 0.333 = 33.3 becomes 33, and 255 * 0.999 = 254.7 becomes 254, where rounding would
    // give 255.
    EXPECT_EQ(Fast::ConvertToGuiTexture(texture.texture, {0.5f, 0.333f, 1.0f, 0.999f}).Rgba8, (Bytes{100, 33, 51, 254}));
    // 400 is held at 255 and -100 at 0. The limit must apply before the conversion to a byte,
    // which is undefined for a value as large as 51 * 1.0e30.
    EXPECT_EQ(Fast::ConvertToGuiTexture(texture.texture, {2.0f, -1.0f, 1.0e30f, 0.0f}).Rgba8, (Bytes{255, 0, 255, 0}));
}

}  // namespace
