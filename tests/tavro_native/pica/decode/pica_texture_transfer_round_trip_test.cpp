/*
 * Builds a small linear image in each of five pixel formats, lets the display transfer tile it,
 * and checks that the texture decoder turns the tiled bytes back into the expected RGBA8 pixels. A
 * table row supplies both the stored value of a pixel and its decoded colour, so the expectation
 * goes through neither unit under test. Bytes travel from a vector into emulated memory, through
 * the transfer to a second address, and back out to the decoder. If the two units disagree on
 * where a pixel lives, pixels move and the comparison fails.
 */
#include <gtest/gtest.h>

#include <array>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/tavro_pica_cpu_transfers.h"
#include "tiled_texture_fixtures.h"

// The display transfer's tiling and the texture decoder's addressing are specified separately; a linear
// image tiled by one must decode to the original pixels through the other.
namespace {

using namespace TavroNativeGame;
using pica_texture_test::Expand5;
using pica_texture_test::Expand6;

constexpr std::uint32_t kVram = 0x1F000000;
constexpr std::uint32_t kIn = kVram;
// Output sits 0x10000 bytes past the input. The largest image is 16 * 16 * 4 = 1024 bytes, so the
// two ranges do not overlap, and both fit the 0x100000-byte region mapped in the test.
constexpr std::uint32_t kOut = kVram + 0x10000;
constexpr std::uint32_t kSide = 16;

// Transfer and texture units number the formats differently: RGB565 is 2 for the transfer but 3
// for the texture, and RGB5A1 is 3 but 2. A new row needs both codes.
struct TransferFormat {
    const char* name;
    std::uint32_t transfer_format;
    std::uint8_t texture_format;
    unsigned bytes;
    // Stored little-endian value of pixel (x, y) and its RGBA8 decoding.
    std::uint32_t (*stored)(std::uint32_t x, std::uint32_t y);
    std::array<std::uint8_t, 4> (*expected)(std::uint32_t x, std::uint32_t y);
};

// Mixes both coordinates into one byte for the third channel. For (15, 15), 105 + 195 = 300 wraps
// to 44.
constexpr std::uint32_t Code(std::uint32_t x, std::uint32_t y) {
    return (x * 7 + y * 13) & 0xFF;
}

const TransferFormat kFormats[] = {
    {"RGBA8", 0, 0, 4,
     [](std::uint32_t x, std::uint32_t y) { return (x * 16) << 24 | (y * 16) << 16 | Code(x, y) << 8 | (255 - Code(x, y)); },
     [](std::uint32_t x, std::uint32_t y) {
         return std::array<std::uint8_t, 4>{std::uint8_t(x * 16), std::uint8_t(y * 16), std::uint8_t(Code(x, y)),
                                            std::uint8_t(255 - Code(x, y))};
     }},
    {"RGB8", 1, 1, 3, [](std::uint32_t x, std::uint32_t y) { return (x * 16) << 16 | (y * 16) << 8 | Code(x, y); },
     [](std::uint32_t x, std::uint32_t y) {
         return std::array<std::uint8_t, 4>{std::uint8_t(x * 16), std::uint8_t(y * 16), std::uint8_t(Code(x, y)), 255};
     }},
    {"RGB565", 2, 3, 2, [](std::uint32_t x, std::uint32_t y) { return (x * 2) << 11 | (Code(x, y) & 63) << 5 | y; },
     [](std::uint32_t x, std::uint32_t y) {
         return std::array<std::uint8_t, 4>{Expand5(x * 2), Expand6(Code(x, y) & 63), Expand5(y), 255};
     }},
    {"RGB5A1", 3, 2, 2,
     [](std::uint32_t x, std::uint32_t y) { return (x * 2) << 11 | y << 6 | (Code(x, y) & 31) << 1 | ((x + y) & 1); },
     [](std::uint32_t x, std::uint32_t y) {
         return std::array<std::uint8_t, 4>{Expand5(x * 2), Expand5(y), Expand5(Code(x, y) & 31),
                                            std::uint8_t((x + y) & 1 ? 255 : 0)};
     }},
    {"RGBA4", 4, 4, 2, [](std::uint32_t x, std::uint32_t y) { return x << 12 | y << 8 | (Code(x, y) & 15) << 4 | (15 - x); },
     [](std::uint32_t x, std::uint32_t y) {
         // A 4-bit channel n widens to n * 17, so 15 becomes 255.
         return std::array<std::uint8_t, 4>{std::uint8_t(x * 17), std::uint8_t(y * 17), std::uint8_t((Code(x, y) & 15) * 17),
                                            std::uint8_t((15 - x) * 17)};
     }},
};

TEST(PicaTextureTransferRoundTripTest, LinearImageTiledByTheTransferDecodesToItsPixels) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        NativeA32Memory memory;
        ASSERT_TRUE(memory.MapRegion({"vram", kVram, 0x100000, true, false, {}}, nullptr));
        std::vector<std::uint8_t> linear(kSide * kSide * f.bytes);
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const std::uint32_t value = f.stored(x, y);
                // Low byte first: for RGB8 pixel (1, 2), Code is 33, the value is 0x102021 and the
                // bytes are 0x21, 0x20, 0x10.
                for (unsigned b = 0; b < f.bytes; ++b) linear[(y * kSide + x) * f.bytes + b] = std::uint8_t(value >> (8 * b));
            }
        }
        ASSERT_TRUE(memory.WriteBytes(kIn, linear));
        // Linear input (bit 1) to tiled output, same format in and out, no flip, no scaling.
        const std::uint32_t flags = (1u << 1) | (f.transfer_format << 8) | (f.transfer_format << 12);
        const TavroPicaDisplayTransfer transfer{kIn, kOut, kSide | (kSide << 16), kSide | (kSide << 16), flags, 0};
        std::string error;
        ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(transfer, memory, &error)) << error;
        std::vector<std::uint8_t> tiled(linear.size());
        ASSERT_TRUE(memory.ReadBytes(kOut, tiled));

        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(Tavro::Renderer::DecodePicaTextureRgba8(f.texture_format, kSide, kSide, tiled, rgba, &error)) << error;
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const std::size_t at = (y * kSide + x) * 4;
                const std::array<std::uint8_t, 4> actual{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
                ASSERT_EQ(actual, f.expected(x, y)) << "pixel " << x << "," << y;
            }
        }
    }
}

}  // namespace
