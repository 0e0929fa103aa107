/*
 * Exercises the CPU paths for PICA display transfers, memory fills and texture copies against a
 * small guest memory with one writable and one read-only region. Display transfer tests write an
 * image at kIn, run the transfer and read pixels back from kOut; the coordinate image encodes each
 * pixel's position in its colour, so a misplaced pixel names its source. Texture copies take two
 * steps: a plan is built from a command packet, then executed against memory. Refused operations
 * are checked by their exact error text, so rewording a message breaks these tests.
 */
#include "tavro_native/pica/tavro_pica_cpu_transfers.h"

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kVram = 0x1F000000;
constexpr std::uint32_t kReadOnly = 0x00100000;
constexpr std::uint32_t kIn = kVram;
constexpr std::uint32_t kOut = kVram + 0x10000;

// Spread the three low bits of a coordinate, x into bits 0, 2 and 4 and y into bits 1, 3 and 5, so
// the 64 pixels of a tile lie in Z-order: x = 5 gives 17 and y = 6 gives 40.
constexpr std::uint32_t kTileX[8] = {0, 1, 4, 5, 16, 17, 20, 21};
constexpr std::uint32_t kTileY[8] = {0, 2, 8, 10, 32, 34, 40, 42};

// Returns a pixel index, not a byte offset. Complete tiles to the left hold 64 pixels each and
// complete tile rows above hold 8 * width, so width must be a multiple of 8. Tiled(13, 6, 16) is
// 64 + 0 + 17 + 40 = 121.
std::uint32_t Tiled(std::uint32_t x, std::uint32_t y, std::uint32_t width) {
    return (x & ~7u) * 8 + (y & ~7u) * width + kTileX[x & 7] + kTileY[y & 7];
}

class CpuTransfersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(memory.MapRegion({"vram", kVram, 0x100000, true, false, {}}, nullptr));
        ASSERT_TRUE(memory.MapRegion({"rom", kReadOnly, 0x1000, false, false, {}}, nullptr));
    }
    std::vector<std::uint8_t> Bytes(std::uint32_t address, std::size_t size) {
        std::vector<std::uint8_t> out(size);
        EXPECT_TRUE(memory.ReadBytes(address, out));
        return out;
    }
    // RGBA8 (bytes A, B, G, R) with R = 8x, G = 8y, B = 0x55, A = 0xFF; tiled or linear.
    void WriteCoordinateImage(std::uint32_t width, std::uint32_t height, bool tiled) {
        // Steps of 8 leave room to see averages, such as 84 between 80 and 88. They fit a byte
        // only up to coordinate 31.
        std::vector<std::uint8_t> image(width * height * 4);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t index = tiled ? Tiled(x, y, width) : y * width + x;
                const std::uint8_t pixel[4] = {0xFF, 0x55, static_cast<std::uint8_t>(8 * y),
                                               static_cast<std::uint8_t>(8 * x)};
                std::copy(pixel, pixel + 4, image.begin() + index * 4);
            }
        }
        ASSERT_TRUE(memory.WriteBytes(kIn, image));
    }
    // (R, G) of an RGBA8 output pixel.
    std::pair<int, int> RG(std::uint32_t index) {
        const auto px = Bytes(kOut + index * 4, 4);
        return {px[3], px[2]};
    }
    // Sizes pack the width in the low 16 bits and the height in the high 16. In flags, bit 0 flips
    // vertically, bit 1 marks linear input, bit 2 crops, the input and output formats start at
    // bits 8 and 12, and the scale mode starts at bit 24.
    static TavroPicaDisplayTransfer Transfer(std::uint32_t in_w, std::uint32_t in_h, std::uint32_t out_w,
                                             std::uint32_t out_h, std::uint32_t flags) {
        return {kIn, kOut, in_w | (in_h << 16), out_w | (out_h << 16), flags, 0};
    }

    NativeA32Memory memory;
    std::string error;
};

