/*
 * Covers the two halves of a staging upload. The planner turns an offset, a capacity and a texel
 * size into an aligned layout of offset, row pitch, size and end, or refuses. The packer checks
 * such a layout against the real buffers and copies tightly packed rows to it. The last test feeds
 * a planned layout to the packer, so both must agree on what the end means.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include "fast/tavro/interop/pica_nri_texture_upload_pack.h"
#include "fast/tavro/interop/pica_nri_texture_upload_plan.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// In the first two rows offset 10 rounds up to 512 and a 12-byte row to a pitch of 256. Two rows
// take 512 bytes and end at 1024, which is past 1000 but exactly fits 1024.
TEST(PlanPicaNriTextureUpload, PlacesAlignedRowsOrRefuses) {
    struct Case {
        const char* name;
        std::uint64_t offset, capacity;
        std::uint32_t width, height, texel, rowAlignment, offsetAlignment;
        std::optional<PicaNriTextureUploadLayout> expected;
    };
    // The overflow rows each aim at one step. 65536 x 65536 x 4 is 2^34, although its row pitch
    // still fits 32 bits. Rounding 2^64 - 11 up to a multiple of 512 would wrap to 0 and look like
    // a valid offset. An offset of 2048 in 1024 bytes would make an unsigned capacity - offset
    // huge.
    const Case cases[] = {
        {"512 does not fit in 1000 - 512", 10, 1000, 3, 2, 4, 256, 512, std::nullopt},
        {"with 1024 bytes the same plan fits exactly", 10, 1024, 3, 2, 4, 256, 512,
         PicaNriTextureUploadLayout{512, 256, 512, 1024}},
        {"aligned offset stays", 512, 4096, 64, 4, 4, 256, 512, PicaNriTextureUploadLayout{512, 256, 1024, 1536}},
        {"unlimited capacity sizes a new buffer", 0, kU64Max, 100, 3, 4, 256, 512,
         PicaNriTextureUploadLayout{0, 512, 1536, 1536}},
        {"zero width", 0, kU64Max, 0, 2, 4, 256, 512, std::nullopt},
        {"zero height", 0, kU64Max, 2, 0, 4, 256, 512, std::nullopt},
        {"zero texel size", 0, kU64Max, 2, 2, 0, 256, 512, std::nullopt},
        {"zero row alignment", 0, kU64Max, 2, 2, 4, 0, 512, std::nullopt},
        {"zero offset alignment", 0, kU64Max, 2, 2, 4, 256, 0, std::nullopt},
        {"row pitch beyond 32 bits", 0, kU64Max, kU32Max, 1, 4, 1, 1, std::nullopt},
        {"size beyond 32 bits", 0, kU64Max, 65536, 65536, 4, 1, 1, std::nullopt},
        {"offset rounding overflows", kU64Max - 10, kU64Max, 1, 1, 4, 4, 512, std::nullopt},
        {"offset past the capacity", 2048, 1024, 1, 1, 4, 4, 4, std::nullopt},
        {"offset at the capacity with no room", 1024, 1024, 1, 1, 4, 4, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlanPicaNriTextureUpload(c.offset, c.capacity, c.width, c.height, c.texel, c.rowAlignment,
                                           c.offsetAlignment),
                  c.expected);
    }
}

class PackPicaNriTextureUploadTest : public ::testing::Test {
protected:
    // The source bytes run from 1 to 24, so this value can't be mistaken for a copied byte.
    static constexpr std::uint8_t kUntouched = 0xCD;
    // Three 2-texel RGBA rows at pitch 16 from offset 16.
    PicaNriTextureUploadLayout layout{16, 16, 48, 64};
    std::vector<std::uint8_t> rows = std::vector<std::uint8_t>(3 * 8);
    std::vector<std::uint8_t> staging = std::vector<std::uint8_t>(64, kUntouched);

    void SetUp() override { std::iota(rows.begin(), rows.end(), std::uint8_t{1}); }
};

TEST_F(PackPicaNriTextureUploadTest, CopiesRowsAtThePitchAndLeavesTheGaps) {
    ASSERT_TRUE(PackPicaNriTextureUpload(rows, 2, 3, 4, layout, staging));
    for (std::size_t i = 0; i < staging.size(); ++i) {
        // Byte 33 is 17 past the offset, so it is column 1 of row 1 and must equal rows[9].
        // Columns 8 to 15 of each row are padding.
        const bool inRows = i >= 16 && (i - 16) % 16 < 8;
        const std::uint8_t expected =
            inRows ? rows[(i - 16) / 16 * 8 + (i - 16) % 16] : kUntouched;
        ASSERT_EQ(staging[i], expected) << "byte " << i;
    }
}

TEST_F(PackPicaNriTextureUploadTest, RefusesWithoutTouchingStaging) {
    struct Case {
        const char* name;
        std::size_t rowBytes;
        std::uint32_t width, height, texel;
        PicaNriTextureUploadLayout layout;
        std::size_t stagingBytes;
    };
    // Apart from the fault in its name, a row is kept as valid as it can be. The offset of 65 gets
    // 80 staging bytes, for instance, so that it fails against the layout's end of 64 and not for
    // lack of room. Near 2^64, offset + size would wrap to 37.
    const Case cases[] = {
        {"source one byte short", 23, 2, 3, 4, layout, 64},
        {"source one byte long", 25, 2, 3, 4, layout, 64},
        {"zero width", 24, 0, 3, 4, layout, 64},
        {"zero height", 24, 2, 0, 4, layout, 64},
        {"zero texel size", 24, 2, 3, 0, layout, 64},
        {"pitch below the row", 24, 2, 3, 4, {16, 7, 48, 64}, 64},
        {"end past the staging buffer", 24, 2, 3, 4, layout, 63},
        {"offset past the end", 24, 2, 3, 4, {65, 16, 48, 64}, 80},
        {"size past end - offset", 24, 2, 3, 4, {16, 16, 49, 64}, 64},
        {"size below height x pitch", 24, 2, 3, 4, {16, 16, 47, 64}, 64},
        {"offset and end near 2^64", 24, 2, 3, 4, {kU64Max - 10, 16, 48, kU64Max}, 64},
        {"row bytes x height overflows", 24, kU32Max, kU32Max, kU32Max, layout, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> source(c.rowBytes, 7);
        std::vector<std::uint8_t> target(c.stagingBytes, kUntouched);
        EXPECT_FALSE(PackPicaNriTextureUpload(source, c.width, c.height, c.texel, c.layout, target));
        // A refusal must come before the first write, so no row may have been copied by then.
        EXPECT_EQ(target, std::vector<std::uint8_t>(c.stagingBytes, kUntouched));
    }
}

TEST(PicaNriTextureUpload, APlannedLayoutPacksIntoABufferOfItsEnd) {
    // Offset 100 rounds up to 256 and the 20-byte row to a pitch of 64, so seven rows take 448
    // bytes and end at 704.
    const auto layout = PlanPicaNriTextureUpload(100, kU64Max, 5, 7, 4, 64, 256);
    ASSERT_TRUE(layout.has_value());
    std::vector<std::uint8_t> rows(5 * 7 * 4, 0x5A);
    std::vector<std::uint8_t> staging(layout->end, 0);
    ASSERT_TRUE(PackPicaNriTextureUpload(rows, 5, 7, 4, *layout, staging));
    // The last row starts at byte 640. Its bytes 0 to 19 hold texels, and byte 20 is the first of
    // the padding.
    EXPECT_EQ(staging[layout->offset + 6 * layout->row_pitch + 19], 0x5A);
    EXPECT_EQ(staging[layout->offset + 6 * layout->row_pitch + 20], 0);
    // The last texel byte is at 659, yet 703 bytes are refused, because the end includes the
    // padding of the last row.
    std::vector<std::uint8_t> shorter(layout->end - 1, 0);
    EXPECT_FALSE(PackPicaNriTextureUpload(rows, 5, 7, 4, *layout, shorter));
}

}  // namespace
}  // namespace Fast::Tavro
