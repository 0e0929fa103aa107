#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "tavro_native/pica/decode/pica_texture_rgba8.h"

// Checks the ETC1 decoder against Debian's etc1tool: the same blocks, once in the console's tiled
// little-endian layout and once in a PKM file (row-major, big-endian blocks) decoded to PNG by the tool.
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 32;
constexpr std::uint32_t kHeight = 32;
constexpr std::uint32_t kBlocksPerRow = kWidth / 4;
constexpr std::uint32_t kBlockRows = kHeight / 4;

class Etc1ReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs each test in its own process, possibly at the same time: one directory per process.
        directory_ = fs::temp_directory_path() / ("pica_etc1_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Decodes `blocks` (row-major, kBlocksPerRow per row) with the tool; RGBA8, row 0 first.
    std::vector<std::uint8_t> DecodeWithTool(const std::vector<std::uint64_t>& blocks) {
        const fs::path pkm = directory_ / "blocks.pkm";
        const fs::path png = directory_ / "blocks.png";
        {
            std::ofstream out(pkm, std::ios::binary);
            const auto be16 = [&](std::uint16_t v) { out.put(char(v >> 8)).put(char(v & 0xFF)); };
            out.write("PKM 10", 6);
            be16(0);  // ETC1 RGB, no mipmaps
            be16(kWidth), be16(kHeight), be16(kWidth), be16(kHeight);
            for (const std::uint64_t block : blocks) {
                for (int b = 7; b >= 0; --b) out.put(char(block >> (8 * b)));
            }
        }
        const std::string command = std::string("\"") + TAVRO_ETC1TOOL + "\" \"" + pkm.string() + "\" --decode -o \"" +
                                    png.string() + "\" > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load(png.string().c_str(), &width, &height, &channels, 4);
        EXPECT_NE(pixels, nullptr);
        if (pixels == nullptr) return {};
        EXPECT_EQ(width, int(kWidth));
        EXPECT_EQ(height, int(kHeight));
        std::vector<std::uint8_t> rgba(pixels, pixels + std::size_t(width) * height * 4);
        stbi_image_free(pixels);
        return rgba;
    }

    // The same blocks in tiled order: four blocks per 8 x 8 tile, top-left, top-right, bottom-left, bottom-right.
    static std::vector<std::uint8_t> Tiled(const std::vector<std::uint64_t>& blocks) {
        std::vector<std::uint8_t> data(blocks.size() * 8);
        for (std::uint32_t by = 0; by < kBlockRows; ++by) {
            for (std::uint32_t bx = 0; bx < kBlocksPerRow; ++bx) {
                const std::size_t at = ((by / 2) * (kBlocksPerRow / 2) + bx / 2) * 32 + ((bx % 2) + 2 * (by % 2)) * 8;
                for (unsigned b = 0; b < 8; ++b) data[at + b] = std::uint8_t(blocks[by * kBlocksPerRow + bx] >> (8 * b));
            }
        }
        return data;
    }

    void ExpectAgreement(const std::vector<std::uint64_t>& blocks) {
        const auto reference = DecodeWithTool(blocks);
        ASSERT_FALSE(reference.empty());
        std::vector<std::uint8_t> rgba;
        std::string error;
        ASSERT_TRUE(Tavro::Renderer::DecodePicaTextureRgba8(12, kWidth, kHeight, Tiled(blocks), rgba, &error)) << error;
        ASSERT_EQ(rgba.size(), reference.size());
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            const std::size_t pixel = i / 4;
            const std::size_t block = (pixel / kWidth / 4) * kBlocksPerRow + (pixel % kWidth) / 4;
            ASSERT_EQ(int(rgba[i]), int(reference[i]))
                << "pixel " << pixel % kWidth << "," << pixel / kWidth << " channel " << i % 4 << " block 0x" << std::hex
                << blocks[block];
        }
    }

    fs::path directory_;
};

constexpr std::uint64_t kDifferential = 1ull << 33;
constexpr std::uint64_t kFlip = 1ull << 32;

// A differential block whose three sums stay inside 0 to 31.
std::uint64_t InRangeDifferential(std::mt19937_64& random) {
    std::uint64_t block = random() & ~(0xFFFFFFull << 40);
    block |= kDifferential;
    for (const unsigned base_bit : {59u, 51u, 43u}) {
        const std::uint64_t base = random() % 32;
        std::int64_t delta = 0;
        do {
            delta = std::int64_t(random() % 8) - 4;
        } while (std::int64_t(base) + delta < 0 || std::int64_t(base) + delta > 31);
        block |= base << base_bit | (std::uint64_t(delta) & 7) << (base_bit - 3);
    }
    return block;
}

// The tool also keeps the low five bits of a sum outside 0 to 31, so such blocks are compared too.
TEST_F(Etc1ReferenceTest, DifferentialSumsOutsideTheRangeWrap) {
    std::mt19937_64 random(4);
    std::vector<std::uint64_t> blocks(kBlocksPerRow * kBlockRows);
    // Red 31 + 3, green 0 - 4, blue 30 + 2 in the first block; random differential blocks after it.
    blocks[0] = kDifferential | 31ull << 59 | 3ull << 56 | 4ull << 48 | 30ull << 43 | 2ull << 40;
    for (std::size_t i = 1; i < blocks.size(); ++i) blocks[i] = random() | kDifferential;
    ExpectAgreement(blocks);
    const std::vector<std::uint8_t> tiled = Tiled(blocks);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(Tavro::Renderer::DecodePicaTextureRgba8(12, 4, 4, std::span(tiled).first(8), rgba, nullptr));
    // Pixel (2, 0) is in the second sub-block: red 2, green 28, blue 0 widened, plus modifier 2.
    EXPECT_EQ(rgba[8], 16 + 2);
    EXPECT_EQ(rgba[9], 231 + 2);
    EXPECT_EQ(rgba[10], 0 + 2);
}

TEST_F(Etc1ReferenceTest, IndividualBlocks) {
    std::mt19937_64 random(1);
    std::vector<std::uint64_t> blocks(kBlocksPerRow * kBlockRows);
    for (auto& block : blocks) block = random() & ~(kDifferential | kFlip);
    ExpectAgreement(blocks);
}

TEST_F(Etc1ReferenceTest, DifferentialBlocks) {
    std::mt19937_64 random(2);
    std::vector<std::uint64_t> blocks(kBlocksPerRow * kBlockRows);
    for (auto& block : blocks) block = InRangeDifferential(random) & ~kFlip;
    ExpectAgreement(blocks);
}

TEST_F(Etc1ReferenceTest, FlippedBlocksOfBothModes) {
    std::mt19937_64 random(3);
    std::vector<std::uint64_t> blocks(kBlocksPerRow * kBlockRows);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = (i % 2 == 0 ? (random() & ~kDifferential) : InRangeDifferential(random)) | kFlip;
    }
    ExpectAgreement(blocks);
}

}  // namespace

#undef STBI_ONLY_PNG
#undef STB_IMAGE_IMPLEMENTATION