TEST_F(CpuTransfersTest, TiledToLinearWithAndWithoutFlip) {
    WriteCoordinateImage(16, 16, true);
    ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(Transfer(16, 16, 16, 16, 0), memory, &error)) << error;
    for (std::uint32_t y : {0u, 3u, 9u, 15u}) {
        for (std::uint32_t x : {0u, 5u, 8u, 15u}) {
            EXPECT_EQ(RG(y * 16 + x), (std::pair<int, int>(8 * x, 8 * y)));
        }
    }
    ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(Transfer(16, 16, 16, 16, 1), memory, &error)) << error;
    EXPECT_EQ(RG(15 * 16 + 2), (std::pair<int, int>(16, 0)));  // input row 0 on the last output row
    EXPECT_EQ(RG(0 * 16 + 2), (std::pair<int, int>(16, 8 * 15)));
}

TEST_F(CpuTransfersTest, LayoutFlagsSelectTiling) {
    WriteCoordinateImage(16, 8, false);
    // Linear input, bit 5 clear: tiled output.
    ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(Transfer(16, 8, 16, 8, 1u << 1), memory, &error)) << error;
    // Pixel (13, 6) is index 121 when tiled and 109 when linear, so a wrong layout choice shows up
    // here.
    EXPECT_EQ(RG(Tiled(13, 6, 16)), (std::pair<int, int>(8 * 13, 8 * 6)));
    // Bits 1 and 5 both set: linear to linear.
    ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(Transfer(16, 8, 16, 8, (1u << 1) | (1u << 5)), memory, &error));
    EXPECT_EQ(RG(6 * 16 + 13), (std::pair<int, int>(8 * 13, 8 * 6)));
}

TEST_F(CpuTransfersTest, Downscales) {
    WriteCoordinateImage(16, 16, true);
    // 2:1 horizontally: pixels (2j, i) and (2j + 1, i).
    ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(Transfer(16, 16, 16, 16, 1u << 24), memory, &error)) << error;
    // The transfer still names an output width of 16, but halving leaves 8 pixels per row, hence
    // the stride of 8. Column 5 averages input columns 10 and 11: (80 + 88) / 2 = 84.
    EXPECT_EQ(RG(3 * 8 + 5), (std::pair<int, int>(80 + 4, 24)));
    // 2 x 2: the four pixels of each block.
    ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(Transfer(16, 16, 16, 16, 2u << 24), memory, &error)) << error;
    EXPECT_EQ(RG(3 * 8 + 5), (std::pair<int, int>(80 + 4, 48 + 4)));
    EXPECT_EQ(Bytes(kOut + (3 * 8 + 5) * 4, 2), (std::vector<std::uint8_t>{0xFF, 0x55}));
}

TEST_F(CpuTransfersTest, CropMovesTheOutputStart) {
    WriteCoordinateImage(16, 8, true);
    const std::vector<std::uint8_t> marker(224, 0xEE);
    ASSERT_TRUE(memory.WriteBytes(kOut, marker));
    // v = 4 bytes x (8 - 1) rows x (16 - 8) columns.
    ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(Transfer(16, 8, 8, 8, 1u | (1u << 2)), memory, &error)) << error;
    EXPECT_EQ(Bytes(kOut, 224), marker);
    const auto first = Bytes(kOut + 224, 4);
    EXPECT_EQ(first[3], 0);       // x = 0
    EXPECT_EQ(first[2], 8 * 7);   // flipped: input row 7 first
}

