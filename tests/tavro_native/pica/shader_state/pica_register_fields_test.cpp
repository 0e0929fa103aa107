/*
 * Tests the converters from packed register bits to float, each on its own with no packet
 * involved. Small formats are checked by tables of edge values, binary16 exhaustively against a
 * generated reference file, and the procedural-texture format by its differences from binary16.
 * Comparisons are exact, because each pattern has one expected result.
 */
#include "tavro_native/pica/shader_state/pica_register_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace {

using namespace Fast::Tavro;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Packs one sign bit, seven exponent bits and twelve mantissa bits. Nothing is masked, so
// arguments must already fit their fields.
std::uint32_t Float20(std::uint32_t sign, std::uint32_t exponent, std::uint32_t mantissa) {
    return (sign << 19) | (exponent << 12) | mantissa;
}

TEST(PicaRegisterFieldsTest, Float20Table) {
    struct Case {
        std::uint32_t bits;
        float expected;
    };
    // The exponent bias is 63. With exponent 0 the mantissa has no implicit one, so its lowest bit
    // is worth 2^-62 / 4096 = 2^-74. Exponent 126 is the largest finite one, and 127 means
    // infinity or, with a nonzero mantissa, NaN.
    const Case cases[] = {
        {Float20(0, 0, 0), 0.0f},
        {Float20(0, 0, 1), std::ldexp(1.0f, -74)},
        {Float20(1, 0, 4095), -std::ldexp(4095.0f, -74)},
        {Float20(0, 63, 0), 1.0f},
        {Float20(0, 63, 2048), 1.5f},
        {Float20(1, 64, 0), -2.0f},
        {Float20(0, 62, 1), 0.5f * (1.0f + 1.0f / 4096.0f)},
        {Float20(0, 126, 4095), std::ldexp(8191.0f, 63 - 12)},
        {Float20(0, 127, 0), kInf},
        {Float20(1, 127, 0), -kInf},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodePicaFloat20(c.bits), c.expected) << std::hex << c.bits;
    EXPECT_TRUE(std::isnan(DecodePicaFloat20(Float20(0, 127, 1))));
    EXPECT_TRUE(std::isnan(DecodePicaFloat20(Float20(1, 127, 4095))));
    // Bits above 19 belong to other fields.
    EXPECT_EQ(DecodePicaFloat20(0xFFF00000u | Float20(0, 63, 0)), 1.0f);
}

TEST(PicaRegisterFieldsTest, Signed13AndUnorm8Tables) {
    struct Case {
        std::uint32_t bits;
        float signed13;
    };
    // Bit 12 counts as -4096 and the divisor is 2047, so results reach slightly past 2 in size and
    // are not clamped. 0x17FF is 6143 - 8192 = -2049, and 0x2001 shows that bit 13 is ignored.
    const Case cases[] = {
        {0x0000, 0.0f},          {0x07FF, 1.0f},          {0x0FFF, 4095.0f / 2047.0f},
        {0x1000, -4096.0f / 2047.0f}, {0x1FFF, -1.0f / 2047.0f}, {0x2001, 1.0f / 2047.0f},
        {0x17FF, -2049.0f / 2047.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodePicaSigned13(c.bits), c.signed13) << std::hex << c.bits;

    EXPECT_EQ(DecodePicaUnorm8(0x00), 0.0f);
    EXPECT_EQ(DecodePicaUnorm8(0xFF), 1.0f);
    EXPECT_EQ(DecodePicaUnorm8(0x80), 128.0f / 255.0f);
    EXPECT_EQ(DecodePicaUnorm8(0x1FF), 1.0f);  // only the low byte
}

// All 65,536 patterns against Python's struct 'e' conversion (generated at build time).
TEST(PicaRegisterFieldsTest, Binary16MatchesTheIndependentReference) {
    std::ifstream reference(TAVRO_BINARY16_REFERENCE);
    ASSERT_TRUE(reference) << TAVRO_BINARY16_REFERENCE;
    std::string pattern_text;
    std::string value_text;
    int checked = 0;
    while (reference >> pattern_text >> value_text) {
        const auto pattern = static_cast<std::uint16_t>(std::stoul(pattern_text, nullptr, 16));
        const float decoded = DecodePicaBinary16(pattern);
        if (value_text.starts_with("nan")) {
            // For a NaN just its kind and sign are compared, not its payload.
            EXPECT_TRUE(std::isnan(decoded)) << pattern_text;
            EXPECT_EQ(std::signbit(decoded), value_text == "nan-") << pattern_text;
        } else {
            // Comparing bits tells -0 from +0, which float equality would treat as the same.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded), std::stoul(value_text, nullptr, 16)) << pattern_text;
        }
        ++checked;
    }
    // An empty or truncated reference would otherwise pass, since the loop simply ends early.
    EXPECT_EQ(checked, 0x10000);
}

TEST(PicaRegisterFieldsTest, ProcTexFloat16HasNoDenormals) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(DecodePicaProcTexFloat16(0x0000)), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(DecodePicaProcTexFloat16(0x8000)), 0x80000000u);
    // Exponent 0 reads as if normal: 2^-15 x (1 + m / 1024), where binary16 would give m x 2^-24.
    EXPECT_EQ(DecodePicaProcTexFloat16(0x0001), std::ldexp(1.0f + 1.0f / 1024.0f, -15));
    EXPECT_EQ(DecodePicaBinary16(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(DecodePicaProcTexFloat16(0x3C00), 1.0f);
    EXPECT_EQ(DecodePicaProcTexFloat16(0xC000), -2.0f);
    EXPECT_EQ(DecodePicaProcTexFloat16(0x7C00), kInf);
    EXPECT_EQ(DecodePicaProcTexFloat16(0xFC00), -kInf);
    EXPECT_TRUE(std::isnan(DecodePicaProcTexFloat16(0x7C01)));
    // Normal patterns agree with binary16.
    for (std::uint32_t bits = 0x0400; bits < 0x7C00; bits += 0x0123) {
        EXPECT_EQ(DecodePicaProcTexFloat16(static_cast<std::uint16_t>(bits)),
                  DecodePicaBinary16(static_cast<std::uint16_t>(bits)));
    }
}

}  // namespace
