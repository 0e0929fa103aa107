#include "platform/process_memory.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Touching fresh pages makes them resident, so the figure must grow by about their size.
TEST(ProcessWorkingSetBytes, GrowsWhenPagesAreTouched) {
    const std::uint64_t before = tavro_platform::ProcessWorkingSetBytes();
    ASSERT_GT(before, 0u);
    constexpr std::size_t kBytes = 64u << 20;
    const std::unique_ptr<char[]> block(new char[kBytes]);
    std::memset(block.get(), 1, kBytes);
    const std::uint64_t after = tavro_platform::ProcessWorkingSetBytes();
    EXPECT_GE(after, before + kBytes / 2);
    EXPECT_EQ(block[kBytes - 1], 1);
}

}  // namespace