TEST_F(CpuTransfersTest, FormatConversions) {
    struct Case {
        std::uint32_t input_format;
        std::vector<std::uint8_t> input;  // one 8 x 8 tile, pixel 0 set, the rest zero
        std::uint32_t output_format;
        std::vector<std::uint8_t> expected;  // output pixel 0
    };
    // 16-bit pixels are little-endian, and pixel 0 has index 0 in both layouts, so tiling plays no
    // part. Example: F8, 84, 40 to RGB565 keeps 31, 33 and 8, and (31 << 11) | (33 << 5) | 8 =
    // 0xFC28, stored as 28 FC.
    const std::vector<Case> cases = {
        {2, {0x00, 0xF8}, 0, {0xFF, 0x00, 0x00, 0xFF}},           // RGB565 red widens to 255
        {2, {0x1F, 0x00}, 1, {0xFF, 0x00, 0x00}},                 // blue in RGB8 byte order B, G, R
        {2, {0xE0, 0x07}, 0, {0xFF, 0x00, 0xFF, 0x00}},           // 6-bit green
        {3, {0x01, 0x00}, 0, {0xFF, 0x00, 0x00, 0x00}},           // RGB5A1 alpha bit
        {3, {0x3E, 0x00}, 0, {0x00, 0xFF, 0x00, 0x00}},           // RGB5A1 blue, alpha 0
        {4, {0x34, 0x12}, 0, {0x44, 0x33, 0x22, 0x11}},           // RGBA4 widens by 17
        {0, {0x80, 0x40, 0x84, 0xF8}, 2, {0x28, 0xFC}},           // RGBA8 to RGB565: (F8, 84, 40)
        {0, {0x80, 0x40, 0x84, 0xF8}, 3, {0x11, 0xFC}},           // RGB5A1 keeps alpha >> 7
        {0, {0x80, 0x40, 0x84, 0xF8}, 4, {0x48, 0xF8}},           // RGBA4
        {1, {0x10, 0x20, 0x30}, 0, {0xFF, 0x10, 0x20, 0x30}},     // RGB8 input has alpha 255
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> tile(64 * 4, 0);
        std::copy(c.input.begin(), c.input.end(), tile.begin());
        ASSERT_TRUE(memory.WriteBytes(kIn, tile));
        const std::uint32_t flags = (c.input_format << 8) | (c.output_format << 12);
        ASSERT_TRUE(ExecuteTavroPicaDisplayTransfer(Transfer(8, 8, 8, 8, flags), memory, &error)) << error;
        EXPECT_EQ(Bytes(kOut, c.expected.size()), c.expected) << c.input_format << " -> " << c.output_format;
    }
}

