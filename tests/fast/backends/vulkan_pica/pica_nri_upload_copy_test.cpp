/*
 * Checks a copy of several byte ranges between two buffers, where each range has the same offset
 * in both. The copy is all or nothing: one bad range stops the others too, and the reported byte
 * count is then 0. An empty list counts as success.
 */
#include "fast/backends/vulkan_pica/pica_nri_upload_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

std::vector<std::uint8_t> CopyCounting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // Counting from 1 keeps the short sources used here free of zeros, so a zero in the
    // destination means a byte that was not copied.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

TEST(CopyPicaNriUploadRanges, CopiesEachRangeToItsOwnOffset) {
    const std::vector<std::uint8_t> source = CopyCounting(64);
    std::vector<std::uint8_t> destination(96, 0);
    const PicaNriUploadRange ranges[] = {{0, 4}, {16, 8}, {60, 4}};
    // Starts at a value no test expects, which shows that the call itself sets the count.
    std::uint64_t copied = 99;
    ASSERT_TRUE(CopyPicaNriUploadRanges(source, destination, ranges, &copied));
    EXPECT_EQ(copied, 16u);
    for (std::size_t i = 0; i < destination.size(); ++i) {
        const bool inside = i < 4 || (i >= 16 && i < 24) || (i >= 60 && i < 64);
        ASSERT_EQ(destination[i], inside ? source[i] : 0) << "byte " << i;
    }
}

TEST(CopyPicaNriUploadRanges, RefusesEveryRangeWhenOneIsBad) {
    struct Case {
        const char* name;
        std::vector<PicaNriUploadRange> ranges;
        std::size_t destinationBytes;
    };
    // Most rows leave one buffer large enough, so that the other must cause the refusal. In the
    // wrapping row 8 + (2^64 - 4) comes out as 4, which a plain end check would accept.
    const Case cases[] = {
        {"third range one byte past the source", {{0, 8}, {8, 8}, {57, 8}}, 128},
        {"range past the destination", {{0, 8}, {40, 16}}, 48},
        {"empty range", {{0, 8}, {8, 0}}, 64},
        {"offset past the source", {{65, 1}}, 128},
        {"offset + size wraps", {{8, kU64Max - 3}}, 128},
        {"size near 2^64 from 0", {{0, kU64Max}}, 128},
    };
    const std::vector<std::uint8_t> source = CopyCounting(64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> destination(c.destinationBytes, 0);
        std::uint64_t copied = 99;
        EXPECT_FALSE(CopyPicaNriUploadRanges(source, destination, c.ranges, &copied));
        EXPECT_EQ(copied, 0u);
        // The first three rows begin with a valid range, so this holds only if all ranges are
        // checked before any is copied.
        EXPECT_EQ(destination, std::vector<std::uint8_t>(c.destinationBytes, 0));
    }
}

TEST(CopyPicaNriUploadRanges, NoRangesSucceedWithNothingCopied) {
    const std::vector<std::uint8_t> source = CopyCounting(8);
    std::vector<std::uint8_t> destination(8, 0);
    std::uint64_t copied = 99;
    EXPECT_TRUE(CopyPicaNriUploadRanges(source, destination, {}, &copied));
    EXPECT_EQ(copied, 0u);
    // The count is optional, and a null pointer for it is accepted.
    EXPECT_TRUE(CopyPicaNriUploadRanges({}, {}, {}, nullptr));
}

}  // namespace
}  // namespace Fast::Renderer3ds
