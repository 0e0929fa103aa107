// Midrange draw ranges: rebasing recorded ranges (order, partition and omission failures, the
// capacity and the 32-bit limit) and packing roots by their anchor's group.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_midrange_draws.h"

namespace {

using namespace Fast::Tavro;
using Draws = std::vector<GrassMidrangeDraw>;

// Checks draw ranges, written as {first, count}, over a bin of prepared roots. Rebasing takes
// ranges that tile the bin from 0, shifts them by a base and sorts them by size. Packing reorders
// root ids by group and cuts one range per run of equal groups. Bad input must throw
// std::invalid_argument, and the tests compare the exact message.
constexpr const char* kOmit = "Grass selected ranges omit prepared roots";
// Given for a gap, an overlap, an empty range or one that goes too far. The omission message is
// for ranges that tile correctly from 0 but stop before the last root.
constexpr const char* kPartition = "Grass selected ranges do not partition their prepared roots";

// Returns the message of the refusal, or an empty string when nothing was thrown, which matches no
// expected message. Other exception types pass through and fail the test.
std::string RebaseError(const Draws& ranges, std::uint32_t roots, std::uint32_t base) {
    try {
        RebaseGrassMidrangeDraws(ranges, roots, base);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return {};
}

TEST(GrassMidrangeDraws, RebaseMovesRangesAndOrdersThemBySize) {
    EXPECT_EQ(RebaseGrassMidrangeDraws(Draws{{0, 3}, {3, 2}}, 5, 100), (Draws{{103, 2}, {100, 3}}));
    EXPECT_EQ(RebaseGrassMidrangeDraws(Draws{{0, 2}, {2, 2}}, 4, 0), (Draws{{0, 2}, {2, 2}}));
    // Firsts 0, 4, 5 and 9 move to 7, 11, 12 and 16. The smaller counts come first, and equal
    // counts go by their first.
    EXPECT_EQ(RebaseGrassMidrangeDraws(Draws{{0, 4}, {4, 1}, {5, 4}, {9, 1}}, 10, 7),
              (Draws{{11, 1}, {16, 1}, {7, 4}, {12, 4}}));
    EXPECT_TRUE(RebaseGrassMidrangeDraws(Draws{}, 0, 55).empty());
    EXPECT_EQ(RebaseGrassMidrangeDraws(Draws{{0, 10000}}, 10000, 0), (Draws{{0, 10000}}));
    // 4294967290 + 6 is exactly 2^32, so the last root is 4294967295 and still fits. The refusal
    // table has the same base with 7 roots, one too many.
    EXPECT_EQ(RebaseGrassMidrangeDraws(Draws{{0, 6}}, 6, 4294967290u), (Draws{{4294967290u, 6}}));
}

TEST(GrassMidrangeDraws, RebaseRefusesRangesThatDoNotCoverTheBinExactly) {
    struct Case {
        Draws ranges;
        std::uint32_t roots;
        std::uint32_t base;
        const char* message;
    };
    // Each row breaks one rule. The range of 10001 covers its bin exactly, so only the capacity of
    // 10000 can refuse it.
    const std::vector<Case> cases = {
        {{{0, 3}, {4, 2}}, 6, 0, kPartition},        // gap
        {{{0, 3}, {2, 2}}, 5, 0, kPartition},        // overlap
        {{{1, 3}}, 4, 0, kPartition},                // not from 0
        {{{0, 0}, {0, 3}}, 3, 0, kPartition},        // empty range
        {{{0, 5}}, 3, 0, kPartition},                // past the bin
        {{{0, 10001}}, 10001, 0, kPartition},        // over capacity
        {{{0, 7}}, 7, 4294967290u, kPartition},      // beyond 32 bits
        {{{0, 3}}, 5, 0, kOmit},                     // short
        {{}, 1, 0, kOmit},                           // nothing for a non-empty bin
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RebaseError(c.ranges, c.roots, c.base), c.message) << c.roots << " roots";
    }
}

TEST(GrassMidrangeDraws, PackGroupsRootsByTheirAnchorsGroup) {
    std::vector<std::uint32_t> ids{7, 5, 6};
    // Indexed by id minus 5, the first anchor: id 5 is in group 1, 6 in group 0 and 7 in group 1.
    // So 6 gets the range at 40, and 5 and 7 share the one at 41. The ids are rewritten in that
    // order, ascending within a group.
    const std::vector<std::uint32_t> groups{1, 0, 1};
    EXPECT_EQ(PackGrassMidrangeDraws(ids, groups, 5, 40, false), (Draws{{40, 1}, {41, 2}}));
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{6, 5, 7}));

    // Presorted: runs are cut as the ids stand, so alternating groups give one range per id.
    std::vector<std::uint32_t> alternating{5, 6, 7};
    const std::vector<std::uint32_t> zigzag{0, 1, 0};
    // Ids 5 and 7 share group 0, but 6 stands between them, so they are not merged and the ids
    // keep their places.
    EXPECT_EQ(PackGrassMidrangeDraws(alternating, zigzag, 5, 0, true), (Draws{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(alternating, (std::vector<std::uint32_t>{5, 6, 7}));

    std::vector<std::uint32_t> none;
    EXPECT_TRUE(PackGrassMidrangeDraws(none, groups, 0, 0, false).empty());
}

TEST(GrassMidrangeDraws, PackRefusesForeignIdsAndOversizedGroups) {
    const std::vector<std::uint32_t> groups{0, 0, 0};
    // One past the last anchor (5 + 3) and one below the first. For 4, an unsigned 4 - 5 wraps to
    // a huge index, which must be refused as well.
    for (std::uint32_t bad : {8u, 4u}) {
        std::vector<std::uint32_t> ids{5, bad, 6};
        try {
            PackGrassMidrangeDraws(ids, groups, 5, 0, false);
            // Reached only when the call did not throw.
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Grass group references an unrelated placement");
        }
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{5, bad, 6})) << "nothing moves before validation";
    }

    for (std::uint32_t n : {10000u, 10001u}) {
        std::vector<std::uint32_t> ids(n);
        // Filling from the back leaves the ids in descending order, so a 0 at the front afterwards
        // shows they were sorted.
        std::iota(ids.rbegin(), ids.rend(), 0u);
        const std::vector<std::uint32_t> one(n, 3);
        if (n == 10000) {
            // A group of exactly 10000 still fits in one range. One more root must throw, as
            // checked below.
            EXPECT_EQ(PackGrassMidrangeDraws(ids, one, 0, 9, false), (Draws{{9, 10000}}));
            EXPECT_EQ(ids.front(), 0u);
            continue;
        }
        try {
            PackGrassMidrangeDraws(ids, one, 0, 0, false);
            ADD_FAILURE() << "10001 roots of one group";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Grass draw group exceeds capacity");
        }
    }
}

TEST(GrassMidrangeDraws, SortPutsSmallerCountsThenSmallerFirstsFirst) {
    // The count 0x80000000 and the first 0xFFFFFFF0 have their top bit set. Compared as signed
    // numbers they would be negative and sort too early.
    Draws draws{{9, 2}, {3, 1}, {0xFFFFFFF0u, 1}, {1, 2}, {0, 0x80000000u}};
    SortGrassMidrangeDraws(draws);
    EXPECT_EQ(draws, (Draws{{3, 1}, {0xFFFFFFF0u, 1}, {1, 2}, {9, 2}, {0, 0x80000000u}}));
}

}  // namespace