TEST_F(CpuTransfersTest, DisplayTransferRefusals) {
    struct Case {
        TavroPicaDisplayTransfer transfer;
        const char* message;
    };
    auto at = [](TavroPicaDisplayTransfer t, std::uint32_t in, std::uint32_t out) {
        t.input_address = in;
        t.output_address = out;
        return t;
    };
    const char* kUnsupported = "unsupported or invalid PICA display transfer";
    // Halving a side of 1 gives extent 0. Cropping 8 columns to 16 leaves no columns to skip.
    // 0xFFFFFF30 plus the crop shift of 224 passes 2^32. A 16 x 4 tiled input holds 64 pixels, yet
    // x = 8 already starts at index 64. Scaling a one-pixel input needs a second sample at index
    // 1.
    const std::vector<Case> cases = {
        {Transfer(8, 8, 8, 8, 1u << 3), kUnsupported},
        {Transfer(8, 8, 8, 8, 1u << 16), kUnsupported},
        {Transfer(8, 8, 8, 8, 3u << 24), kUnsupported},
        {Transfer(8, 8, 8, 8, 5u << 8), kUnsupported},
        {Transfer(8, 8, 8, 8, 7u << 12), kUnsupported},
        {Transfer(0, 8, 8, 8, 0), kUnsupported},
        {Transfer(8, 8, 8, 0, 0), kUnsupported},
        {Transfer(8, 8, 8, 8, (1u << 1) | (1u << 24)), "PICA scaling requires tiled input"},
        {Transfer(8, 8, 1, 8, 1u << 24), "scaled PICA display transfer has zero extent"},
        {Transfer(8, 8, 8, 1, 2u << 24), "scaled PICA display transfer has zero extent"},
        {Transfer(0xFFFF, 0xFFFF, 8, 8, 0), "PICA display transfer input is not mapped"},
        {Transfer(8, 8, 16, 8, 1u | (1u << 2)), "PICA cropped output address is invalid"},
        {at(Transfer(16, 8, 8, 8, 1u | (1u << 2)), kIn, 0xFFFFFF30u), "PICA cropped output address is invalid"},
        {at(Transfer(8, 8, 8, 8, 0), kIn, kReadOnly), "PICA display transfer output is not writable"},
        {Transfer(16, 4, 16, 4, 0), "PICA display transfer pixel exceeds buffer"},
        {Transfer(1, 1, 2, 1, 1u << 24), "PICA X scale sample exceeds input"},
        {Transfer(2, 1, 2, 2, 2u << 24), "PICA XY scale sample exceeds input"},
    };
    for (const auto& c : cases) {
        // Cleared so a message left by the previous case cannot satisfy the comparison.
        error.clear();
        EXPECT_FALSE(ExecuteTavroPicaDisplayTransfer(c.transfer, memory, &error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST_F(CpuTransfersTest, MemoryFills) {
    struct Case {
        std::uint16_t control;
        std::vector<std::uint8_t> expected;
    };
    // Control bits 8 and 9 choose a 2, 3 or 4-byte pattern taken from the value's low byte upward,
    // with 2 and 3 both meaning 4 bytes. The pattern starts at the first byte of the range, even
    // at an odd address, and is cut off at the exclusive end address.
    for (const auto& c : {Case{0x001, {0x44, 0x33, 0x44, 0x33, 0x44}}, Case{0x101, {0x44, 0x33, 0x22, 0x44, 0x33}},
                          Case{0x201, {0x44, 0x33, 0x22, 0x11, 0x44}}, Case{0x301, {0x44, 0x33, 0x22, 0x11, 0x44}}}) {
        ASSERT_TRUE(ExecuteTavroPicaMemoryFill({kVram + 1, kVram + 6, 0x11223344u, c.control}, memory, &error));
        EXPECT_EQ(Bytes(kVram + 1, 5), c.expected) << c.control;
        EXPECT_EQ(Bytes(kVram + 6, 1), std::vector<std::uint8_t>{0});
    }
    // A zero start and end succeeds even though address 0 is unmapped, while an empty range at a
    // mapped address is refused.
    EXPECT_TRUE(ExecuteTavroPicaMemoryFill({0, 0, 1, 1}, memory, &error));
    EXPECT_FALSE(ExecuteTavroPicaMemoryFill({kVram, kVram, 1, 1}, memory, &error));
    EXPECT_EQ(error, "PICA memory fill range is invalid");
    EXPECT_FALSE(ExecuteTavroPicaMemoryFill({kReadOnly, kReadOnly + 4, 1, 1}, memory, &error));
    EXPECT_EQ(error, "PICA memory fill range is not writable");
    // A huge range is refused before anything is allocated.
    EXPECT_FALSE(ExecuteTavroPicaMemoryFill({kVram, 0xFFFFFFFFu, 1, 1}, memory, &error));
    EXPECT_EQ(error, "PICA memory fill range is not writable");
}

// A framebuffer-sized fill of each width writes the repeated pattern up to its last byte, stops there,
// and allocates nothing (fills run on the main thread for every cleared target).
TEST_F(CpuTransfersTest, LargeMemoryFillsRepeatThePatternWithoutAllocating) {
    // 384007 leaves remainders of 1, 1 and 3 for widths 2, 3 and 4, so the last repeat is partial
    // in each case.
    constexpr std::uint32_t kLength = 400 * 240 * 4 + 7;  // not a whole number of periods
    for (const std::uint16_t control : {0x001, 0x101, 0x201}) {
        SCOPED_TRACE(control);
        const std::uint32_t width = control == 0x201 ? 4 : control == 0x101 ? 3 : 2;
        ASSERT_TRUE(memory.Fill(kVram, kLength + 16, 0xEE));
        // Counting starts after the setup and is read before Bytes builds its vector, so that
        // neither is charged to the fill.
        const tavro_test::AllocationCounter allocations;
        ASSERT_TRUE(ExecuteTavroPicaMemoryFill({kVram + 3, kVram + 3 + kLength, 0xA1B2C3D4u, control}, memory, &error));
        EXPECT_EQ(allocations.Count(), 0u);
        const std::vector<std::uint8_t> bytes = Bytes(kVram, kLength + 16);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < kLength; ++i) {
            wrong += bytes[3 + i] != static_cast<std::uint8_t>(0xA1B2C3D4u >> (8 * (i % width)));
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3), std::vector<std::uint8_t>(3, 0xEE));
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 3 + kLength, bytes.end()),
                  std::vector<std::uint8_t>(13, 0xEE));
    }
}

