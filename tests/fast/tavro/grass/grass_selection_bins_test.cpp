// Trimming selection bins to the budget left, and the cluster order, against brute force.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "fast/tavro/grass/grass_cluster_order.h"
#include "fast/tavro/grass/grass_cluster_selection.h"
#include "fast/tavro/grass/grass_selection_bins.h"

namespace {

using namespace Fast::Tavro;

// Sort all ids, keep the lowest `limit`, and keep each bin's share of them in its order.
GrassSelectionBins BruteForce(const GrassSelectionBins& bins, std::uint32_t limit, std::uint32_t& kept) {
    std::vector<std::uint32_t> all;
    for (const auto& bin : bins) all.insert(all.end(), bin.begin(), bin.end());
    std::sort(all.begin(), all.end());
    // With a limit at or above the total nothing is cut.
    if (all.size() > limit) all.resize(limit);
    kept = static_cast<std::uint32_t>(all.size());
    // Relies on ids being unique across bins. With an id present twice and the limit falling
    // between the copies, both would pass the filter below and kept would be too low.
    const std::unordered_set<std::uint32_t> keep(all.begin(), all.end());
    GrassSelectionBins out;
    for (std::size_t b = 0; b < bins.size(); ++b) {
        for (const std::uint32_t id : bins[b]) {
            if (keep.count(id) != 0) out[b].push_back(id);
        }
    }
    return out;
}

TEST(GrassSelectionBins, TheWorkedExampleAndTheTrivialLimits) {
    GrassSelectionBins bins;
    bins[3] = {1, 5, 9};
    bins[17] = {2, 3, 10};
    GrassSelectionBins trimmed = bins;
    // In order the ids are 1, 2, 3, 5, 9, 10. The lowest four end at 5, so bin 3 loses 9 and bin
    // 17 loses 10.
    EXPECT_EQ(LimitGrassSelectionBins(trimmed, 4), 4u);
    EXPECT_EQ(trimmed[3], (std::vector<std::uint32_t>{1, 5}));
    EXPECT_EQ(trimmed[17], (std::vector<std::uint32_t>{2, 3}));
    for (std::size_t b = 0; b < trimmed.size(); ++b) {
        if (b != 3 && b != 17) {
            EXPECT_TRUE(trimmed[b].empty()) << b;
        }
    }

    // Six ids in all: a limit equal to the total, one above it and the largest possible value
    // leave the bins as they were.
    for (const std::uint32_t limit : {6u, 7u, 0xffffffffu}) {
        trimmed = bins;
        EXPECT_EQ(LimitGrassSelectionBins(trimmed, limit), 6u);
        EXPECT_EQ(trimmed, bins);
    }
    trimmed = bins;
    EXPECT_EQ(LimitGrassSelectionBins(trimmed, 0), 0u);
    for (const auto& bin : trimmed) EXPECT_TRUE(bin.empty());

    GrassSelectionBins empty;
    EXPECT_EQ(LimitGrassSelectionBins(empty, 0), 0u);
    EXPECT_EQ(LimitGrassSelectionBins(empty, 5), 0u);
}

TEST(GrassSelectionBins, EqualsSortingEverythingAndKeepingTheLowest) {
    std::mt19937 random(195);
    // The range must hold at least as many values as ids, or the drawing loop below never ends.
    // The dense shape uses all 40 of its 40 values.
    struct Shape {
        std::uint32_t ids;
        std::uint32_t lowest;
        std::uint32_t span;  // ids are drawn from [lowest, lowest + span]
        std::uint32_t usedBins;
    } const shapes[] = {
        {1, 0, 0, 1},                        // a single id
        {40, 0, 39, 25},                     // dense: every id from 0 to 39
        {500, 1000, 100000, 25},             // sparse
        {3000, 0, 0xffffffffu, 25},          // the whole 32-bit range
        {800, 0xfffff000u, 0xfffu, 3},       // crowded at the top, where overflow would show
        {2000, 7, 5000, 1},                  // everything in one bin
        {5000, 0, 4000000, 6},               // a few bins, many ids
    };
    for (const Shape& shape : shapes) {
        for (int round = 0; round < 20; ++round) {
            std::unordered_set<std::uint32_t> seen;
            // The upper end is added in 64 bits so that it cannot wrap.
            std::uniform_int_distribution<std::uint64_t> pick(shape.lowest, std::uint64_t{shape.lowest} + shape.span);
            std::uniform_int_distribution<std::size_t> bin(0, shape.usedBins - 1);
            GrassSelectionBins bins;
            while (seen.size() < shape.ids) {
                const auto id = static_cast<std::uint32_t>(pick(random));
                // An id already drawn is skipped, which keeps ids unique across bins. The factor
                // spreads the used bins apart: draws 0, 1 and 2 go to bins 3, 10 and 17.
                if (seen.insert(id).second) bins[(bin(random) * 7 + 3) % bins.size()].push_back(id);
            }
            // Ids were drawn at random, so each bin is put in ascending order before it is handed
            // over.
            for (auto& b : bins) std::sort(b.begin(), b.end());
            // Reaches two past the number of ids, so some limits cut nothing.
            std::uniform_int_distribution<std::uint32_t> limitPick(1, shape.ids + 2);
            // For the shape with a single id, one less is 0, so that limit is covered as well.
            for (const std::uint32_t limit : {limitPick(random), limitPick(random), shape.ids - 1, 1u}) {
                std::uint32_t expectedKept = 0;
                const GrassSelectionBins expected = BruteForce(bins, limit, expectedKept);
                GrassSelectionBins trimmed = bins;
                ASSERT_EQ(LimitGrassSelectionBins(trimmed, limit), expectedKept) << shape.ids << " " << limit;
                ASSERT_EQ(trimmed, expected) << shape.ids << " " << limit;
            }
        }
    }
}

// The payload tells entries with equal keys apart, and the defaulted comparison covers both
// fields.
struct Entry {
    std::uint32_t key = 0;
    std::uint32_t payload = 0;
    bool operator==(const Entry&) const = default;
};

// Takes a copy, so the caller's entries stay unsorted for the function under test.
std::vector<Entry> Sorted(std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return entries;
}

TEST(GrassClusterOrder, EqualsTheComparisonSortAtEverySizeAndDigitBoundary) {
    std::mt19937 random(1024);
    // Largest keys at the edges of one, two and three 11-bit digits.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1023}, std::size_t{1024},
                                   std::size_t{1025}, std::size_t{5000}, std::size_t{70000}}) {
        // 2047 is the last value of one digit and 4194303 the last of two; the value after each
        // needs one digit more.
        for (const std::uint32_t largest : {2047u, 2048u, 4194303u, 4194304u, 0xffffffffu}) {
            // Keys are unique, so 0 to 2047 can fill at most 2048 entries; larger sizes are
            // skipped, as the loop below would never end. The sum is made in 64 bits because
            // 0xffffffff + 1 would wrap to 0 and skip the widest range.
            if (largest + std::uint64_t{1} < size) continue;
            std::vector<Entry> entries;
            std::unordered_set<std::uint32_t> seen;
            std::uniform_int_distribution<std::uint32_t> pick(0, largest);
            if (size != 0) {
                // Puts the largest key in for certain, so that the highest digit is really used.
                entries.push_back({largest, 0});
                seen.insert(largest);
            }
            while (entries.size() < size) {
                const std::uint32_t key = pick(random);
                if (seen.insert(key).second) entries.push_back({key, static_cast<std::uint32_t>(entries.size())});
            }
            // Moves the largest key away from the front, where it was inserted.
            std::shuffle(entries.begin(), entries.end(), random);
            const std::vector<Entry> expected = Sorted(entries);
            OrderGrassClusters(entries, [](const Entry& e) { return e.key; });
            ASSERT_EQ(entries, expected) << size << " " << largest;
        }
    }
}

