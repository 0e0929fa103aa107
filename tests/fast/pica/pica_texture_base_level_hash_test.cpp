/*
 * Checks the size in bytes of a texture's base level and the content hash taken over those bytes.
 * The expected hash comes from a Python child process fed the same patterned bytes, so the tested
 * arithmetic is not compared with itself. The remaining checks change one complete view at a time
 * and expect an empty result.
 */
#include "fast/pica/pica_texture_base_level_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Fast {
namespace {

using Renderer3ds::PicaTextureView;

// FNV-1a 64 from the project's basis, computed by an independent implementation.
std::uint64_t ReferenceHash(const std::vector<std::uint8_t>& bytes) {
    std::string hex;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        hex += digits;
    }
    // The bytes travel as hex digits, which the shell passes on without quoting. Python integers
    // do not overflow, so the modulo by 2^64 reproduces unsigned 64-bit wraparound.
    const std::string command = std::string(TAVRO_PYTHON3) +
                                " -c \"import sys\nh=0x14650fb0739d0383\nfor b in bytes.fromhex(sys.argv[1]):\n"
                                " h=((h^b)*0x100000001b3)%(1<<64)\nprint(h)\" " +
                                hex;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    // EXPECT_NE records the failure but carries on, so the null pipe needs its own return before
    // fgets.
    if (pipe == nullptr) return 0;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_TRUE(read);
    return std::stoull(line);
}

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // Because 37 is odd, any 256 consecutive values differ: 11, 48, 85 and so on, modulo 256.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

TEST(PicaTextureBaseLevelHash, BaseLevelSizeRoundsSidesToTiles) {
    EXPECT_EQ(PicaTextureBaseLevelByteSize(0, 16, 8), 16u * 8u * 4u);
    EXPECT_EQ(PicaTextureBaseLevelByteSize(1, 4, 4), 8u * 8u * 3u);    // raised to one tile
    EXPECT_EQ(PicaTextureBaseLevelByteSize(12, 20, 9), 24u * 16u / 2);  // ETC1, four bits a pixel
    EXPECT_EQ(PicaTextureBaseLevelByteSize(13, 8, 8), 64u);
    EXPECT_EQ(PicaTextureBaseLevelByteSize(14, 8, 8), std::nullopt);
    // A zero side yields no size, whereas the 4 x 4 case above is raised to a tile.
    EXPECT_EQ(PicaTextureBaseLevelByteSize(0, 0, 8), std::nullopt);
}

TEST(PicaTextureBaseLevelHash, HashesExactlyTheBaseLevel) {
    const std::vector<std::uint8_t> bytes = Pattern(16 * 16 * 2 + 40);  // followed by a mip level's bytes
    PicaTextureView view;
    view.format = 3;  // RGB565
    view.width = 16;
    view.height = 12;  // rounded up to 16
    view.bytes = bytes;
    // The base level takes 16 * 16 * 2 = 512 of the 552 bytes, so hashing the last 40 would change
    // the result.
    const std::vector<std::uint8_t> base(bytes.begin(), bytes.begin() + 16 * 16 * 2);
    EXPECT_EQ(ResolveNativeTextureBaseLevelContentHash(view), ReferenceHash(base));

    view.content_hash = 0x1234;
    view.content_hash_available = true;
    EXPECT_EQ(ResolveNativeTextureBaseLevelContentHash(view), 0x1234u);
}

TEST(PicaTextureBaseLevelHash, NoneWithoutAUsableBaseLevel) {
    const std::vector<std::uint8_t> bytes = Pattern(64 * 4);
    const std::array<Renderer3ds::PicaTextureCopyReference, 1> copies{};
    PicaTextureView complete;
    complete.format = 0;
    complete.width = 8;
    complete.height = 8;
    complete.bytes = bytes;
    // The unmodified view must hash first, otherwise the empty results below would prove nothing
    // about the single change in each copy.
    ASSERT_TRUE(ResolveNativeTextureBaseLevelContentHash(complete));

    PicaTextureView copied = complete;
    copied.copy_references = copies;
    copied.content_hash_available = true;  // a carried hash does not outweigh stale bytes
    PicaTextureView format14 = complete;
    format14.format = 14;
    PicaTextureView zeroSide = complete;
    zeroSide.height = 0;
    PicaTextureView short1 = complete;
    // Leaves 255 bytes where 8 * 8 * 4 = 256 are needed.
    short1.bytes = std::span(bytes).first(bytes.size() - 1);
    for (const PicaTextureView* view : {&copied, &format14, &zeroSide, &short1}) {
        EXPECT_EQ(ResolveNativeTextureBaseLevelContentHash(*view), std::nullopt);
    }
}

}  // namespace
}  // namespace Fast
