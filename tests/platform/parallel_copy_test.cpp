#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/parallel_copy.h"

namespace {

using tavro_platform::kParallelCopyMinimum;

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 12345;
    for (auto& byte : bytes) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(x >> 23);
    }
    return bytes;
}

// Sizes on both sides of the split and of the part boundaries, so every part edge is crossed.
constexpr std::size_t kSizes[] = {0, 1, 4095, kParallelCopyMinimum - 1, kParallelCopyMinimum,
                                  kParallelCopyMinimum + 3, 3 * kParallelCopyMinimum + 777};

TEST(ParallelCopy, CopyBytesGivesTheBytesOfMemcpy) {
    for (const std::size_t size : kSizes) {
        const std::vector<std::uint8_t> source = Pattern(size + 16);
        std::vector<std::uint8_t> target(size + 16, 0xee);
        tavro_platform::CopyBytes(target.data() + 5, source.data() + 3, size);
        std::vector<std::uint8_t> expected(size + 16, 0xee);
        if (size != 0) std::memcpy(expected.data() + 5, source.data() + 3, size);
        EXPECT_TRUE(target == expected) << size;
    }
}

// Shifts from one byte to more than a part: the bytes each part reads from the next part's target
// must be the ones there before the move.
TEST(ParallelCopy, MoveBytesDownGivesTheBytesOfMemmove) {
    for (const std::size_t size : kSizes) {
        for (const std::size_t shift : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{70000},
                                        std::size_t{5} << 20, std::size_t{40} << 20}) {
            std::vector<std::uint8_t> moved = Pattern(size + shift);
            std::vector<std::uint8_t> expected = moved;
            tavro_platform::MoveBytesDown(moved.data(), shift, size);
            if (size != 0) std::memmove(expected.data(), expected.data() + shift, size);
            EXPECT_TRUE(moved == expected) << size << " " << shift;
        }
    }
}

// Populating leaves every byte as it was, in buffers that hold data, at any alignment.
TEST(ParallelCopy, PopulateBytesKeepsTheBytes) {
    for (const std::size_t size : kSizes) {
        std::vector<std::uint8_t> bytes = Pattern(size + 16);
        const std::vector<std::uint8_t> expected = bytes;
        tavro_platform::PopulateBytes(bytes.data() + 7, size);
        EXPECT_TRUE(bytes == expected) << size;
    }
}

}  // namespace