TEST(GrassClusterOrder, AllZeroKeysStayAndRepeatedKeysKeepTheirOrder) {
    std::vector<Entry> zeros(5000);
    // Payloads fall from 4999 to 0, so an order that looked at them or turned equal keys round
    // would show.
    for (std::uint32_t i = 0; i < zeros.size(); ++i) zeros[i] = {0, 4999 - i};
    const std::vector<Entry> before = zeros;
    OrderGrassClusters(zeros, [](const Entry& e) { return e.key; });
    EXPECT_EQ(zeros, before);

    // Not a case the selection makes, but the radix passes are stable, so entries with one key keep
    // their order: the result equals a stable sort.
    std::mt19937 random(3);
    // 4096 entries over 2 or 3001 possible keys must contain repeats. Keys up to 5,000,000 go past
    // 4194303 and so can need a third digit.
    for (const std::uint32_t largest : {1u, 3000u, 5000000u}) {
        std::vector<Entry> entries(4096);
        std::uniform_int_distribution<std::uint32_t> pick(0, largest);
        // The payload is the input position, so within one key it must still ascend after
        // ordering.
        for (std::uint32_t i = 0; i < entries.size(); ++i) entries[i] = {pick(random), i};
        const std::vector<Entry> expected = Sorted(entries);
        OrderGrassClusters(entries, [](const Entry& e) { return e.key; });
        EXPECT_EQ(entries, expected) << largest;
    }
}

}  // namespace
