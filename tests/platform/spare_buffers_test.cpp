#include "platform/spare_buffers.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// One buffer is kept, the largest offered; it serves one request it holds that is at least half its
// size.
TEST(SpareBuffers, TheLargestKeptBufferServesOneRequestItHolds) {
    std::vector<std::uint8_t> first = tavro_platform::TakeSpareBytes(37 * kMiB);
    EXPECT_TRUE(first.empty());
    ASSERT_GE(first.capacity(), 37 * kMiB);
    first.assign(37 * kMiB, 0x5a);
    const std::uint8_t* const storage = first.data();
    tavro_platform::KeepSpareBytes(first);
    EXPECT_EQ(first.capacity(), 0u);

    // Less than half of it leaves it for a larger request.
    std::vector<std::uint8_t> fresh = tavro_platform::TakeSpareBytes(18 * kMiB);
    EXPECT_NE(fresh.data(), storage);
    bool kept = false;
    std::vector<std::uint8_t> half = tavro_platform::TakeSpareBytes(19 * kMiB, &kept);
    ASSERT_EQ(half.data(), storage);  // the kept one, its old bytes no longer counted
    EXPECT_TRUE(half.empty());
    EXPECT_TRUE(kept);
    std::vector<std::uint8_t> next = tavro_platform::TakeSpareBytes(19 * kMiB, &kept);
    EXPECT_NE(next.data(), storage) << "a kept buffer serves one request";
    EXPECT_FALSE(kept);

    // Offered a smaller one while holding a larger, the store keeps the larger.
    tavro_platform::KeepSpareBytes(half);
    tavro_platform::KeepSpareBytes(fresh);
    EXPECT_EQ(fresh.capacity(), 0u);
    std::vector<std::uint8_t> larger = tavro_platform::TakeSpareBytes(40 * kMiB);
    EXPECT_NE(larger.data(), storage) << "too large for the kept one";
    std::vector<std::uint8_t> again = tavro_platform::TakeSpareBytes(36 * kMiB);
    EXPECT_EQ(again.data(), storage);

    // The store is process-wide: it is left as it was found, holding nothing, so a repeat finds it so.
    std::vector<std::uint8_t> none = tavro_platform::TakeSpareBytes(36 * kMiB, &kept);
    EXPECT_FALSE(kept);
}

}  // namespace
