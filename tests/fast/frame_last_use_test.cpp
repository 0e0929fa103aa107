/*
 * Checks the rule that decides when an entry has gone unused for too long, first on single numbers
 * and then through the eviction that applies it to a map.
 */
#include "fast/frame_last_use.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

TEST(FrameLastUse, AnEntryGoesOnlyAfterMoreThanTheWindowAndNeverWithinTwoFrames) {
    struct Case {
        std::uint64_t last;
        std::uint64_t frame;
        std::uint64_t window;
        bool unused;
    };
    // In the row with frame 50, a plain unsigned 50 - 100 would wrap to a huge age and wrongly
    // count as unused.
    const Case cases[] = {
        {100, 340, 240, false},  // exactly the window
        {100, 341, 240, true},
        {100, 100, 0, false},  // a window below two is two
        {100, 102, 0, false},
        {100, 103, 0, true},
        {100, 103, 1, true},
        {100, 50, 3, false},  // a last use past the frame (a reset counter) is recent
        {0, UINT64_MAX, UINT64_MAX, false},  // no overflow at the ends
        {0, UINT64_MAX, UINT64_MAX - 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fast::UnusedForMoreThan(c.last, c.frame, c.window), c.unused)
            << c.last << " " << c.frame << " " << c.window;
    }
}

TEST(FrameLastUse, EvictionRetiresEachErasedEntryOnceAndCountsIt) {
    std::map<int, std::uint64_t> lastUse{{1, 10}, {2, 20}, {3, 30}, {4, 5}};
    std::vector<int> retired;
    // At frame 30 the ages are 20, 10, 0 and 25. With a window of 10, keys 1 and 4 go, and key 2,
    // exactly at the window, stays.
    const std::uint64_t evicted = Fast::EvictUnusedForMoreThan(
        lastUse, 30, 10, [](const auto& entry) { return entry.second; },
        [&](const auto& entry) { retired.push_back(entry.first); });
    EXPECT_EQ(evicted, 2u);
    EXPECT_EQ(retired, (std::vector<int>{1, 4}));
    EXPECT_EQ(lastUse, (std::map<int, std::uint64_t>{{2, 20}, {3, 30}}));
}

}  // namespace