// Word 0 is the command, 4 for a texture copy. Each line word holds a width in its low half and a
// gap in its high half, both in units of 16 bytes: 0x00010002 is 0x20 bytes copied, then 0x10
// skipped.
TavroGspCommandPacket CopyPacket(std::uint32_t source, std::uint32_t destination, std::uint32_t size,
                                 std::uint32_t input_line, std::uint32_t output_line) {
    TavroGspCommandPacket packet;
    packet.words = {4, source, destination, size, input_line, output_line, 0, 0};
    return packet;
}

TEST_F(CpuTransfersTest, TextureCopyPlans) {
    TavroPicaTextureCopyPlan plan;
    // With both line words zero the copy is one contiguous run; a zero width is refused once a gap
    // is given.
    ASSERT_TRUE(BuildTavroPicaTextureCopyPlan(CopyPacket(0x1000, 0x2000, 0x30, 0, 0), plan, &error));
    EXPECT_EQ(plan.total_bytes, 0x30u);
    ASSERT_EQ(plan.spans.size(), 1u);
    EXPECT_EQ(plan.spans[0].byte_count, 0x30u);

    // Input lines of 0x20 with a gap of 0x10, contiguous output.
    ASSERT_TRUE(BuildTavroPicaTextureCopyPlan(CopyPacket(0x1000, 0x2000, 0x40, 0x00010002u, 0), plan, &error));
    ASSERT_EQ(plan.spans.size(), 2u);
    EXPECT_EQ((std::array{plan.spans[1].source_address, plan.spans[1].destination_address, plan.spans[1].byte_count}),
              (std::array<std::uint32_t, 3>{0x1030, 0x2020, 0x20}));

    // Differing line widths split where either line ends.
    ASSERT_TRUE(BuildTavroPicaTextureCopyPlan(CopyPacket(0x1000, 0x2000, 0x60, 0x00010002u, 0x00020003u), plan,
                                              &error));
    std::vector<std::array<std::uint32_t, 3>> spans;
    for (const auto& s : plan.spans) {
        spans.push_back({s.source_address, s.destination_address, s.byte_count});
    }
    EXPECT_EQ(spans, (std::vector<std::array<std::uint32_t, 3>>{{0x1000, 0x2000, 0x20},
                                                                {0x1030, 0x2020, 0x10},
                                                                {0x1040, 0x2050, 0x10},
                                                                {0x1060, 0x2060, 0x20}}));

    // A null message marks a packet that must build, so the table can hold both sides of a limit.
    struct Refusal {
        TavroGspCommandPacket packet;
        const char* message;
    };
    TavroGspCommandPacket not_copy = CopyPacket(0x1000, 0x2000, 0x40, 0, 0);
    not_copy.words[0] = 3;
    // Sizes round down to 16 bytes, so 0x0F becomes zero and 0x41 becomes 0x40. Gaps count towards
    // the address range: the wrapping output copy has only 0x80 bytes, but its second line would
    // start at 0xFFFFFF00 + 0x110. The last case would need 0x2000000 / 16 = 2097152 spans.
    const std::vector<Refusal> refusals = {
        {not_copy, "PICA texture copy requires a TextureCopy command"},
        {CopyPacket(0x1000, 0x2000, 0x0F, 0, 0), "PICA texture copy has zero size or a zero strided width"},
        {CopyPacket(0x1000, 0x2000, 0x40, 0x00010000u, 0), "PICA texture copy has zero size or a zero strided width"},
        {CopyPacket(0xFFFFFFC0u, 0x2000, 0x41, 0, 0), nullptr},  // ends exactly at 2^32
        {CopyPacket(0xFFFFFFD0u, 0x2000, 0x40, 0, 0), "PICA texture copy wraps its address space"},
        {CopyPacket(0xFFFFFF00u, 0x2000, 0x40, 0x00010001u, 0), nullptr},
        {CopyPacket(0x1000, 0xFFFFFF00u, 0x80, 0, 0x00100001u), "PICA texture copy wraps its address space"},
        // 16-byte lines over 32 MiB: too many spans, refused before the plan is built.
        {CopyPacket(0x1000, 0x2000, 0x2000000, 0x00010001u, 0), "PICA texture copy has too many spans"},
    };
    for (const auto& r : refusals) {
        error.clear();
        const bool built = BuildTavroPicaTextureCopyPlan(r.packet, plan, &error);
        EXPECT_EQ(built, r.message == nullptr) << error;
        if (r.message) {
            EXPECT_EQ(error, r.message);
            // The plan variable is reused and can still hold spans from an earlier success, so a
            // refusal has to empty it.
            EXPECT_TRUE(plan.spans.empty());
            EXPECT_EQ(plan.total_bytes, 0u);
        }
    }
}

