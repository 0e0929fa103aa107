/*
 * Checks that ResidentCountsFrame returns the number for a string of bare decimal digits that fits
 * in 32 bits, and 0 for the other inputs tried.
 */
#include "fast/backends/vulkan/gfx_vulkan_resident_counts.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ResidentCountsFrame, OnlyAPlainFrameNumberWithinTheCounterTurnsTheReportOn) {
    struct Case {
        const char* value;
        std::uint64_t frame;
    };
    const Case cases[] = {
        {nullptr, 0}, {"", 0}, {"600", 600}, {"1", 1}, {"0", 0}, {"4294967295", 4294967295u},
        {"4294967296", 0}, {"99999999999999999999999", 0}, {"-5", 0}, {"+5", 0}, {" 5", 0}, {"5x", 0}, {"abc", 0},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is undefined, so the null case prints a word instead.
        EXPECT_EQ(Fast::ResidentCountsFrame(c.value), c.frame) << (c.value != nullptr ? c.value : "(null)");
    }
}

}  // namespace
