/*
 * Pins how a memory fill's value becomes a clear value. The value and the width bits of the
 * control word first give a 32-bit pattern, the word that the fill repeats in memory. That word is
 * then read as one pixel of the guest's colour or depth format and scaled to floats.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "fast/backends/vulkan_pica/pica_memory_fill_values.h"

namespace Fast::Renderer3ds {
namespace {

TEST(PicaMemoryFillValues, PatternWordRepeatsTheBytesTheFillWidthWrites) {
    struct Case {
        std::uint32_t value;
        std::uint16_t control;
        std::uint32_t word;
    };
    // Bytes are numbered from the lowest. At 24 bits 0x00ABCDEF writes EF CD AB and starts again
    // with EF, which reads back as the little-endian word 0xEFABCDEF.
    const Case cases[] = {
        {0x00001234, 0x0001, 0x12341234},  // 16-bit: b0 b1 b0 b1
        {0xABCD1234, 0x0001, 0x12341234},  // the upper half of a 16-bit value is not written
        {0x00ABCDEF, 0x0101, 0xEFABCDEF},  // 24-bit: b0 b1 b2 b0
        {0xFFABCDEF, 0x0101, 0xEFABCDEF},
        {0x12345678, 0x0201, 0x12345678},  // 32-bit: as given
        {0x00001234, 0x0000, 0x12341234},  // the start bit plays no part in the pattern
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value << " control " << c.control);
        EXPECT_EQ(PicaMemoryFillPatternWord(c.value, c.control), c.word);
    }
}

TEST(PicaMemoryFillValues, ColourClearReadsEachGuestFormatsFields) {
    struct Case {
        std::uint8_t format;
        std::uint32_t word;
        std::array<float, 4> colour;
    };
    // Format 0 takes its channels from the top byte down, and format 1 does so from bits 23 to 0,
    // hence 0x34, 0x12, 0x34. Formats without alpha bits must give an alpha of 1.
    const Case cases[] = {
        {0, 0x12341234, {0x12 / 255.0f, 0x34 / 255.0f, 0x12 / 255.0f, 0x34 / 255.0f}},
        {1, 0x12341234, {0x34 / 255.0f, 0x12 / 255.0f, 0x34 / 255.0f, 1.0f}},
        // 0x1234 = 00010 010001 10100
        {2, 0x12341234, {2 / 31.0f, 17 / 63.0f, 20 / 31.0f, 1.0f}},
        // 0x1234 = 00010 01000 11010 0; 0x0001 is only the alpha bit
        {3, 0x12341234, {2 / 31.0f, 8 / 31.0f, 26 / 31.0f, 0.0f}},
        {3, 0x00010001, {0.0f, 0.0f, 0.0f, 1.0f}},
        {4, 0x12341234, {1 / 15.0f, 2 / 15.0f, 3 / 15.0f, 4 / 15.0f}},
        {4, 0xFFFFFFFF, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int{c.format} << " word " << std::hex << c.word);
        const std::array<float, 4> colour = PicaMemoryFillColorClear(c.word, c.format);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour[i], c.colour[i]) << "channel " << i;
    }
}

TEST(PicaMemoryFillValues, DepthClearTakesTheFormatsBitsAndOnlyD24S8ClearsStencil) {
    struct Case {
        std::uint8_t format;
        PicaMemoryFillDepthClear clear;
    };
    const Case cases[] = {
        {0, {0xCDEF / 65535.0f, 0, false}},
        {2, {0xABCDEF / 16777215.0f, 0, false}},
        {3, {0xABCDEF / 16777215.0f, 0xEF, true}},
    };
    // The word is 0xEFABCDEF. The low 16 or 24 bits are the depth, and format 3 also takes the top
    // byte, 0xEF, as stencil.
    const std::uint32_t word = PicaMemoryFillPatternWord(0x00ABCDEF, 0x0101);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int{c.format});
        EXPECT_EQ(PicaMemoryFillDepthValues(word, c.format), c.clear);
    }
    // Full-scale bits must give exactly 1.0, with no rounding error.
    EXPECT_EQ(PicaMemoryFillDepthValues(0xFFFFFFFF, 0).depth, 1.0f);
    EXPECT_EQ(PicaMemoryFillDepthValues(0xFFFFFFFF, 3), (PicaMemoryFillDepthClear{1.0f, 0xFF, true}));
}

}  // namespace
}  // namespace Fast::Renderer3ds