TEST_F(CpuTransfersTest, TextureCopyExecutesFromASnapshot) {
    std::vector<std::uint8_t> source(0x40);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i);
    }
    ASSERT_TRUE(memory.WriteBytes(kVram, source));
    TavroPicaTextureCopyPlan plan;
    // Overlapping: destination 0x10 above the source.
    ASSERT_TRUE(BuildTavroPicaTextureCopyPlan(CopyPacket(kVram, kVram + 0x10, 0x30, 0x00010001u, 0), plan, &error));
    ASSERT_TRUE(ExecuteTavroPicaTextureCopy(plan, memory, &error)) << error;
    // Lines 0x10 with gap 0x10: source bytes 0-15 and 32-47 and 64-79 (zeros) land contiguously.
    auto out = Bytes(kVram + 0x10, 0x30);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[15], 15);
    EXPECT_EQ(out[16], 32);
    EXPECT_EQ(out[0x20], 0);

    // Building only does address arithmetic, so read-only and unmapped addresses pass it;
    // execution is what refuses them.
    ASSERT_TRUE(BuildTavroPicaTextureCopyPlan(CopyPacket(kVram, kReadOnly, 0x30, 0, 0), plan, &error));
    EXPECT_FALSE(ExecuteTavroPicaTextureCopy(plan, memory, &error));
    EXPECT_EQ(error, "PICA texture copy range is not mapped or writable");
    ASSERT_TRUE(BuildTavroPicaTextureCopyPlan(CopyPacket(0x70000000, kVram, 0x30, 0, 0), plan, &error));
    EXPECT_FALSE(ExecuteTavroPicaTextureCopy(plan, memory, &error));
    EXPECT_EQ(error, "PICA texture copy range is not mapped or writable");
    // The total says 0x40 while the one span carries 0x30. An empty plan is refused with the same
    // message, although its total and spans agree at zero.
    TavroPicaTextureCopyPlan inconsistent{0x40, {{kVram, kVram + 0x100, 0x30}}};
    EXPECT_FALSE(ExecuteTavroPicaTextureCopy(inconsistent, memory, &error));
    EXPECT_EQ(error, "PICA texture copy plan has an inconsistent size");
    EXPECT_FALSE(ExecuteTavroPicaTextureCopy({}, memory, &error));
    EXPECT_EQ(error, "PICA texture copy plan has an inconsistent size");
}

}  // namespace
