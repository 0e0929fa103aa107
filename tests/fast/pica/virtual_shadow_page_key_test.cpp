/*
 * Checks the two things the cache needs from page keys: a hash that gives the same 64-bit value
 * everywhere, and a fixed order that visits the 8 by 8 pages of a level from the centre outwards.
 */
#include "fast/pica/virtual_shadow_page_key.h"

#include <set>
#include <unordered_map>

#include <gtest/gtest.h>

namespace Fast::Renderer3ds {
namespace {

TEST(VirtualShadowPageKey, HashWrapsInSixtyFourBits) {
    // Values from an independent evaluation of the key arithmetic.
    struct Row {
        VirtualShadowPageKey key;
        std::uint64_t hash;
    };
    // The lowest int is written as -2147483647 - 1 because 2147483648 doesn't fit an int literal.
    const Row rows[] = {
        {{0, 0, 0}, 0x5692161d100b05e5ull},
        {{-1, -1, 9}, 0x5648a43ee283c507ull},
        {{2147483647, -2147483647 - 1, 3}, 0x7bd74524d424c12bull},  // 2y leaves 32 bits
        {{5, -7, 0xffffffffu}, 0xf17488b966cc972dull},              // level + 1 wraps to 0
    };
    for (const Row& row : rows) {
        EXPECT_EQ(VirtualShadowPageKeyHash{}(row.key), row.hash) << row.key.x << " " << row.key.y << " " << row.key.level;
    }
    std::unordered_map<VirtualShadowPageKey, int, VirtualShadowPageKeyHash> map;
    map[{1, 2, 3}] = 7;
    EXPECT_EQ(map.at({1, 2, 3}), 7);
    // Swapped coordinates are a different key, so x and y must not be interchangeable.
    EXPECT_EQ(map.count({2, 1, 3}), 0u);
}

TEST(VirtualShadowPageKey, PagesAreVisitedCentreFirst) {
    ASSERT_EQ(kCenterFirstPages[0], (std::array<std::uint8_t, 2>{4, 4}));
    std::set<std::array<std::uint8_t, 2>> seen;
    int previousRing = 0;
    for (std::size_t i = 0; i < kCenterFirstPages.size(); ++i) {
        const auto [px, py] = kCenterFirstPages[i];
        ASSERT_LT(px, 8);
        ASSERT_LT(py, 8);
        seen.insert(kCenterFirstPages[i]);
        // The coordinates are promoted to int, so 0 - 4 is -4 and doesn't wrap.
        const int ring = std::max(std::abs(px - 4), std::abs(py - 4));
        EXPECT_GE(ring, previousRing) << i;
        previousRing = ring;
        // Rings hold 1, 8, 16, 24 and 15 pages, so they end at 1, 9, 25, 49 and 64. The last is
        // incomplete: from 4 the grid reaches down to 0 but up only to 7.
        const int expectedRing = i == 0 ? 0 : i < 9 ? 1 : i < 25 ? 2 : i < 49 ? 3 : 4;
        EXPECT_EQ(ring, expectedRing) << i;
    }
    EXPECT_EQ(seen.size(), 64u);
    // Within a ring by row, then column: the second entry is (3, 3), the last ring row 0 then column 0.
    EXPECT_EQ(kCenterFirstPages[1], (std::array<std::uint8_t, 2>{3, 3}));
    EXPECT_EQ(kCenterFirstPages[2], (std::array<std::uint8_t, 2>{4, 3}));
    for (std::uint8_t k = 0; k < 8; ++k) EXPECT_EQ(kCenterFirstPages[49 + k], (std::array<std::uint8_t, 2>{k, 0}));
    for (std::uint8_t k = 1; k < 8; ++k) {
        EXPECT_EQ(kCenterFirstPages[56 + k], (std::array<std::uint8_t, 2>{0, k}));
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
